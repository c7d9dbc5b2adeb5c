// Disk files and folders: the thin system calls beneath the installer's disk file system.
//
// Paths are UTF-8 and use the platform's separator (kPathSeparator). Sharing follows the
// installer's rule "others may read": a file opened for reading shares with other readers, a file
// opened for writing excludes every other open of the same file. On Linux this is an advisory
// flock that all our programs honour; a program that is running cannot be opened for writing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "plat/status.h"

namespace plat {

inline constexpr char kPathSeparator = '/';
bool IsPathSeparator(char c);
// A path prefix that names a volume rather than a folder (the empty prefix before a leading "/"
// here; a drive such as "C:" on Windows). Such prefixes are never created.
bool IsVolumePrefix(const std::string& prefix);

enum class DiskOpen {
  CreateAlways,  // create or truncate, read and write
  OpenExisting,  // an existing file, read only
  OpenAlways,    // open or create, read and write
  CreateNew,     // create, read and write; fails when anything (a file, a link) has the name
};

enum class SeekFrom { Begin = 0, Current = 1, End = 2 };

// Why a disk file could not be opened or an operation on it failed.
struct DiskError {
  int code = 0;        // the error number, as std::generic_category has them; 0: none
  bool inUse = false;  // another open of the file does not share with this one

  // The status for it: kErrorSharingViolation when in use, else the error number's.
  Status status() const { return inUse ? kErrorSharingViolation : StatusFromErrno(code); }
};

// The system's own words for one of its error numbers ("Read-only file system").
std::string DiskErrorText(int code);

// An open disk file. Moves, never copies; closes on destruction.
class DiskFile {
 public:
  DiskFile() = default;
  DiskFile(DiskFile&& other) noexcept;
  DiskFile& operator=(DiskFile&& other) noexcept;
  DiskFile(const DiskFile&) = delete;
  DiskFile& operator=(const DiskFile&) = delete;
  ~DiskFile();

  // An invalid file when it cannot be opened, or when another open of it does not share.
  static DiskFile Open(const std::string& path, DiskOpen how);
  // The same, saying why it failed. A folder is no file: it fails with the system's "is a
  // directory" number.
  static DiskFile Open(const std::string& path, DiskOpen how, DiskError& error);

  bool valid() const { return fd_ >= 0; }
  bool writable() const { return writable_; }
  void Close();

  // Bytes transferred; fewer than asked at the end of the file or on failure.
  std::size_t Read(void* buffer, std::size_t count);
  std::size_t Write(const void* buffer, std::size_t count);
  // The new position, or -1.
  std::int64_t Seek(std::int64_t offset, SeekFrom from);
  // The current position becomes the end of the file.
  bool TruncateHere();
  // The file's length, or -1.
  std::int64_t Size() const;
  // The error number (as in DiskError) of the last Read, Write, Seek or TruncateHere: 0 when it
  // succeeded (a read that met the end of the file succeeded).
  int lastError() const { return lastError_; }

 private:
  friend class MappedView;
  friend std::uint64_t CopyDiskData(DiskFile& from, DiskFile& to, std::uint64_t count,
                                    const std::function<bool(std::uint64_t)>& progress,
                                    std::size_t piece);
  int fd_ = -1;
  bool writable_ = false;
  int lastError_ = 0;
};

// Hears the bytes copied so far after each piece of a copy; false stops the copy.
using CopyProgress = std::function<bool(std::uint64_t copied)>;
// Pieces of 8 MiB measured slower; at 64 MiB progress and cancel still come several times a second.
inline constexpr std::size_t kCopyPiece = std::size_t{64} << 20;

// Copies `count` bytes from `from`'s position to `to`'s position and moves both positions on by
// what was copied. The fastest way that makes a real copy wins: a whole file into an empty one
// shares the blocks where the file system can (a clone), else the kernel copies in pieces of
// `piece` bytes, else the bytes go through a buffer. `to` never becomes a link to `from`: it
// keeps its own owner and mode. Returns the bytes copied: fewer than `count` when `from` ends
// early, on failure or when `progress` stopped the copy.
std::uint64_t CopyDiskData(DiskFile& from, DiskFile& to, std::uint64_t count,
                           const CopyProgress& progress = {}, std::size_t piece = kCopyPiece);

// The whole content of an open file mapped into memory; unmapped on destruction.
class MappedView {
 public:
  MappedView() = default;
  MappedView(MappedView&& other) noexcept;
  MappedView& operator=(MappedView&& other) noexcept;
  MappedView(const MappedView&) = delete;
  MappedView& operator=(const MappedView&) = delete;
  ~MappedView();

  // Read-only or read-write (the file must be open for writing). Invalid for an empty file.
  static MappedView Map(const DiskFile& file, bool writable);

  bool valid() const { return address_ != nullptr; }
  void* address() const { return address_; }
  std::size_t size() const { return size_; }
  void Unmap();

 private:
  void* address_ = nullptr;
  std::size_t size_ = 0;
};

// Brings `size` bytes of mapped memory at `address` (such as the program's own image) in at once,
// ahead of reading them: one request instead of a page fault every few pages. Only a hint, that
// changes nothing where the system has no such request.
void PrefetchMemory(const void* address, std::size_t size);

// Times are milliseconds since the epoch (UTC).
struct DiskEntryInfo {
  bool isFolder = false;
  std::uint64_t size = 0;
  std::int64_t writeTime = 0;
  std::int64_t creationTime = 0;  // birth time where the file system keeps one, else change time
  std::int64_t accessTime = 0;
};

// Facts about what the path names (symbolic links followed); false when it names nothing.
bool StatPath(const std::string& path, DiskEntryInfo& info);

struct DiskDirEntry {
  std::string name;
  bool isFolder = false;  // symbolic links followed
  bool isLink = false;
};

// The entries of `folder` whose names match `mask` (wildcards "*" and "?"; "*.*" and a trailing
// ".*" also match names without a dot), without "." and "..", sorted by name. False when the
// folder cannot be read.
bool ListFolder(const std::string& folder, const std::string& mask,
                std::vector<DiskDirEntry>& entries);
bool MatchesMask(const std::string& name, const std::string& mask);

// How CopyDiskFile treats the target.
enum class CopyTarget {
  New,      // created exclusively: nothing of that name may exist, not even a link
  Replace,  // appears whole or not at all: written beside it, then renamed over it
};

// Copies the file `from` to `to`; a runnable source gives a runnable copy. On failure nothing
// of the copy is left (a replaced target stays as it was).
bool CopyDiskFile(const std::string& from, const std::string& to, CopyTarget how);

// Puts the file `from` in the place of the file `to` in one step: whoever opens `to` finds the
// old file or the new one, never a part. Never replaces a folder.
bool ReplaceDiskFile(const std::string& from, const std::string& to);

// Whether `name` can name one file or folder inside a folder: not empty, not "." or "..", and
// free of what the system reserves (here the separator "/" and NUL).
bool IsValidFileName(const std::string& name);

bool DeleteDiskFile(const std::string& path);
// Moves a file or folder; never replaces an existing target and never copies.
bool MoveDiskEntry(const std::string& from, const std::string& to);
// Creates one folder; true also when it exists already.
bool CreateOneFolder(const std::string& path);
// Removes one empty folder; never anything inside it. False when it is not empty or not there.
bool RemoveEmptyFolder(const std::string& path);
// Whether the path names a file that anyone may run.
bool IsExecutable(const std::string& path);
// Lets run the file whoever may read it: an execute bit for each read bit that is set.
bool SetExecutable(const std::string& path);
// Sets the last-write and/or last-access time (milliseconds since the epoch); folders work too.
// The creation time is kept by the file system itself and cannot be set here.
bool SetDiskTimes(const std::string& path, const std::int64_t* writeTime,
                  const std::int64_t* accessTime);

// A moment split in the local time zone.
struct LocalTimeParts {
  int year = 0, month = 0, day = 0;  // month and day from 1
  int hour = 0, minute = 0, second = 0, millisecond = 0;
};
LocalTimeParts SplitLocalTime(std::int64_t epochMs);
// False when the parts name no moment.
bool JoinLocalTime(const LocalTimeParts& parts, std::int64_t& epochMs);

}  // namespace plat
