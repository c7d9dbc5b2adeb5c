/*
 * Reads the central directory's records through a ReadAt callback, checks that no two entries'
 * local records overlap, and finds where each entry's data begins. ReadCentralDirectory walks the
 * records in turn, each giving the offset of the next. Where a 32-bit size or offset holds
 * 0xFFFFFFFF, the value comes from a ZIP64 extra field. AssignRooms then sorts those records by
 * local offset and bounds each by its successor or the directory, and LocalDataOffset reads an
 * entry's local header to skip its name and extra field.
 */
#include "stub/core/centraldirectory.h"

#include <algorithm>
#include <array>
#include <limits>
#include <numeric>

#include "stub/core/zipformat.h"

namespace stubframework::zip {

namespace {

constexpr std::size_t kCentralHeaderSize = 46;
constexpr std::size_t kLocalHeaderSize = 30;
constexpr std::uint16_t kZip64ExtraId = 0x0001;
constexpr std::uint32_t kDeferredToZip64 = 0xFFFFFFFF;

// Clamps the sum at the largest uint64 instead of wrapping, so a huge declared size cannot wrap
// round to a small end that would pass the room check in AssignRooms.
std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
  return b > std::numeric_limits<std::uint64_t>::max() - a
             ? std::numeric_limits<std::uint64_t>::max()
             : a + b;
}

// Fills the fields that the record left at 0xFFFFFFFF from the ZIP64 extra field, which holds
// them in this order and only those. False when the field is missing or too short.
bool ApplyZip64Extra(const std::vector<unsigned char>& extra, bool deferSize,
                     bool deferCompressed, bool deferOffset, CentralRecord& record) {
  std::size_t pos = 0;
  // Walks the extra field's blocks of id, length and data; a block whose length runs past the
  // field makes the whole field invalid.
  while (pos + 4 <= extra.size()) {  // each round moves on by at least 4 bytes
    const std::uint16_t id = Le16(extra.data() + pos);
    const std::size_t length = Le16(extra.data() + pos + 2);
    const std::size_t start = pos + 4;
    if (start + length > extra.size()) return false;
    if (id == kZip64ExtraId) {
      std::size_t field = start;
      // Reads the next 8 bytes only for a deferred field, so with only the offset deferred the
      // block's first 8 bytes are the offset; a block too short for the deferred fields fails.
      const auto take = [&](bool deferred, std::uint64_t& into) {
        if (!deferred) return true;
        if (field + 8 > start + length) return false;
        into = Le64(extra.data() + field);
        field += 8;
        return true;
      };
      return take(deferSize, record.size) && take(deferCompressed, record.compressedSize) &&
             take(deferOffset, record.localOffset);
    }
    pos = start + length;
  }
  return false;
}

// Reads the record at `offset` (absolute), which must end by `directoryEnd`; gives the offset
// of the next record.
std::optional<std::uint64_t> ReadRecord(std::uint64_t offset, std::uint64_t directoryEnd,
                                        const ReadAt& read, CentralRecord& record) {
  std::array<unsigned char, kCentralHeaderSize> header;
  if (offset + header.size() > directoryEnd || !read(offset, header.data(), header.size()) ||
      Le32(header.data()) != kCentralHeaderSignature) {
    return std::nullopt;
  }
  const std::uint64_t nameLength = Le16(header.data() + 28);
  const std::uint64_t extraLength = Le16(header.data() + 30);
  const std::uint64_t commentLength = Le16(header.data() + 32);
  // Example: a record at 1000 with a 10-byte name and no extra field or comment gives next = 1000
  // + 46 + 10 = 1056.
  const std::uint64_t next = offset + header.size() + nameLength + extraLength + commentLength;
  if (next > directoryEnd) return std::nullopt;

  record.flags = Le16(header.data() + 8);
  record.method = Le16(header.data() + 10);
  record.crc = Le32(header.data() + 16);
  const std::uint32_t compressed = Le32(header.data() + 20);
  const std::uint32_t size = Le32(header.data() + 24);
  const std::uint32_t localOffset = Le32(header.data() + 42);
  record.compressedSize = compressed;
  record.size = size;
  record.localOffset = localOffset;

  const bool deferSize = size == kDeferredToZip64;
  const bool deferCompressed = compressed == kDeferredToZip64;
  const bool deferOffset = localOffset == kDeferredToZip64;
  if (deferSize || deferCompressed || deferOffset) {
    std::vector<unsigned char> extra(static_cast<std::size_t>(extraLength));
    if (!read(offset + header.size() + nameLength, extra.data(), extra.size()) ||
        !ApplyZip64Extra(extra, deferSize, deferCompressed, deferOffset, record)) {
      return std::nullopt;
    }
  }
  return next;
}

}  // namespace

std::optional<std::vector<CentralRecord>> ReadCentralDirectory(const ArchiveSpan& span,
                                                               const ReadAt& read) {
  const std::uint64_t start = span.base + span.directoryOffset;
  const std::uint64_t end = start + span.directorySize;
  std::vector<CentralRecord> records(span.entries);
  std::uint64_t offset = start;
  for (auto& record : records) {  // at most 65,535 records, each inside the directory
    const auto next = ReadRecord(offset, end, read, record);
    if (!next) return std::nullopt;
    offset = *next;
  }
  return records;
}

std::optional<std::size_t> AssignRooms(std::vector<CentralRecord>& records,
                                       const ArchiveSpan& span) {
  // Sorting indices keeps the records in directory order, so a returned index still names the
  // caller's record; stable_sort leaves equal offsets in directory order, and such pairs then fail
  // the room check.
  std::vector<std::size_t> order(records.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return records[a].localOffset < records[b].localOffset;
  });
  for (std::size_t k = 0; k < order.size(); ++k) {
    CentralRecord& record = records[order[k]];
    const bool last = k + 1 == order.size();
    // roomEnd and localOffset both count from the archive base, so the last entry is bounded by
    // directoryOffset without span.base.
    record.roomEnd = last ? span.directoryOffset : records[order[k + 1]].localOffset;
    // The local record is at least its fixed header and its data; a name and an extra field
    // can only make it longer.
    const std::uint64_t leastEnd =
        SaturatingAdd(record.localOffset, SaturatingAdd(kLocalHeaderSize, record.compressedSize));
    // Example: entries at 0 and 100, the first holding 80 compressed bytes, give leastEnd 110 >
    // 100, and the larger index of the two neighbours is returned; for the last entry its own
    // index.
    if (leastEnd > record.roomEnd) return last ? order[k] : std::max(order[k], order[k + 1]);
  }
  return std::nullopt;
}

std::optional<std::uint64_t> LocalDataOffset(const CentralRecord& record, std::uint64_t base,
                                             const ReadAt& read) {
  std::array<unsigned char, kLocalHeaderSize> header;
  if (!read(base + record.localOffset, header.data(), header.size()) ||
      Le32(header.data()) != kLocalHeaderSignature) {
    return std::nullopt;
  }
  // Name length is at header byte 26 and extra length at 28; the result counts from the archive
  // base, though the header is read at base + localOffset. Example: localOffset 500, name 12,
  // extra 4 gives 500 + 30 + 12 + 4 = 546.
  return record.localOffset + header.size() + Le16(header.data() + 26) + Le16(header.data() + 28);
}

}  // namespace stubframework::zip
