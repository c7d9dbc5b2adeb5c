// The payload blob: a u32 directory size D, D bytes of directory entries (NUL-terminated name,
// then u32 offset from the start of the directory, u32 size, u32 flags), then the file data.
// All integers little-endian. Shared by the packer that writes it and the reader.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace ixa {

inline constexpr std::size_t kPayloadHeaderSize = 4;
inline constexpr char kPayloadSeparator = '\\';

struct PayloadEntry {
  std::string name;
  std::uint32_t offset = 0;  // from the start of the directory
  std::uint32_t size = 0;
  std::uint32_t flags = 0;
};

struct PayloadDirectory {
  std::vector<PayloadEntry> entries;  // only entries whose bytes lie inside the blob
  std::string problem;                // empty for a sound blob, else what was wrong first
  bool sound() const { return problem.empty(); }
};

// Reads the directory without ever touching a byte past `blobSize`. A directory size past the end
// gives no entries; a damaged directory ends the list where it breaks; an entry whose data runs
// past the end is left out.
PayloadDirectory ReadPayloadDirectory(const std::uint8_t* blob, std::size_t blobSize);

struct PayloadSource {
  std::string name;  // with backslashes
  std::vector<std::uint8_t> bytes;
};

// The blob for these files, in this order. Empty with `problem` set when they do not fit the
// format (a name with a NUL, more than 4 GiB).
std::vector<std::uint8_t> BuildPayload(const std::vector<PayloadSource>& files, std::string& problem);

}  // namespace ixa
