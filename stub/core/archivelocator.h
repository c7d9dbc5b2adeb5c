// Finding a ZIP archive inside a file: at its end, possibly after other content (an executable)
// and followed by a short trailer (a signature block).
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>

namespace stubframework::zip {

// The end record must lie within this many bytes of the end of the file: the record itself
// (22 bytes) plus the longest comment (65,535 bytes).
inline constexpr std::uint64_t kEndRecordSearchSpan = 65557;

// The archive's bytes within the file. `base` is where the archive's own offsets count from:
// 0 when they count from the start of the file, the archive's first byte when it was appended
// to something else without adjusting them.
struct ArchiveSpan {
  std::uint64_t base = 0;
  std::uint64_t end = 0;  // one past the end record and its comment
  // The central directory as the end record describes it; the offset counts from `base`, and
  // the directory ends where the end record begins.
  std::uint64_t directoryOffset = 0;
  std::uint64_t directorySize = 0;
  std::uint16_t entries = 0;
};

// Reads `length` bytes at `offset` into `buffer`; false when fewer bytes could be read.
using ReadAt = std::function<bool(std::uint64_t offset, void* buffer, std::size_t length)>;

// Looks for the last end-of-central-directory record that describes a consistent single-disk
// archive without ZIP64 extensions. The central directory is taken to end where the end record
// begins, which fixes the base whatever the stored offset counts from.
std::optional<ArchiveSpan> LocateArchive(std::uint64_t fileSize, const ReadAt& read);

}  // namespace stubframework::zip
