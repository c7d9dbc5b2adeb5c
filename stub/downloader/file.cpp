#include "stub/downloader/file.h"

#include <system_error>

namespace downloader {

namespace {

// System error numbers, as the results of the transfer library carry them.
constexpr std::uint32_t kErrorFileNotFound = 2;
constexpr std::uint32_t kErrorPathNotFound = 3;
constexpr std::uint32_t kErrorTooManyOpenFiles = 4;
constexpr std::uint32_t kErrorAccessDenied = 5;
constexpr std::uint32_t kErrorNotEnoughMemory = 8;
constexpr std::uint32_t kErrorWriteProtect = 19;
constexpr std::uint32_t kErrorReadFault = 30;
constexpr std::uint32_t kErrorGenFailure = 31;
constexpr std::uint32_t kErrorInvalidParameter = 87;
constexpr std::uint32_t kErrorDiskFull = 112;
constexpr std::uint32_t kErrorFileTooLarge = 223;

}  // namespace

std::uint32_t FileErrorFromErrno(int error) {
  switch (static_cast<std::errc>(error)) {
    case std::errc::no_such_file_or_directory:
      return kErrorPathNotFound;
    case std::errc::permission_denied:
    case std::errc::operation_not_permitted:
    case std::errc::is_a_directory:
      return kErrorAccessDenied;
    case std::errc::too_many_files_open:
    case std::errc::too_many_files_open_in_system:
      return kErrorTooManyOpenFiles;
    case std::errc::not_enough_memory:
      return kErrorNotEnoughMemory;
    case std::errc::read_only_file_system:
      return kErrorWriteProtect;
    case std::errc::io_error:
      return kErrorReadFault;
    case std::errc::text_file_busy:
    case std::errc::device_or_resource_busy:
      return kErrorSharingViolation;
    case std::errc::invalid_argument:
      return kErrorInvalidParameter;
    case std::errc::no_space_on_device:
      return kErrorDiskFull;
    case std::errc::file_too_large:
      return kErrorFileTooLarge;
    default:
      return kErrorGenFailure;
  }
}

namespace {

// The error of a failed operation, or `fallback` when the system gave none.
std::uint32_t ErrorOf(const plat::DiskFile& disk, std::uint32_t fallback) {
  return disk.lastError() != 0 ? FileErrorFromErrno(disk.lastError()) : fallback;
}

// A missing file in an existing folder is "file not found", as opposed to a missing folder.
bool ParentExists(const std::string& path) {
  const auto slash = path.find_last_of(plat::kPathSeparator);
  plat::DiskEntryInfo info;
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
    if (why.inUse)
      error = kErrorSharingViolation;
    else if (static_cast<std::errc>(why.code) == std::errc::no_such_file_or_directory &&
             ParentExists(path))
      error = kErrorFileNotFound;
    else
      error = why.code != 0 ? FileErrorFromErrno(why.code) : kErrorAccessDenied;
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
  if (offset < 0) return kErrorInvalidParameter;
  return disk_.Seek(offset, plat::SeekFrom::Begin) == offset ? 0 : ErrorOf(disk_, kErrorInvalidParameter);
}

std::uint32_t File::SetEnd() { return disk_.TruncateHere() ? 0 : ErrorOf(disk_, kErrorGenFailure); }

std::uint32_t File::Read(void* buffer, std::uint32_t size, std::uint32_t& read) {
  read = static_cast<std::uint32_t>(disk_.Read(buffer, size));
  return disk_.lastError() != 0 ? ErrorOf(disk_, kErrorReadFault) : 0;
}

std::uint32_t File::Write(const void* buffer, std::uint32_t size, std::uint32_t& written) {
  written = static_cast<std::uint32_t>(disk_.Write(buffer, size));
  return written == size ? 0 : ErrorOf(disk_, kErrorDiskFull);
}

}  // namespace downloader
