/*
 * Converts between a DownloadMeta and its published bytes. Reading accepts a buffer only when its
 * length matches exactly the digest count implied by its stated size; writing produces that same
 * layout.
 */
#include "stub/downloader/downloadmeta.h"

#include <cstring>

namespace downloader {

bool CreateDownloadMetaSimple(DownloadMeta& meta, const Buffer& buffer) {
  if (buffer.size() < 8) return false;
  std::uint64_t raw = 0;
  // Walking i from 7 down to 0 builds the size from its little-endian bytes.
  for (int i = 7; i >= 0; --i) raw = (raw << 8) | buffer.data()[i];
  const auto size = static_cast<std::int64_t>(raw);
  // A size with the top bit set reads as negative and is refused.
  if (size < 0) return false;
  const std::uint64_t blocks = BlockCount(size);
  // The block cap bounds the vector's size. For example, size 2,500,000 gives 3 blocks, so the
  // buffer must be 8 + 60 = 68 bytes; size 0 needs exactly 8.
  if (blocks >= kMaxBlocks) return false;
  if (buffer.size() != 8 + 20 * blocks) return false;
  meta.size = size;
  meta.digests.resize(blocks);
  for (std::uint64_t i = 0; i < blocks; ++i)
    std::memcpy(meta.digests[i].data(), buffer.data() + 8 + 20 * i, 20);
  return true;
}

std::vector<std::uint8_t> SerializeDownloadMeta(const DownloadMeta& meta) {
  std::vector<std::uint8_t> bytes(8 + 20 * meta.digests.size());
  const auto raw = static_cast<std::uint64_t>(meta.size);
  // The low byte is written first, which mirrors the reader.
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(raw >> (8 * i));
  for (std::size_t i = 0; i < meta.digests.size(); ++i)
    std::memcpy(bytes.data() + 8 + 20 * i, meta.digests[i].data(), 20);
  return bytes;
}

}  // namespace downloader
