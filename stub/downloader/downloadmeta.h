// The block-hash meta published beside a package: the file size as a little-endian signed 64-bit
// number, then one SHA-1 digest per 1 MiB block in file order (the last block may be short).
#pragma once

#include <cstdint>
#include <vector>

#include "stub/downloader/buffer.h"
#include "stub/downloader/task.h"

namespace downloader {

inline constexpr std::int64_t kBlockSize = 1 << 20;
inline constexpr std::uint64_t kMaxBlocks = 0x4000000;

struct DownloadMeta {
  std::int64_t size = 0;
  std::vector<Digest> digests;
};

// Number of blocks of a file of `size` bytes.
constexpr std::uint64_t BlockCount(std::int64_t size) {
  return (static_cast<std::uint64_t>(size) + 0xFFFFF) >> 20;
}

// Accepts the buffer only when it is a well-formed meta whose digest count fits its size.
bool CreateDownloadMetaSimple(DownloadMeta& meta, const Buffer& buffer);

// The meta's bytes, as the maker publishes them.
std::vector<std::uint8_t> SerializeDownloadMeta(const DownloadMeta& meta);

}  // namespace downloader
