#include "stub/jobs/downloadjob.h"

#include <cmath>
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
constexpr double kDownloadShare = 0.95;  // of the bar, when the package is unpacked afterwards

void CallPage(htmlui::ScriptFunction& page, std::int32_t status, std::int64_t total,
              std::int64_t current) {
  std::int32_t pageTotal = 0;
  std::int32_t pageCurrent = 0;
  ScaleForPage(total, current, pageTotal, pageCurrent);
  page.Call(status, pageTotal, pageCurrent);
}

std::int64_t AsCount(std::uint64_t value) {
  return static_cast<std::int64_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::int64_t>::max()));
}

// Runs while the transfer runs: the page hears the counters; once the current count reaches the
// total, the record's status becomes 0 and the loop ends (the job also ends it with a result).
void ReportDownloadProgress(JobContext& context, JobProgress& progress, htmlui::ScriptFunction& page,
                            std::chrono::milliseconds pace) {
  auto& properties = context.product.properties();
  const bool extracting = properties.Get(kExtractProgress) == "true";
  std::unique_lock lock(progress.mutex);
  while (progress.status == kJobRunning) {
    const std::int64_t current = AsCount(properties.GetNumber(kDownloadCurrent));
    const std::int64_t total = AsCount(properties.GetNumber(kDownloadTotal));
    progress.current = extracting ? static_cast<std::int64_t>(current * kDownloadShare) : current;
    progress.total = total;
    CallPage(page, kJobRunning, progress.total, progress.current);
    if (current >= total) {
      properties.SetNumber(kDownloadCurrent, static_cast<std::uint64_t>(total));
      progress.status = kJobSuccess;
    }
    lock.unlock();
    std::this_thread::sleep_for(pace);
    lock.lock();
  }
}

// Runs while the package is unpacked: the last 5 % of the bar follow the unpacking.
void ReportExtractionProgress(JobContext& context, JobProgress& progress,
                              htmlui::ScriptFunction& page, std::chrono::milliseconds pace) {
  auto& properties = context.product.properties();
  const double downloadTotal = static_cast<double>(properties.GetNumber(kDownloadTotal));
  std::unique_lock lock(progress.mutex);
  while (progress.status == kJobRunning) {
    const std::uint64_t unpacked = properties.GetNumber(kInstallCurrent);
    const std::uint64_t entries = properties.GetNumber(kInstallTotal);
    const double share = entries > 0 ? static_cast<double>(unpacked) * 10 / static_cast<double>(entries) : 0;
    const auto combined = static_cast<std::uint64_t>(
        std::floor(std::min(share, 1.0) * (downloadTotal * (1 - kDownloadShare)) +
                   downloadTotal * kDownloadShare + 0.5));
    properties.SetNumber(kDownloadCurrent, combined);
    progress.current = AsCount(combined);
    progress.total = static_cast<std::int64_t>(downloadTotal);
    CallPage(page, kJobRunning, progress.total, progress.current);
    if (unpacked >= entries) {
      properties.SetNumber(kInstallCurrent, entries);
      progress.status = kJobSuccess;
    }
    lock.unlock();
    std::this_thread::sleep_for(pace);
    lock.lock();
  }
}

void StoreStatus(JobProgress& progress, std::int32_t status) {
  std::lock_guard lock(progress.mutex);
  progress.status = status;
}

bool FileExists(const std::string& path) {
  plat::DiskEntryInfo info;
  return plat::StatPath(path, info) && !info.isFolder;
}

std::int64_t FileSize(const std::string& path) {
  plat::DiskEntryInfo info;
  return plat::StatPath(path, info) ? static_cast<std::int64_t>(info.size) : 0;
}

// Step 3: a target that is there already with the expected CRC needs no transfer.
JobStatus CheckPresentTarget(JobContext& context, const DownloadJobParams& params) {
  if (!FileExists(params.path)) return kJobRunning;
  context.log.Debug("File %s exists", params.url.c_str());
  if (params.expectedCrc.empty()) return kJobRunning;
  const std::optional<std::uint32_t> crc = GetFileCrc(params.path);
  if (params.verified) {
    // A damaged file is mended block by block by the verified transfer.
    return crc && CrcText(*crc) == params.expectedCrc ? kJobSuccess : kJobRunning;
  }
  if (!crc) {
    context.log.Debug("File %s get crc failed", params.path.c_str());
    return kJobCrcMismatch;
  }
  if (CrcText(*crc) == params.expectedCrc) return kJobSuccess;
  context.log.Debug("File %s crc dismatch", params.path.c_str());
  return kJobCrcMismatch;
}

// Steps 5.3 and the CRC of the downloaded file.
JobStatus CheckDownloadedCrc(JobContext& context, const DownloadJobParams& params) {
  if (params.expectedCrc.empty()) return kJobSuccess;
  const std::optional<std::uint32_t> crc = GetFileCrc(params.path);
  if (!crc) {
    context.log.Debug("Downloaded File %s get crc failed", params.path.c_str());
    return kJobCrcMismatch;
  }
  if (CrcText(*crc) == params.expectedCrc) return kJobSuccess;
  context.log.Debug("Downloaded File %s crc dismatch", params.path.c_str());
  return kJobCrcMismatch;
}

// Step 5: the transfer with its reporter.
JobStatus Download(JobContext& context, const DownloadJobParams& params, JobProgress& progress) {
  const std::string volume = VolumeFolder(params.path);
  if (IsVolumeReadOnly(volume)) {
    context.log.Debug("Download volume is read only %s", volume.c_str());
    return kJobReadOnlyVolume;
  }
  auto& properties = context.product.properties();
  std::jthread reporter([&] {
    ReportDownloadProgress(context, progress, *params.callback, params.reportPace);
  });
  JobStatus status =
      TransferDownload(context, params.url, params.path, params.useToken, params.verified, params.transfer);
  if (status == kJobSuccess) {
    // The counters show the whole file, also where the server did not tell its size; the
    // reporter's next round passes that on and ends.
    {
      std::lock_guard lock(progress.mutex);
      const auto size = static_cast<std::uint64_t>(FileSize(params.path));
      properties.SetNumber(kDownloadTotal, size);
      properties.SetNumber(kDownloadCurrent, size);
    }
    reporter.join();
    status = CheckDownloadedCrc(context, params);
  } else {
    if (status != kJobCancelled)
      context.log.Error("Download fail, download path : %s, download result : %x",
                        params.path.c_str(), static_cast<unsigned>(status));
    StoreStatus(progress, status);
    reporter.join();
  }
  context.log.Debug("Download %s finished to %s", params.url.c_str(), params.path.c_str());
  return status;
}

// Step 6.1: unpack the package at once, the reporter following.
JobStatus Extract(JobContext& context, const DownloadJobParams& params, JobProgress& progress) {
  auto& properties = context.product.properties();
  StoreStatus(progress, kJobRunning);
  std::jthread reporter([&] {
    ReportExtractionProgress(context, progress, *params.callback, params.reportPace);
  });
  std::string unpackFolder;
  std::string setupFolder;
  const JobStatus status = UnzipPackage(context, params.path, unpackFolder, setupFolder);
  const std::string unzipName = params.path + kUnzipFolderSuffix;
  const std::string setupName = params.path + kSetupFolderSuffix;
  properties.Set(unzipName, unpackFolder);
  properties.Set(setupName, setupFolder);
  StoreStatus(progress, status);
  const std::string key = context.product.baseKey() + kExtractFoldersKey;
  utils::WriteRegValue(key, unzipName, unpackFolder, true);
  utils::WriteRegValue(key, setupName, setupFolder, true);
  reporter.join();
  return status;
}

}  // namespace

void ScaleForPage(std::int64_t total, std::int64_t current, std::int32_t& pageTotal,
                  std::int32_t& pageCurrent) {
  constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();
  total = std::max<std::int64_t>(total, 0);
  current = std::max<std::int64_t>(current, 0);
  while (total > kLimit || current > kLimit) {
    total >>= 1;
    current >>= 1;
  }
  pageTotal = static_cast<std::int32_t>(total);
  pageCurrent = static_cast<std::int32_t>(current);
}

bool CheckPackageSignature(JobContext& context, const DownloadJobParams& params,
                           std::string& reason) {
  std::string url = params.url + kSignatureSuffix;
  if (params.useToken) url = TokenizedUrl(context, url);
  const std::optional<std::string> signature =
      FetchSmallResource(context, url, kSignatureFetchLimit, params.transfer);
  if (!signature) {
    reason = "no signature could be downloaded from " + params.url + kSignatureSuffix;
    return false;
  }
  const std::string signatureFile = params.path + kSignatureSuffix;
  if (!WriteFileWhole(signatureFile, *signature, false, reason)) return false;
  const std::string& key = params.signingKey.empty() ? BuiltInSigningKey() : params.signingKey;
  return VerifyPackageSignature(params.path, signatureFile, key, reason);
}

void DownloadThreadFunc(JobContext& context, DownloadJobParams params) {
  if (!params.callback) {
    context.log.Error("DownloadThreadFunc CoGetInterfaceAndReleaseStream  failed with: %x",
                      static_cast<unsigned>(plat::kEFail));
    return;
  }
  auto& properties = context.product.properties();
  JobProgress progress;
  context.bridge.SetStop(false);

  std::int32_t status = CheckPresentTarget(context, params);

  const bool extract = params.url.size() >= 4 &&
                       plat::ascii::EqualsIgnoringCase(params.url.substr(params.url.size() - 4), ".zip") &&
                       properties.Get(kExtractInDownload) == "true" &&
                       properties.Get(kDownloadOnly) != "true";
  if (extract) properties.Set(kExtractProgress, "true");

  if (status != kJobSuccess) status = Download(context, params, progress);

  if (status == kJobSuccess) {
    std::string reason;
    if (!CheckPackageSignature(context, params, reason)) {
      if (context.StopRequested()) {
        status = kJobCancelled;  // the signature's transfer was stopped, not refused
      } else {
        context.log.Error("Package signature check failed: %s", reason.c_str());
        status = kJobCrcMismatch;
      }
    }
  }

  if (extract) {
    if (status == kJobSuccess) status = Extract(context, params, progress);
    const std::uint64_t total = properties.GetNumber(kDownloadTotal);
    properties.SetNumber(kDownloadCurrent, total);
    properties.Set(kExtractProgress, "false");
    if (status == kJobSuccess) {
      std::lock_guard lock(progress.mutex);
      progress.current = progress.total = AsCount(total);
    }
  }

  std::int64_t total = 0;
  std::int64_t current = 0;
  {
    std::lock_guard lock(progress.mutex);
    progress.status = status;
    total = progress.total;
    current = progress.current;
  }
  properties.SetNumber(kDownloadCurrent, 0);
  properties.SetNumber(kDownloadTotal, 1);
  CallPage(*params.callback, status, total, current);
}

}  // namespace stubframework::jobs
