// An open file with one position shared by reads and writes: the target of a download and the
// input of a hash run. Errors are the platform's status numbers (plat/status.h; 0 is success).
//
// Opened for writing, the file is the transfer's alone: every other open of it, by this process
// or another, is refused while it stays open (plat::kErrorSharingViolation), so two transfers never
// write into one target. Opened for reading, it shares with other readers only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "plat/diskfile.h"
#include "plat/status.h"

namespace downloader {

class File {
 public:
  // Read and write; created when missing, kept as it is when present. `cause`, when given,
  // receives the system's own account of a failure.
  static std::unique_ptr<File> OpenAlways(const std::string& path, std::uint32_t& error,
                                          plat::DiskError* cause = nullptr);
  // Read only; the file must exist.
  static std::unique_ptr<File> OpenExisting(const std::string& path, std::uint32_t& error);

  std::uint32_t Seek(std::int64_t offset);
  // Makes the current position the end of the file; new space reads as zeros.
  std::uint32_t SetEnd();
  // Reads up to `size` bytes; fewer only at the end of the file.
  std::uint32_t Read(void* buffer, std::uint32_t size, std::uint32_t& read);
  // On failure `written` still tells what reached the file.
  std::uint32_t Write(const void* buffer, std::uint32_t size, std::uint32_t& written);
  // The file's length, or -1.
  std::int64_t Size() const { return disk_.Size(); }

  const std::string& path() const { return path_; }

 private:
  static std::unique_ptr<File> Open(const std::string& path, plat::DiskOpen how,
                                    std::uint32_t& error, plat::DiskError* cause);
  File(std::string path, plat::DiskFile disk) : path_(std::move(path)), disk_(std::move(disk)) {}

  std::string path_;
  plat::DiskFile disk_;
};

}  // namespace downloader
