// The disk as a FileSys. Paths are the system's own (on Linux: "/"-separated, UTF-8 on disk).
#pragma once

#include "shared/ixa/filesys.h"

class Win32DiskFileSys : public FileSys {
 public:
  IxaFile* OpenWrite(const std::wstring& path) override;
  // Also records the path in the file log, whether or not it opened.
  IxaFile* OpenRead(const std::wstring& path) override;
  IxaFile* OpenUpdate(const std::wstring& path) override;
  bool Exists(const std::wstring& path) override;
  bool DirExists(const std::wstring& path) override;
  int Find(std::vector<std::wstring>& list, const std::wstring& pattern, int flags) override;
  bool Delete(const std::wstring& path) override;
  // Never replaces an existing target.
  bool Rename(const std::wstring& from, const std::wstring& to) override;
  // Creates every missing folder of the path, from the left.
  bool MakeDir(const std::wstring& path) override;
  // From another disk file the system copies, in large pieces rather than `chunk` bytes at a
  // time; the cells follow piece by piece.
  bool CopyFrom(IxaFile* file, const std::wstring& to, std::uint32_t chunk, void* buffer = nullptr,
                std::atomic<std::int32_t>* copied = nullptr,
                std::atomic<std::int32_t>* total = nullptr) override;
  bool GetTimes(const std::wstring& path, DateTimeParts* write, DateTimeParts* creation,
                DateTimeParts* access) override;
  // The creation time is the file system's own and is left as it is.
  bool SetTimes(const std::wstring& path, const DateTimeParts& parts, bool setWrite,
                bool setCreation, bool setAccess) override;
  bool GetFileSize(const std::wstring& path, std::int64_t& size) override;
};
