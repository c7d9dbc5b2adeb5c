/*
 * Unpacks a downloaded zip package into a new temporary folder and then searches it, depth-first
 * and to a bounded depth, for the folder holding the setup program. PackageSink sits between the
 * unpacker and the bridge, passing every report on while keeping the last system error of this
 * unpacking, which later decides whether a failure is reported as a full disk. Both output folders
 * are cleared at the start and filled in only as each step succeeds.
 */
#include "stub/jobs/unzippackage.h"

#include <vector>

#include "plat/ascii.h"
#include "plat/diskfile.h"
#include "plat/status.h"
#include "stub/core/debuglog.h"
#include "stub/core/folders.h"
#include "stub/core/unpack.h"
#include "stub/htmlui/htmlexternal.h"

namespace stubframework::jobs {

namespace {

// Passes the progress on to the bridge and keeps this unpacking's own last error: the bridge's
// may be an older unpacking's.
class PackageSink : public zip::IUnpackSink {
 public:
  explicit PackageSink(zip::IUnpackSink& bridge) : bridge_(bridge) {}
  void Progress(std::uint64_t index, std::uint64_t count) override { bridge_.Progress(index, count); }
  void Error(int systemError) override {
    lastError_ = systemError;
    bridge_.Error(systemError);
  }
  void Refused(std::uint64_t index, std::string_view name, zip::EntryProblem problem) override {
    bridge_.Refused(index, name, problem);
  }
  int lastError() const { return lastError_; }

 private:
  zip::IUnpackSink& bridge_;
  int lastError_ = 0;
};

bool HasZipExtension(const std::string& path) {
  constexpr std::string_view kZip = ".zip";
  if (path.size() < kZip.size()) return false;
  // Compares the last four characters without regard to case, so "PKG.ZIP" passes and a path
  // shorter than ".zip" fails at once.
  return plat::ascii::EqualsIgnoringCase(std::string_view(path).substr(path.size() - kZip.size()), kZip);
}

std::string WithoutTrailingSeparator(std::string folder) {
  while (folder.size() > 1 && plat::IsPathSeparator(folder.back())) folder.pop_back();
  return folder;
}

}  // namespace

std::string FindSetupFolder(const std::string& folder, int depth) {
  plat::DiskEntryInfo info;
  const std::string candidate = folder + plat::kPathSeparator + kSetupProgramName;
  // A folder of that name does not count; only a file does.
  if (plat::StatPath(candidate, info) && !info.isFolder) return folder;
  // The folder itself is checked at any depth, but no subfolder is entered once `depth` reaches
  // the limit.
  if (depth >= kMaxSetupSearchDepth) return {};
  std::vector<plat::DiskDirEntry> entries;
  if (!plat::ListFolder(folder, "*", entries)) return {};
  for (const auto& entry : entries) {
    // Links are not followed, so a link back to a parent cannot cause a loop.
    if (!entry.isFolder || entry.isLink) continue;
    std::string found = FindSetupFolder(folder + plat::kPathSeparator + entry.name, depth + 1);
    // The first match in the listing order wins; later subfolders are not searched.
    if (!found.empty()) return found;
  }
  return {};
}

JobStatus UnzipPackage(JobContext& context, const std::string& packagePath,
                       std::string& unpackFolder, std::string& setupFolder) {
  unpackFolder.clear();
  setupFolder.clear();
  // A package without the zip extension is reported as a network failure, the same status as a
  // failed unpack.
  if (!HasZipExtension(packagePath)) return kJobNetworkFailure;
  const std::string fresh = utils::CreateFreshTempFolder();
  if (fresh.empty()) {
    context.log.Debug("Unzip failed, package_path: %s, unzip to: %s\n", packagePath.c_str(), "");
    return kJobNetworkFailure;
  }
  const std::string folder = WithoutTrailingSeparator(fresh);

  PackageSink sink(context.bridge);
  if (!zip::UnpackFile(packagePath, folder, &sink)) {
    context.log.Debug("Unzip failed, package_path: %s, unzip to: %s\n", packagePath.c_str(),
                      folder.c_str());
    // What was unpacked is of no use; it would only fill the temporary folder.
    utils::DeleteFolderTree(folder);
    // Only the errno kept by this unpacking's sink is looked at, e.g. a full disk gives
    // kJobDiskFull and any other error gives kJobNetworkFailure.
    return plat::StatusFromErrno(sink.lastError()) == plat::kErrorDiskFull ? kJobDiskFull
                                                                            : kJobNetworkFailure;
  }
  // Set before the search, so the caller still learns the unpacked folder when no setup program is
  // found.
  unpackFolder = folder;
  std::string found = FindSetupFolder(folder);
  if (found.empty()) {
    context.log.Debug("Can not find setup.exe, unzip path : %s", folder.c_str());
    return kJobNotFound;
  }
  setupFolder = std::move(found);
  return kJobSuccess;
}

}  // namespace stubframework::jobs
