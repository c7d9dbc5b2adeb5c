#include "plat/filestamp.h"

#include <fcntl.h>
#include <sys/stat.h>

namespace plat {

namespace {

std::int64_t Nanoseconds(const struct statx_timestamp& time) {
  return time.tv_sec * 1'000'000'000LL + time.tv_nsec;
}

}  // namespace

std::optional<FileStamp> StampOfFile(const std::string& path) {
  struct statx info {};
  // Asking for the change time is what makes the next write give the file a new one.
  constexpr unsigned kWanted = STATX_INO | STATX_SIZE | STATX_MTIME | STATX_CTIME;
  if (statx(AT_FDCWD, path.c_str(), 0, kWanted, &info) != 0) return std::nullopt;
  if ((info.stx_mask & kWanted) != kWanted) return std::nullopt;
  FileStamp stamp;
  stamp.device = (static_cast<std::uint64_t>(info.stx_dev_major) << 32) | info.stx_dev_minor;
  stamp.inode = info.stx_ino;
  stamp.size = info.stx_size;
  stamp.modifiedNs = Nanoseconds(info.stx_mtime);
  stamp.changedNs = Nanoseconds(info.stx_ctime);
  return stamp;
}

}  // namespace plat
