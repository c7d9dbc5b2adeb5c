// A file on disk. Opened with read sharing: while it is open for writing nobody else may open it;
// while it is open for reading others may read it too. Lock() maps the whole file into memory.
#pragma once

#include <string>

#include "plat/diskfile.h"
#include "shared/ixa/ixafile.h"

class Win32DiskFile : public IxaFile {
 public:
  // Null when the file cannot be opened in `openMode` (kCreate, kReadOnly or kOpenAlways).
  static Win32DiskFile* Open(const std::wstring& path, int openMode);

  std::uint32_t Read(void* buffer, std::uint32_t count) override;
  std::uint32_t Write(const void* buffer, std::uint32_t count) override;
  std::int64_t Tell() override;
  std::int64_t GetSize() override;
  bool Truncate() override;
  std::int64_t Seek(std::int64_t offset, int origin) override;
  void Close() override;
  void* Lock(int mode) override;
  void Unlock() override;
  std::wstring GetName() override { return path_; }

  // The open file beneath, for copies that the system makes between disk files.
  plat::DiskFile& disk() { return file_; }

 protected:
  ~Win32DiskFile() override;

 private:
  Win32DiskFile(std::wstring path, int openMode, plat::DiskFile file);

  std::wstring path_;
  plat::DiskFile file_;
  plat::MappedView view_;
};
