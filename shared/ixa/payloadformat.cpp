/*
 * Reads and builds the payload blob. The reader walks the directory entry by entry, checking each
 * name's end, each entry's length and each data range against the blob's bounds. It records only
 * the first problem and continues where it can. The builder checks names and total size, then
 * writes the header, every entry and all data in the order given.
 */
#include "shared/ixa/payloadformat.h"

#include <cstring>
#include <limits>

namespace ixa {

namespace {

// Little-endian: the byte at p[0] is the lowest.
std::uint32_t ReadU32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void AppendU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

constexpr std::size_t kEntryNumbers = 12;  // offset, size, flags

}  // namespace

PayloadDirectory ReadPayloadDirectory(const std::uint8_t* blob, std::size_t blobSize) {
  PayloadDirectory result;
  if (!blob || blobSize < kPayloadHeaderSize) {
    result.problem = "the blob is shorter than its directory size field";
    return result;
  }
  const std::uint64_t declared = ReadU32(blob);
  // Offsets count from the directory's start, so they are checked against the bytes after the
  // header.
  const std::uint64_t available = blobSize - kPayloadHeaderSize;
  if (declared > available) {
    // Whatever lies there is no directory: take nothing from it.
    result.problem = "the directory size " + std::to_string(declared) + " runs past the end of the blob";
    return result;
  }
  const std::uint64_t dirSize = declared;
  const std::uint8_t* dir = blob + kPayloadHeaderSize;
  std::uint64_t at = 0;
  while (at < dirSize) {
    // The search is bounded by the directory, so an unterminated name never reads past it.
    const void* nul = std::memchr(dir + at, '\0', dirSize - at);
    if (!nul) {
      if (result.problem.empty()) result.problem = "a directory entry's name has no end";
      break;
    }
    const std::uint64_t nameEnd = static_cast<const std::uint8_t*>(nul) - dir;
    // For dirSize 20 and name "ab" at 0, nameEnd is 2 and 17 bytes remain, enough for the 12; the
    // next entry starts at 15.
    if (dirSize - (nameEnd + 1) < kEntryNumbers) {
      if (result.problem.empty()) result.problem = "the last directory entry is cut short";
      break;
    }
    PayloadEntry entry;
    entry.name.assign(reinterpret_cast<const char*>(dir + at), nameEnd - at);
    const std::uint8_t* numbers = dir + nameEnd + 1;
    entry.offset = ReadU32(numbers);
    entry.size = ReadU32(numbers + 4);
    entry.flags = ReadU32(numbers + 8);
    at = nameEnd + 1 + kEntryNumbers;
    // Summed in 64 bits so a large offset plus size cannot wrap below the limit.
    if (static_cast<std::uint64_t>(entry.offset) + entry.size > available) {
      if (result.problem.empty())
        result.problem = "the data of \"" + entry.name + "\" runs past the end of the blob";
      // The entry is dropped, but reading goes on with the next one.
      continue;
    }
    result.entries.push_back(std::move(entry));
  }
  return result;
}

std::vector<std::uint8_t> BuildPayload(const std::vector<PayloadSource>& files, std::string& problem) {
  problem.clear();
  constexpr std::uint64_t kLimit = std::numeric_limits<std::uint32_t>::max();
  std::uint64_t dirSize = 0;
  for (const auto& file : files) {
    if (file.name.find('\0') != std::string::npos) {
      problem = "a name holds a NUL character";
      return {};
    }
    // Each entry takes its name, a NUL and three u32 values: a 3-character name gives 16 bytes.
    dirSize += file.name.size() + 1 + kEntryNumbers;
  }
  std::uint64_t dataSize = 0;
  for (const auto& file : files) dataSize += file.bytes.size();
  // Every offset and the directory size must fit in a u32.
  if (dirSize + dataSize > kLimit) {
    problem = "the payload is larger than 4 GiB";
    return {};
  }
  std::vector<std::uint8_t> blob;
  blob.reserve(kPayloadHeaderSize + dirSize + dataSize);
  AppendU32(blob, static_cast<std::uint32_t>(dirSize));
  // Data offsets count from the directory's start, so the first file's data begins at dirSize.
  std::uint64_t offset = dirSize;
  for (const auto& file : files) {
    blob.insert(blob.end(), file.name.begin(), file.name.end());
    blob.push_back(0);
    AppendU32(blob, static_cast<std::uint32_t>(offset));
    AppendU32(blob, static_cast<std::uint32_t>(file.bytes.size()));
    // Flags are always written as zero.
    AppendU32(blob, 0);
    offset += file.bytes.size();
  }
  for (const auto& file : files) blob.insert(blob.end(), file.bytes.begin(), file.bytes.end());
  return blob;
}

}  // namespace ixa
