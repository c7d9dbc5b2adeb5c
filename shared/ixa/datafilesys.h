// The embedded payload as a FileSys. Names are 8-bit with backslash separators and match without
// regard to the case of A-Z; nothing else is normalised. Reading hands out views of the blob's
// own bytes; writing keeps private copies in memory, never touching the blob.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "shared/ixa/filesys.h"
#include "shared/ixa/memfile.h"

class DataFileSys;

// The writable payload file of OpenWrite and OpenUpdate: Close stores its content in the
// payload index under its name.
class DataMemFile : public IxaFile {
 public:
  DataMemFile(std::wstring name, DataFileSys* owner, MemFile* content, int openMode);

  IxaFile* Buffered() override { return this; }
  std::uint32_t Read(void* buffer, std::uint32_t count) override;
  std::uint32_t Write(const void* buffer, std::uint32_t count) override;
  std::int64_t Tell() override;
  std::int64_t Seek(std::int64_t offset, int origin) override;
  void Close() override;
  void* Lock(int mode) override;
  void Unlock() override;
  std::wstring GetName() override { return name_; }

 protected:
  ~DataMemFile() override;

 private:
  std::wstring name_;
  DataFileSys* owner_;
  MemFile* content_;  // closed with this file
};

class DataFileSys : public FileSys {
 public:
  // Reads the blob's directory; entries that lie outside the blob's `size` bytes are left out
  // (see problem()).
  DataFileSys(const void* blob, std::size_t size);
  explicit DataFileSys(std::span<const unsigned char> blob) : DataFileSys(blob.data(), blob.size()) {}
  ~DataFileSys() override;

  IxaFile* OpenWrite(const std::wstring& path) override;
  IxaFile* OpenRead(const std::wstring& path) override;
  IxaFile* OpenUpdate(const std::wstring& path) override;
  bool Exists(const std::wstring& path) override;
  bool DirExists(const std::wstring& path) override;
  int Find(std::vector<std::wstring>& list, const std::wstring& pattern, int flags) override;
  bool Delete(const std::wstring& path) override;
  bool Rename(const std::wstring& from, const std::wstring& to) override;
  bool MakeDir(const std::wstring& path) override { return true; }

  // Empty when the blob was read whole; else what was wrong with it.
  const std::string& problem() const { return problem_; }
  std::size_t recordCount() const { return records_.size(); }

 private:
  friend class DataMemFile;

  struct Record {
    std::string name;
    const std::uint8_t* data = nullptr;
    std::uint32_t size = 0;
    std::shared_ptr<const std::uint8_t[]> owned;  // a private copy, when not in the blob
  };

  Record* FindRecord(const std::string& name);
  // Stores a closed file's content under its name.
  void Store(const std::wstring& name, const std::uint8_t* data, std::int64_t size);

  std::vector<Record> records_;
  std::string problem_;
};
