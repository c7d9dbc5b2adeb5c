#include "stub/downloader/file.h"

#include <cerrno>
#include <filesystem>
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
constexpr std::uint32_t kErrorSharingViolation = 32;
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

std::uint32_t LastError(std::uint32_t fallback) {
  return errno != 0 ? FileErrorFromErrno(errno) : fallback;
}

}  // namespace

std::unique_ptr<File> File::Open(const std::string& path, std::ios::openmode mode, bool create,
                                 std::uint32_t& error) {
  namespace fs = std::filesystem;
  std::error_code code;
  const auto status = fs::status(path, code);
  if (fs::is_directory(status)) {
    error = kErrorAccessDenied;
    return nullptr;
  }
  if (!fs::exists(status) && !create) {
    error = kErrorFileNotFound;
    return nullptr;
  }
  errno = 0;
  if (!fs::exists(status)) {
    std::ofstream created(path, std::ios::binary | std::ios::app);
    if (!created) {
      error = LastError(kErrorPathNotFound);
      return nullptr;
    }
  }
  std::fstream stream(path, mode | std::ios::binary);
  if (!stream) {
    error = LastError(kErrorAccessDenied);
    return nullptr;
  }
  error = 0;
  return std::unique_ptr<File>(new File(path, std::move(stream)));
}

std::unique_ptr<File> File::OpenAlways(const std::string& path, std::uint32_t& error) {
  return Open(path, std::ios::in | std::ios::out, true, error);
}

std::unique_ptr<File> File::OpenExisting(const std::string& path, std::uint32_t& error) {
  return Open(path, std::ios::in, false, error);
}

std::uint32_t File::Seek(std::int64_t offset) {
  if (offset < 0) return kErrorInvalidParameter;
  stream_.clear();
  errno = 0;
  if (!stream_.seekg(offset) || !stream_.seekp(offset)) return LastError(kErrorInvalidParameter);
  position_ = offset;
  return 0;
}

std::uint32_t File::SetEnd() {
  stream_.clear();
  errno = 0;
  if (!stream_.flush()) return LastError(kErrorGenFailure);
  std::error_code code;
  std::filesystem::resize_file(path_, static_cast<std::uintmax_t>(position_), code);
  if (code) return FileErrorFromErrno(code.value());
  return 0;
}

std::uint32_t File::Read(void* buffer, std::uint32_t size, std::uint32_t& read) {
  read = 0;
  stream_.clear();
  errno = 0;
  stream_.read(static_cast<char*>(buffer), size);
  read = static_cast<std::uint32_t>(stream_.gcount());
  if (stream_.bad()) return LastError(kErrorReadFault);
  position_ += read;
  stream_.clear();  // the end of the file is no error
  stream_.seekp(position_);
  return 0;
}

std::uint32_t File::Write(const void* buffer, std::uint32_t size, std::uint32_t& written) {
  written = 0;
  stream_.clear();
  errno = 0;
  // Flushed at once, so a full disk shows here and not later.
  if (!stream_.write(static_cast<const char*>(buffer), size) || !stream_.flush()) {
    const std::uint32_t error = LastError(kErrorDiskFull);
    stream_.clear();
    Seek(position_);
    return error;
  }
  written = size;
  position_ += size;
  return 0;
}

}  // namespace downloader
