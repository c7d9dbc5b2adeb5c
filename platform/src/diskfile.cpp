#include "plat/diskfile.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <utility>

namespace plat {

bool IsPathSeparator(char c) { return c == '/'; }

bool IsVolumePrefix(const std::string& prefix) { return prefix.empty(); }

// ---------------------------------------------------------------------------------------------
// DiskFile

std::string DiskErrorText(int code) {
  char buffer[256];
  return ::strerror_r(code, buffer, sizeof buffer);  // the GNU form hands back the text
}

DiskFile::DiskFile(DiskFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), writable_(other.writable_), lastError_(other.lastError_) {}

DiskFile& DiskFile::operator=(DiskFile&& other) noexcept {
  if (this != &other) {
    Close();
    fd_ = std::exchange(other.fd_, -1);
    writable_ = other.writable_;
    lastError_ = other.lastError_;
  }
  return *this;
}

DiskFile::~DiskFile() { Close(); }

void DiskFile::Close() {
  if (fd_ >= 0) ::close(fd_);  // also drops the flock
  fd_ = -1;
}

DiskFile DiskFile::Open(const std::string& path, DiskOpen how) {
  DiskError ignored;
  return Open(path, how, ignored);
}

DiskFile DiskFile::Open(const std::string& path, DiskOpen how, DiskError& error) {
  error = {};
  DiskFile file;
  int flags = O_CLOEXEC;
  switch (how) {
    case DiskOpen::OpenExisting: flags |= O_RDONLY; break;
    // No O_TRUNC: the content may only go once we hold the lock.
    case DiskOpen::CreateAlways:
    case DiskOpen::OpenAlways: flags |= O_RDWR | O_CREAT; break;
    case DiskOpen::CreateNew: flags |= O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW; break;
  }
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) {
    error.code = errno;
    return file;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || S_ISDIR(st.st_mode)) {
    error.code = S_ISDIR(st.st_mode) ? EISDIR : errno;
    ::close(fd);
    return file;
  }
  const bool writing = how != DiskOpen::OpenExisting;
  // Readers share with readers; a writer shares with nobody (the other side's reading share
  // does not cover our writing, as on Windows).
  // Only a conflicting open refuses; a file system without locks opens without sharing rules.
  if (::flock(fd, (writing ? LOCK_EX : LOCK_SH) | LOCK_NB) != 0 && errno == EWOULDBLOCK) {
    error.code = EWOULDBLOCK;
    error.inUse = true;
    ::close(fd);
    return file;
  }
  // Only a file with content is cut: a file system may take the truncation of a file for its
  // replacement and write the new content out at once when it is closed (ext4 does), which
  // would turn every newly created file into an early write and stall the next flush.
  if (how == DiskOpen::CreateAlways &&
      (::fstat(fd, &st) != 0 || (st.st_size > 0 && ::ftruncate(fd, 0) != 0))) {
    error.code = errno;
    ::close(fd);
    return file;
  }
  file.fd_ = fd;
  file.writable_ = writing;
  return file;
}

std::size_t DiskFile::Read(void* buffer, std::size_t count) {
  if (fd_ < 0) {
    lastError_ = EBADF;
    return 0;
  }
  auto* out = static_cast<char*>(buffer);
  std::size_t done = 0;
  lastError_ = 0;
  while (done < count) {
    ssize_t n = ::read(fd_, out + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) lastError_ = errno;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::size_t DiskFile::Write(const void* buffer, std::size_t count) {
  if (fd_ < 0 || !writable_) {
    lastError_ = EBADF;
    return 0;
  }
  const auto* in = static_cast<const char*>(buffer);
  std::size_t done = 0;
  lastError_ = 0;
  while (done < count) {
    ssize_t n = ::write(fd_, in + done, count - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) lastError_ = errno;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

std::int64_t DiskFile::Seek(std::int64_t offset, SeekFrom from) {
  if (fd_ < 0) return -1;
  int whence = from == SeekFrom::Begin ? SEEK_SET : from == SeekFrom::Current ? SEEK_CUR : SEEK_END;
  off_t result = ::lseek(fd_, static_cast<off_t>(offset), whence);
  lastError_ = result < 0 ? errno : 0;
  return result < 0 ? -1 : static_cast<std::int64_t>(result);
}

bool DiskFile::TruncateHere() {
  if (fd_ < 0 || !writable_) return false;
  off_t here = ::lseek(fd_, 0, SEEK_CUR);
  const bool done = here >= 0 && ::ftruncate(fd_, here) == 0;
  lastError_ = done ? 0 : errno;
  return done;
}

std::int64_t DiskFile::Size() const {
  struct stat st {};
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) return -1;
  return static_cast<std::int64_t>(st.st_size);
}

// ---------------------------------------------------------------------------------------------
// Copying between disk files

namespace {

off_t PositionOf(int fd) { return ::lseek(fd, 0, SEEK_CUR); }

// A whole file into an empty one, as shared blocks: copied on the first write to either file.
bool CloneWhole(int in, int out, std::uint64_t count) {
  struct stat source {}, target {};
  if (count == 0 || PositionOf(in) != 0 || PositionOf(out) != 0) return false;
  if (::fstat(in, &source) != 0 || ::fstat(out, &target) != 0) return false;
  if (static_cast<std::uint64_t>(source.st_size) != count || target.st_size != 0) return false;
  if (::ioctl(out, FICLONE, in) != 0) return false;  // the file systems cannot share blocks
  const auto end = static_cast<off_t>(count);
  return ::lseek(in, end, SEEK_SET) == end && ::lseek(out, end, SEEK_SET) == end;
}

// The kernel copies between the two positions without the bytes coming up to us. Short when the
// file systems cannot copy between each other, when the source ends or on failure.
std::size_t KernelCopy(int in, int out, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, count - done, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  return done;
}

// Through a buffer of our own: what works between any two files.
std::size_t BufferCopy(DiskFile& from, DiskFile& to, std::size_t count,
                       std::unique_ptr<char[]>& buffer) {
  constexpr std::size_t kBufferSize = 0x10000;
  if (!buffer) buffer = std::make_unique<char[]>(kBufferSize);
  std::size_t done = 0;
  while (done < count) {
    const std::size_t want = std::min(kBufferSize, count - done);
    const std::size_t got = from.Read(buffer.get(), want);
    const std::size_t put = to.Write(buffer.get(), got);
    done += put;
    if (put < want) break;
  }
  return done;
}

}  // namespace

std::uint64_t CopyDiskData(DiskFile& from, DiskFile& to, std::uint64_t count,
                           const CopyProgress& progress, std::size_t piece) {
  if (!from.valid() || !to.valid() || !to.writable()) return 0;
  if (CloneWhole(from.fd_, to.fd_, count)) {
    if (progress) progress(count);
    return count;
  }
  if (piece == 0) piece = kCopyPiece;
  std::unique_ptr<char[]> buffer;
  bool kernel = true;  // until the kernel falls short once; the buffer then takes over
  std::uint64_t done = 0;
  while (done < count) {
    const auto want = static_cast<std::size_t>(std::min<std::uint64_t>(piece, count - done));
    std::size_t moved = 0;
    if (kernel) {
      moved = KernelCopy(from.fd_, to.fd_, want);
      kernel = moved == want;
    }
    // Errors and the real end of the source show here, as with any copy.
    if (moved < want) moved += BufferCopy(from, to, want - moved, buffer);
    done += moved;
    if (moved < want) break;
    if (progress && !progress(done)) break;
  }
  return done;
}

// ---------------------------------------------------------------------------------------------
// MappedView

MappedView::MappedView(MappedView&& other) noexcept
    : address_(std::exchange(other.address_, nullptr)), size_(std::exchange(other.size_, 0)) {}

MappedView& MappedView::operator=(MappedView&& other) noexcept {
  if (this != &other) {
    Unmap();
    address_ = std::exchange(other.address_, nullptr);
    size_ = std::exchange(other.size_, 0);
  }
  return *this;
}

MappedView::~MappedView() { Unmap(); }

void MappedView::Unmap() {
  if (address_) ::munmap(address_, size_);
  address_ = nullptr;
  size_ = 0;
}

MappedView MappedView::Map(const DiskFile& file, bool writable) {
  MappedView view;
  if (!file.valid() || (writable && !file.writable())) return view;
  std::int64_t size = file.Size();
  if (size <= 0) return view;
  int protection = writable ? (PROT_READ | PROT_WRITE) : PROT_READ;
  void* address = ::mmap(nullptr, static_cast<std::size_t>(size), protection, MAP_SHARED, file.fd_, 0);
  if (address == MAP_FAILED) return view;
  view.address_ = address;
  view.size_ = static_cast<std::size_t>(size);
  return view;
}

void PrefetchMemory(const void* address, std::size_t size) {
  if (!address || size == 0) return;
  // Whole pages, from the one that holds the first byte.
  static const auto kPage = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
  const auto first = reinterpret_cast<std::uintptr_t>(address);
  const std::uintptr_t start = first & ~(kPage - 1);
  // Kernels before 5.14 refuse the request, which costs nothing.
  ::madvise(reinterpret_cast<void*>(start), first + size - start, MADV_POPULATE_READ);
}

// ---------------------------------------------------------------------------------------------
// Folders and entries

namespace {

struct timespec FromMs(std::int64_t ms) {
  struct timespec ts {};
  std::int64_t sec = ms / 1000, rest = ms % 1000;
  if (rest < 0) {
    rest += 1000;
    --sec;
  }
  ts.tv_sec = static_cast<time_t>(sec);
  ts.tv_nsec = static_cast<long>(rest * 1000000);
  return ts;
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

bool MatchHere(const char* name, const char* mask) {
  for (; *mask; ++mask) {
    if (*mask == '*') {
      while (mask[1] == '*') ++mask;
      if (!mask[1]) return true;
      for (const char* rest = name; *rest; ++rest)
        if (MatchHere(rest, mask + 1)) return true;
      return false;
    }
    if (!*name) return false;
    if (*mask != '?' && *mask != *name) return false;
    ++name;
  }
  return *name == '\0';
}

}  // namespace

bool StatPath(const std::string& path, DiskEntryInfo& info) {
  struct statx sx {};
  if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
  info.isFolder = S_ISDIR(sx.stx_mode);
  info.size = sx.stx_size;
  auto ms = [](const struct statx_timestamp& t) {
    return static_cast<std::int64_t>(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
  };
  info.writeTime = ms(sx.stx_mtime);
  info.accessTime = ms(sx.stx_atime);
  info.creationTime = (sx.stx_mask & STATX_BTIME) ? ms(sx.stx_btime) : ms(sx.stx_ctime);
  return true;
}

bool MatchesMask(const std::string& name, const std::string& mask) {
  if (MatchHere(name.c_str(), mask.c_str())) return true;
  // "*.*" is every name, and "name.*" also matches "name", as on Windows.
  if (mask.size() >= 2 && mask.compare(mask.size() - 2, 2, ".*") == 0 &&
      name.find('.') == std::string::npos)
    return MatchHere(name.c_str(), mask.substr(0, mask.size() - 2).c_str());
  return false;
}

bool ListFolder(const std::string& folder, const std::string& mask,
                std::vector<DiskDirEntry>& entries) {
  std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.empty() ? "." : folder.c_str()));
  if (!dir) return false;
  std::vector<DiskDirEntry> found;
  while (const dirent* entry = ::readdir(dir.get())) {
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (!MatchesMask(name, mask)) continue;
    bool isFolder = entry->d_type == DT_DIR;
    bool isLink = entry->d_type == DT_LNK;
    if (entry->d_type == DT_UNKNOWN || isLink) {
      std::string full = folder.empty() ? name : folder + (IsPathSeparator(folder.back()) ? "" : "/") + name;
      struct stat st {};
      if (entry->d_type == DT_UNKNOWN && ::lstat(full.c_str(), &st) == 0) isLink = S_ISLNK(st.st_mode);
      isFolder = ::stat(full.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
    }
    found.push_back({std::move(name), isFolder, isLink});
  }
  std::sort(found.begin(), found.end(),
            [](const DiskDirEntry& a, const DiskDirEntry& b) { return a.name < b.name; });
  entries.insert(entries.end(), std::make_move_iterator(found.begin()),
                 std::make_move_iterator(found.end()));
  return true;
}


namespace {

// A new file beside `path` ("<path>.<six hex digits>"), created exclusively; its name in `name`.
DiskFile CreateBeside(const std::string& path, std::string& name) {
  // A handful of names is plenty: another writer would have to guess the same random digits.
  for (int attempt = 0; attempt < 16; ++attempt) {
    unsigned random = 0;
    if (::getentropy(&random, sizeof random) != 0) random = static_cast<unsigned>(::clock());
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, ".%06x", random & 0xffffffu);
    name = path + suffix;
    DiskFile file = DiskFile::Open(name, DiskOpen::CreateNew);
    if (file.valid() || errno != EEXIST) return file;
  }
  return DiskFile();
}

// No flush to the disk: a killed run or a full disk leaves the target whole or absent through
// the rename alone, and waiting for hundreds of megabytes to reach the disk made a setup run
// three times slower than unpacking the same files with tar.
bool CopyWholeFile(DiskFile& source, DiskFile& target) {
  const std::int64_t size = source.Size();
  if (size < 0) return false;
  const auto count = static_cast<std::uint64_t>(size);
  return CopyDiskData(source, target, count) == count;
}

}  // namespace

bool CopyDiskFile(const std::string& from, const std::string& to, CopyTarget how) {
  DiskFile source = DiskFile::Open(from, DiskOpen::OpenExisting);
  if (!source.valid()) return false;
  std::string written = to;
  DiskFile target = how == CopyTarget::New ? DiskFile::Open(to, DiskOpen::CreateNew)
                                           : CreateBeside(to, written);
  if (!target.valid()) return false;
  bool ok = CopyWholeFile(source, target);
  target.Close();
  if (ok && IsExecutable(from)) ok = SetExecutable(written);
  if (ok && how == CopyTarget::Replace) ok = ReplaceDiskFile(written, to);
  if (!ok) ::unlink(written.c_str());
  return ok;
}

bool ReplaceDiskFile(const std::string& from, const std::string& to) {
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return false;
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool IsValidFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." &&
         name.find_first_of(std::string("/\0", 2)) == std::string::npos;
}

bool DeleteDiskFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool MoveDiskEntry(const std::string& from, const std::string& to) {
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno != EINVAL && errno != ENOSYS) return false;
  // The file system cannot refuse replacing by itself: look first.
  struct stat st {};
  if (::lstat(to.c_str(), &st) == 0) return false;
  return ::rename(from.c_str(), to.c_str()) == 0;
}

bool CreateOneFolder(const std::string& path) {
  if (::mkdir(path.c_str(), 0777) == 0) return true;
  struct stat st {};
  return errno == EEXIST && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool RemoveEmptyFolder(const std::string& path) { return ::rmdir(path.c_str()) == 0; }

bool IsExecutable(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
         (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) != 0;
}

bool SetExecutable(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
  // Each read bit (0444) shifted onto its execute bit (0111).
  const mode_t mode = st.st_mode & 07777;
  const mode_t wanted = mode | ((mode & (S_IRUSR | S_IRGRP | S_IROTH)) >> 2);
  return wanted == mode || ::chmod(path.c_str(), wanted) == 0;
}

bool SetDiskTimes(const std::string& path, const std::int64_t* writeTime,
                  const std::int64_t* accessTime) {
  struct timespec times[2];
  times[0].tv_sec = 0;
  times[0].tv_nsec = UTIME_OMIT;
  times[1] = times[0];
  if (accessTime) times[0] = FromMs(*accessTime);
  if (writeTime) times[1] = FromMs(*writeTime);
  return ::utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

LocalTimeParts SplitLocalTime(std::int64_t epochMs) {
  struct timespec ts = FromMs(epochMs);
  struct tm local {};
  LocalTimeParts parts;
  if (!::localtime_r(&ts.tv_sec, &local)) return parts;
  parts.year = local.tm_year + 1900;
  parts.month = local.tm_mon + 1;
  parts.day = local.tm_mday;
  parts.hour = local.tm_hour;
  parts.minute = local.tm_min;
  parts.second = local.tm_sec;
  parts.millisecond = static_cast<int>(ts.tv_nsec / 1000000);
  return parts;
}

bool JoinLocalTime(const LocalTimeParts& parts, std::int64_t& epochMs) {
  struct tm local {};
  local.tm_year = parts.year - 1900;
  local.tm_mon = parts.month - 1;
  local.tm_mday = parts.day;
  local.tm_hour = parts.hour;
  local.tm_min = parts.minute;
  local.tm_sec = parts.second;
  local.tm_isdst = -1;
  errno = 0;
  time_t seconds = ::mktime(&local);
  if (seconds == static_cast<time_t>(-1) && errno != 0) return false;
  epochMs = static_cast<std::int64_t>(seconds) * 1000 + parts.millisecond;
  return true;
}

}  // namespace plat
