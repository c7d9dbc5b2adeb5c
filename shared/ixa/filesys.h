// A file system addressed by path: disk (Win32DiskFileSys) or the embedded payload
// (DataFileSys). The copy loop, line reading and writing and the file log are common to both.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "shared/ixa/ixafile.h"

// A moment in local time.
struct DateTimeParts {
  int day = 0, month = 0, year = 0;
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};

class FileSys {
 public:
  enum FindFlags { kFindRecursive = 1, kFindFolders = 2, kFindFullPaths = 4 };
  enum WriteLinesFlags { kAppend = 1, kNoEndAfterLast = 2 };
  enum LineEnd { kLineEndNone = 0, kLineEndNul = 1, kLineEndCr = 2, kLineEndLf = 3, kLineEndCrLf = 4 };
  // The value of a `total` cell that cancels a copy.
  static constexpr std::int32_t kCancelled = -1;

  FileSys() = default;
  FileSys(const FileSys&) = delete;
  FileSys& operator=(const FileSys&) = delete;
  virtual ~FileSys();

  // Created or truncated.
  virtual IxaFile* OpenWrite(const std::wstring& path) = 0;
  virtual IxaFile* OpenRead(const std::wstring& path) = 0;
  // Read and write, created when missing.
  virtual IxaFile* OpenUpdate(const std::wstring& path) = 0;
  // A file (not a folder) of that path exists.
  virtual bool Exists(const std::wstring& path) = 0;
  virtual bool DirExists(const std::wstring& path) = 0;
  // Appends to `list`; returns how many strings were appended.
  virtual int Find(std::vector<std::wstring>& list, const std::wstring& pattern, int flags) = 0;
  virtual bool Delete(const std::wstring& path) = 0;
  virtual bool Rename(const std::wstring& from, const std::wstring& to) = 0;
  virtual bool MakeDir(const std::wstring& path) = 0;
  // `buffer` (optional) holds at least `chunk` bytes. `copied` and `total` are optional cells that
  // another thread may watch; setting `total` to kCancelled stops the copy.
  virtual bool CopyFile(const std::wstring& from, const std::wstring& to, std::uint32_t chunk,
                        void* buffer = nullptr, std::atomic<std::int32_t>* copied = nullptr,
                        std::atomic<std::int32_t>* total = nullptr);
  // Copies from the file's position to its end into `to` on this file system, `chunk` bytes at a
  // time.
  virtual bool CopyFrom(IxaFile* file, const std::wstring& to, std::uint32_t chunk,
                        void* buffer = nullptr, std::atomic<std::int32_t>* copied = nullptr,
                        std::atomic<std::int32_t>* total = nullptr);
  virtual int FindFirst(const std::wstring& pattern, int flags);
  // The next found name that opens, or null when none is left.
  virtual IxaFile* OpenNextFound();
  // -1 when the file cannot be opened; else the number of lines appended.
  virtual int ReadLines(const std::wstring& path, std::vector<std::string>& lines, int flags);
  virtual bool WriteLines(const std::wstring& path, const std::vector<std::string>& lines,
                          int flags, int lineEnd);
  virtual bool GetTimes(const std::wstring& path, DateTimeParts* write, DateTimeParts* creation,
                        DateTimeParts* access);
  virtual bool SetTimes(const std::wstring& path, const DateTimeParts& parts, bool setWrite,
                        bool setCreation, bool setAccess);
  virtual bool GetFileSize(const std::wstring& path, std::int64_t& size);
  // Starts an empty log of every file opened for reading.
  virtual void StartLog(const std::wstring& path);
  virtual void SetLogName(const std::wstring& path);
  // Records the path in the log unless it is there already.
  virtual void LogPath(const std::wstring& path);

  const std::wstring& logName() const { return logName_; }

 protected:
  // Moves `remaining` bytes from the source's position into the opened target; true when all
  // arrived.
  using ByteMover = std::function<bool(IxaFile& target, std::int64_t remaining)>;
  // CopyFrom around a way of moving the bytes: opens `to`, fills and honours the `total` cell,
  // has `move` transfer what remains and puts the source back at its position.
  bool CopyFromWith(IxaFile* file, const std::wstring& to, std::atomic<std::int32_t>* total,
                    const ByteMover& move);
  // The chunk loop of CopyFrom; stops when the `total` cell turns kCancelled.
  static bool CopyChunks(IxaFile& from, IxaFile& to, std::int64_t remaining, std::uint32_t chunk,
                         void* buffer, std::atomic<std::int32_t>* copied,
                         std::atomic<std::int32_t>* total);

 private:
  std::wstring logName_;
  std::deque<std::wstring> found_;
};
