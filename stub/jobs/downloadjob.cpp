/*
 * Runs the download job on its own thread. DownloadThreadFunc first asks CheckPresentTarget
 * whether the target already has the expected CRC. If it does not, Download refuses a read-only
 * volume and runs TransferWithReporter, whose reporter thread shares a JobProgress with the
 * transfer. A finished package has its CRC checked, using the transfer's sums while they still
 * hold for the file, and then its signature fetched and checked. A ".zip" package may be unpacked
 * at once by Extract, which records its folders in the properties and the registry. Each reporter
 * thread is joined before the next step, and FinalReport makes the closing call to the page.
 */
#include "stub/jobs/downloadjob.h"

#include <algorithm>
#include <limits>
#include <thread>

#include "plat/ascii.h"
#include "plat/diskfile.h"
#include "stub/core/debuglog.h"
#include "stub/core/productinfo.h"
#include "stub/core/registry.h"
#include "stub/htmlui/dispatch.h"
#include "stub/htmlui/htmlexternal.h"
#include "stub/jobs/filecheck.h"
#include "stub/jobs/signature.h"
#include "stub/jobs/unzippackage.h"
#include "stub/jobs/wholefile.h"

namespace stubframework::jobs {

namespace {

// A signature file is 64 bytes; anything much larger is not one.
constexpr std::size_t kSignatureFetchLimit = 4096;

// A folder standing at the target's path counts as no file.
bool FileExists(const std::string& path) {
  plat::DiskEntryInfo info;
  return plat::StatPath(path, info) && !info.isFolder;
}

std::int64_t FileSize(const std::string& path) {
  plat::DiskEntryInfo info;
  // A path that cannot be examined gives 0, so the counters then show an empty file rather than an
  // error.
  return plat::StatPath(path, info) ? static_cast<std::int64_t>(info.size) : 0;
}

// Step 3: a target that is there already with the expected CRC needs no transfer.
JobStatus CheckPresentTarget(JobContext& context, const DownloadJobParams& params) {
  // kJobRunning means "not settled". Without an expected CRC an existing file cannot be judged, so
  // it is transferred again.
  if (!FileExists(params.path)) return kJobRunning;
  context.log.Debug("File %s exists", params.url.c_str());
  if (params.expectedCrc.empty()) return kJobRunning;
  const std::optional<std::uint32_t> crc = GetFileCrc(params.path);
  // The caller transfers on anything but kJobSuccess, so kJobRunning and kJobCrcMismatch both lead
  // to a fresh download; they differ only in the log.
  if (params.verified) {
    // A damaged file is mended block by block by the verified transfer.
    return crc && CrcText(*crc) == params.expectedCrc ? kJobSuccess : kJobRunning;
  }
  if (!crc) {
    context.log.Debug("File %s get crc failed", params.path.c_str());
    return kJobCrcMismatch;
  }
  // The comparison is textual, on CrcText's unsigned decimal: a CRC of 0x7B gives "123", so an
  // expected "0123" never matches.
  if (CrcText(*crc) == params.expectedCrc) return kJobSuccess;
  context.log.Debug("File %s crc dismatch", params.path.c_str());
  return kJobCrcMismatch;
}

// The CRC of the downloaded file: from the transfer's sums while they still hold, else read.
std::optional<std::uint32_t> DownloadedCrc(const std::string& path,
                                           const std::optional<ContentSums>& sums) {
  // The sums are reused only if they carry a CRC and SumsStillHold confirms them for this path;
  // otherwise the whole file is read again.
  if (sums && sums->crc && SumsStillHold(*sums, path)) return sums->crc;
  return GetFileCrc(path);
}

// Steps 5.3 and the CRC of the downloaded file.
JobStatus CheckDownloadedCrc(JobContext& context, const DownloadJobParams& params,
                             const std::optional<ContentSums>& sums) {
  // Without an expected CRC the file is not read at all.
  if (params.expectedCrc.empty()) return kJobSuccess;
  const std::optional<std::uint32_t> crc = DownloadedCrc(params.path, sums);
  if (!crc) {
    context.log.Debug("Downloaded File %s get crc failed", params.path.c_str());
    return kJobCrcMismatch;
  }
  if (CrcText(*crc) == params.expectedCrc) return kJobSuccess;
  context.log.Debug("Downloaded File %s crc dismatch", params.path.c_str());
  return kJobCrcMismatch;
}

// Step 5: the transfer with its reporter.
JobStatus Download(JobContext& context, const DownloadJobParams& params, JobProgress& progress,
                   TransferSums& sums) {
  // The volume is judged by the nearest existing folder on the way to the target, so a target in a
  // folder not yet created is judged by its parent.
  const std::string volume = VolumeFolder(params.path);
  if (IsVolumeReadOnly(volume)) {
    context.log.Debug("Download volume is read only %s", volume.c_str());
    return kJobReadOnlyVolume;
  }
  JobStatus status = TransferWithReporter(context, params.url, params.path, params.useToken,
                                          params.verified, params.transfer, progress,
                                          *params.callback, params.reportPace, &sums);
  // Only a finished transfer is CRC-checked. A cancelled one ends quietly, and other failures are
  // logged with the status in hex.
  if (status == kJobSuccess) {
    status = CheckDownloadedCrc(context, params, sums.result);
  } else if (status != kJobCancelled) {
    context.log.Error("Download fail, download path : %s, download result : %x",
                      params.path.c_str(), static_cast<unsigned>(status));
  }
  // Logged for every outcome past the read-only check.
  context.log.Debug("Download %s finished to %s", params.url.c_str(), params.path.c_str());
  return status;
}

// Step 6.1: unpack the package at once, the reporter following.
JobStatus Extract(JobContext& context, const DownloadJobParams& params, JobProgress& progress) {
  auto& properties = context.product.properties();
  // The record is reset before the reporter starts, so it reflects this step and not the status
  // the transfer left.
  StoreStatus(progress, kJobRunning);
  // The lambda captures locals by reference; the join below ends the thread before they leave
  // scope.
  std::jthread reporter([&] {
    ReportExtractionProgress(context, progress, *params.callback, params.reportPace);
  });
  std::string unpackFolder;
  std::string setupFolder;
  const JobStatus status = UnzipPackage(context, params.path, unpackFolder, setupFolder);
  // For "/tmp/a.zip" the names are "/tmp/a.zip__ZIP_Unzip_Folder__" and
  // "/tmp/a.zip__ZIP_EXE_Path__", the names InstallZip reads.
  const std::string unzipName = params.path + kUnzipFolderSuffix;
  const std::string setupName = params.path + kSetupFolderSuffix;
  // Set whatever the status, so any folder UnzipPackage left in the strings is recorded even after
  // a failure.
  properties.Set(unzipName, unpackFolder);
  properties.Set(setupName, setupFolder);
  StoreStatus(progress, status);
  const std::string key = context.product.baseKey() + kExtractFoldersKey;
  // Written below the product's base key, where a resumed run looks for the unpacked package.
  utils::WriteRegValue(key, unzipName, unpackFolder, true);
  utils::WriteRegValue(key, setupName, setupFolder, true);
  reporter.join();
  return status;
}

}  // namespace

JobStatus TransferWithReporter(JobContext& context, const std::string& url, const std::string& path,
                               bool useToken, bool verified, const TransferSettings& settings,
                               JobProgress& progress, htmlui::ScriptFunction& page,
                               std::chrono::milliseconds pace, TransferSums* sums) {
  auto& properties = context.product.properties();
  // The reporter shares `progress` with this thread and is joined below before `progress` or
  // `page` can go away.
  std::jthread reporter([&] { ReportDownloadProgress(context, progress, page, pace); });
  const JobStatus status = TransferDownload(context, url, path, useToken, verified, settings, sums);
  if (status == kJobSuccess) {
    // The counters show the whole file, also where the server did not tell its size; the
    // reporter's next round passes that on and ends.
    std::lock_guard lock(progress.mutex);
    // Both counters are set under the progress lock, so the reporter never reads a new total with
    // an old current count.
    const auto size = static_cast<std::uint64_t>(FileSize(path));
    properties.SetNumber(kDownloadTotal, size);
    properties.SetNumber(kDownloadCurrent, size);
  } else {
    // On failure the record takes the status; the counters stay as the transfer left them.
    StoreStatus(progress, status);
  }
  reporter.join();
  return status;
}

bool FetchAndCheckSignature(JobContext& context, const std::string& url, const std::string& path,
                            bool useToken, const TransferSettings& settings,
                            const std::string& signingKey, std::string& reason,
                            const std::optional<ContentSums>& sums) {
  // The suffix is added before tokenizing, so the token service sees the ".sig" URL.
  std::string signatureUrl = url + kSignatureSuffix;
  if (useToken) signatureUrl = TokenizedUrl(context, signatureUrl);
  const std::optional<std::string> signature =
      FetchSmallResource(context, signatureUrl, kSignatureFetchLimit, settings);
  if (!signature) {
    // The reason names the plain URL, not the tokenized one.
    reason = "no signature could be downloaded from " + url + kSignatureSuffix;
    return false;
  }
  const std::string signatureFile = path + kSignatureSuffix;
  // The signature is kept beside the package as path + ".sig"; a write failure returns with the
  // reason WriteFileWhole gave.
  if (!WriteFileWhole(signatureFile, *signature, false, reason)) return false;
  const std::string& key = signingKey.empty() ? BuiltInSigningKey() : signingKey;
  // Without sums, or once the file no longer matches them, the whole package is verified from
  // disk. Otherwise the SHA-256 taken during the transfer is checked, and the file is not read
  // again.
  if (!sums || !SumsStillHold(*sums, path))
    return VerifyPackageSignature(path, signatureFile, key, reason);
  context.log.Debug("File %s checked against the digest taken while it was verified",
                    path.c_str());
  return VerifyDigestSignature(sums->sha256, *signature, key, reason);
}

bool CheckPackageSignature(JobContext& context, const DownloadJobParams& params,
                           std::string& reason, const std::optional<ContentSums>& sums) {
  return FetchAndCheckSignature(context, params.url, params.path, params.useToken, params.transfer,
                                params.signingKey, reason, sums);
}

void DownloadThreadFunc(JobContext& context, DownloadJobParams params) {
  // Without the page's function nothing can be reported, so the job returns without a final call.
  if (!params.callback) {
    context.log.Error("DownloadThreadFunc CoGetInterfaceAndReleaseStream  failed with: %x",
                      static_cast<unsigned>(plat::kEFail));
    return;
  }
  auto& properties = context.product.properties();
  JobProgress progress;
  // A stop requested before this job began is cleared, so it cannot cancel this run.
  context.bridge.SetStop(false);

  std::int32_t status = CheckPresentTarget(context, params);

  // The suffix test ignores case ("Pkg.ZIP" counts); the size check keeps substr in range for URLs
  // shorter than four characters.
  const bool extract = params.url.size() >= 4 &&
                       plat::ascii::EqualsIgnoringCase(params.url.substr(params.url.size() - 4), ".zip") &&
                       properties.Get(kExtractInDownload) == "true" &&
                       properties.Get(kDownloadOnly) != "true";
  if (extract) properties.Set(kExtractProgress, "true");

  // The verified transfer folds in the sums that the checks after it need.
  TransferSums sums{.withCrc = !params.expectedCrc.empty(), .result = std::nullopt};
  if (status != kJobSuccess) status = Download(context, params, progress, sums);

  if (status == kJobSuccess) {
    std::string reason;
    // When the target was already present, sums.result is empty and the signature is checked
    // against the file itself.
    if (!CheckPackageSignature(context, params, reason, sums.result)) {
      if (context.StopRequested()) {
        status = kJobCancelled;  // the signature's transfer was stopped, not refused
      } else {
        context.log.Error("Package signature check failed: %s", reason.c_str());
        status = kJobCrcMismatch;
      }
    }
  }

  // Entered whatever the status, so the extract flag is always cleared; unpacking happens only
  // after success.
  if (extract) {
    if (status == kJobSuccess) status = Extract(context, params, progress);
    const std::uint64_t total = properties.GetNumber(kDownloadTotal);
    // The download bar is shown full even when the job failed.
    properties.SetNumber(kDownloadCurrent, total);
    properties.Set(kExtractProgress, "false");
    if (status == kJobSuccess) {
      std::lock_guard lock(progress.mutex);
      progress.current = progress.total = AsCount(total);
    }
  }

  // This is the one closing call, made only after every reporter thread has been joined.
  FinalReport(context, progress, *params.callback, status, kDownloadCurrent, kDownloadTotal);
}

}  // namespace stubframework::jobs
