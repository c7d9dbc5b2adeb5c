// A file's stamp: what the system changes whenever the file's content may have changed. Two
// equal stamps taken at two moments mean the content was not written in between. Where the file
// system keeps fine-grained change times (ext4, xfs, btrfs, tmpfs on current kernels), a write
// that follows a look at the stamp gets a change time of its own however soon it comes; on
// others two writes within one clock tick may share it. Any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace plat {

struct FileStamp {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;
  std::int64_t changedNs = 0;

  bool operator==(const FileStamp&) const = default;
};

// The stamp of the file `path` names (symbolic links followed); nullopt when it names nothing.
std::optional<FileStamp> StampOfFile(const std::string& path);

}  // namespace plat
