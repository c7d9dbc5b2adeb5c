/*
 * Wraps a platform disk file so that each operation returns a platform status number, 0 for
 * success, with reads and writes sharing one position. Open is the one place handles are made;
 * OpenAlways and OpenExisting only pick the open mode. When an operation fails, the system's last
 * error is preferred, and a fixed status is used when the system recorded none.
 */
#include "stub/downloader/file.h"

namespace downloader {

namespace {

// The error of a failed operation, or `fallback` when the system gave none.
std::uint32_t ErrorOf(const plat::DiskFile& disk, plat::Status fallback) {
  // A zero last error means the system gave no reason, so the caller's fallback is used: a short
  // write with no system error reports kErrorDiskFull.
  return static_cast<std::uint32_t>(disk.lastError() != 0 ? plat::StatusFromErrno(disk.lastError())
                                                          : fallback);
}

// A missing file in an existing folder is "file not found", as opposed to a missing folder.
bool ParentExists(const std::string& path) {
  const auto slash = path.find_last_of(plat::kPathSeparator);
  plat::DiskEntryInfo info;
  // Picks the folder to check: "." when the path has no separator, "/" when the only separator
  // leads the path, otherwise everything before the last separator, so "dir/name" checks "dir".
  return plat::StatPath(slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash),
                        info) &&
         info.isFolder;
}

}  // namespace

std::unique_ptr<File> File::Open(const std::string& path, plat::DiskOpen how,
                                 std::uint32_t& error, plat::DiskError* cause) {
  plat::DiskError why;
  plat::DiskFile disk = plat::DiskFile::Open(path, how, why);
  if (cause) *cause = why;
  if (!disk.valid()) {
    const plat::Status status = why.status();
    // A missing file whose folder is missing too becomes "path not found", which lets callers tell
    // the two cases apart.
    if (status == plat::kErrorFileNotFound && !ParentExists(path))
      error = plat::kErrorPathNotFound;
    else
      error = static_cast<std::uint32_t>(status != plat::kSuccess ? status : plat::kErrorAccessDenied);
    return nullptr;
  }
  error = 0;
  return std::unique_ptr<File>(new File(path, std::move(disk)));
}

std::unique_ptr<File> File::OpenAlways(const std::string& path, std::uint32_t& error,
                                       plat::DiskError* cause) {
  return Open(path, plat::DiskOpen::OpenAlways, error, cause);
}

std::unique_ptr<File> File::OpenExisting(const std::string& path, std::uint32_t& error) {
  return Open(path, plat::DiskOpen::OpenExisting, error, nullptr);
}

std::uint32_t File::Seek(std::int64_t offset) {
  if (offset < 0) return plat::kErrorInvalidParameter;
  // Negative offsets are refused before the disk is touched, and success needs the new position to
  // equal the one asked for.
  return disk_.Seek(offset, plat::SeekFrom::Begin) == offset ? 0 : ErrorOf(disk_, plat::kErrorInvalidParameter);
}

std::uint32_t File::SetEnd() { return disk_.TruncateHere() ? 0 : ErrorOf(disk_, plat::kErrorGenFailure); }

std::uint32_t File::Read(void* buffer, std::uint32_t size, std::uint32_t& read) {
  // `read` is set even when the read fails; 0 bytes with no error means end of file, which is how
  // HashBlocks stops.
  read = static_cast<std::uint32_t>(disk_.Read(buffer, size));
  return disk_.lastError() != 0 ? ErrorOf(disk_, plat::kErrorReadFault) : 0;
}

std::uint32_t File::Write(const void* buffer, std::uint32_t size, std::uint32_t& written) {
  written = static_cast<std::uint32_t>(disk_.Write(buffer, size));
  // A short write counts as a failure even without a system error.
  return written == size ? 0 : ErrorOf(disk_, plat::kErrorDiskFull);
}

}  // namespace downloader
