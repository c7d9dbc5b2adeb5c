// An open file with 64-bit positions: the one interface through which the installer reads and
// writes, whether the bytes lie on disk, in memory or in the embedded payload.
//
// A file belongs to whoever opened it and ends with Close(), which destroys the object; it is
// never deleted otherwise. IxaFilePtr does that automatically.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class IxaFile {
 public:
  enum OpenMode {
    kCreate = 0,         // create or truncate, read and write
    kReadOnly = 1,       // existing file, read only
    kOpenAlways = 2,     // open or create, read and write
    kPayloadUpdate = 3,  // payload file opened for update
  };
  enum SeekOrigin { kFromStart = 0, kFromCurrent = 1, kFromEnd = 2 };
  enum LockMode { kLockRead = 1, kLockReadWrite = 2 };
  enum ReadAllFlags { kNulSeparated = 1, kTrailingEmptyLine = 2 };

  IxaFile(const IxaFile&) = delete;
  IxaFile& operator=(const IxaFile&) = delete;

  // A reading cache over this file (or this file itself when it needs none). The result takes
  // over this file: close only the result.
  virtual IxaFile* Buffered();
  virtual std::uint32_t Read(void* buffer, std::uint32_t count) = 0;
  virtual std::uint32_t Write(const void* buffer, std::uint32_t count) = 0;
  virtual std::int64_t Tell() = 0;
  virtual std::int64_t GetSize();
  virtual bool Eof();
  // Makes the current position the end; false where unsupported.
  virtual bool Truncate();
  virtual std::int64_t Seek(std::int64_t offset, int origin) = 0;
  // Releases the handle or memory, then destroys the object.
  virtual void Close();
  // The whole content; nested calls return the same address.
  virtual void* Lock(int mode) = 0;
  virtual void Unlock() = 0;
  virtual std::wstring GetName();

  // Drops every lock at once; done before Close.
  void ReleaseLocks();

  // 8-bit text up to a NUL, LF or CR (CR LF and LF CR count as one end). False at the end of the
  // file with nothing read.
  bool ReadLine(std::string& out);
  // 8-bit text up to a NUL.
  bool ReadString(std::string& out);
  // Appends lines until the end; returns how many.
  int ReadAllLines(std::vector<std::string>& lines, int flags);

  int openMode() const { return openMode_; }
  int lockCount() const { return lockCount_; }

 protected:
  explicit IxaFile(int openMode) : openMode_(openMode) {}
  virtual ~IxaFile();

  int openMode_;
  int lockCount_ = 0;
  void* locked_ = nullptr;

 private:
  bool ReadUntil(std::string& out, bool lineEnds);
};

struct IxaFileCloser {
  void operator()(IxaFile* file) const {
    if (file) {
      file->ReleaseLocks();
      file->Close();
    }
  }
};
using IxaFilePtr = std::unique_ptr<IxaFile, IxaFileCloser>;
