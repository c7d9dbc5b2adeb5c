// An open file with one position shared by reads and writes: the target of a download and the
// input of a hash run. Errors are system error numbers (0 is success).
#pragma once

#include <cstdint>
#include <fstream>
#include <memory>
#include <string>

namespace downloader {

class File {
 public:
  // Read and write; created when missing, kept as it is when present.
  static std::unique_ptr<File> OpenAlways(const std::string& path, std::uint32_t& error);
  // Read only; the file must exist.
  static std::unique_ptr<File> OpenExisting(const std::string& path, std::uint32_t& error);

  std::uint32_t Seek(std::int64_t offset);
  // Makes the current position the end of the file; new space reads as zeros.
  std::uint32_t SetEnd();
  // Reads up to `size` bytes; fewer only at the end of the file.
  std::uint32_t Read(void* buffer, std::uint32_t size, std::uint32_t& read);
  std::uint32_t Write(const void* buffer, std::uint32_t size, std::uint32_t& written);

  const std::string& path() const { return path_; }

 private:
  static std::unique_ptr<File> Open(const std::string& path, std::ios::openmode mode, bool create,
                                    std::uint32_t& error);
  File(std::string path, std::fstream stream) : path_(std::move(path)), stream_(std::move(stream)) {}

  std::string path_;
  std::fstream stream_;
  std::int64_t position_ = 0;
};

// The system error number for a failed file operation.
std::uint32_t FileErrorFromErrno(int error);

}  // namespace downloader
