/*
 * Locates a ZIP archive at the end of a file by scanning its last kEndRecordSearchSpan bytes
 * backwards for the end-of-central-directory signature. Each candidate is parsed into an EndRecord
 * and checked by SpanFor, which rejects multi-disk, ZIP64 and inconsistent records and, for a
 * non-empty archive, confirms a central directory header where the directory should start. The
 * candidate nearest the end that passes wins. All reads go through the caller's ReadAt: one for
 * the tail, then one per candidate that needs its directory checked.
 */
#include "stub/core/archivelocator.h"

#include <algorithm>
#include <vector>

#include "stub/core/zipformat.h"

namespace stubframework::zip {

namespace {

constexpr std::uint32_t kEndRecordSignature = 0x06054b50;
constexpr std::size_t kEndRecordSize = 22;

struct EndRecord {
  std::uint16_t disk = 0;
  std::uint16_t directoryDisk = 0;
  std::uint16_t entriesOnDisk = 0;
  std::uint16_t entries = 0;
  std::uint32_t directorySize = 0;
  std::uint32_t directoryOffset = 0;
  std::uint16_t commentLength = 0;
};

// Little-endian fields at fixed offsets after the 4-byte signature, as the ZIP end record lays
// them out.
EndRecord ParseEndRecord(const unsigned char* p) {
  EndRecord r;
  r.disk = Le16(p + 4);
  r.directoryDisk = Le16(p + 6);
  r.entriesOnDisk = Le16(p + 8);
  r.entries = Le16(p + 10);
  r.directorySize = Le32(p + 12);
  r.directoryOffset = Le32(p + 16);
  r.commentLength = Le16(p + 20);
  return r;
}

// These all-ones values mean the real values are kept in ZIP64 records, which are not read here.
bool UsesZip64(const EndRecord& r) {
  return r.entries == 0xFFFF || r.entriesOnDisk == 0xFFFF || r.directorySize == 0xFFFFFFFF ||
         r.directoryOffset == 0xFFFFFFFF;
}

std::optional<ArchiveSpan> SpanFor(const EndRecord& r, std::uint64_t recordPos,
                                   std::uint64_t fileSize, const ReadAt& read) {
  if (r.disk != 0 || r.directoryDisk != 0 || r.entriesOnDisk != r.entries) return std::nullopt;
  if (UsesZip64(r) || r.directorySize > recordPos) return std::nullopt;
  // The directory is taken to end where the record begins, so its start follows from its size
  // alone.
  const std::uint64_t directoryStart = recordPos - r.directorySize;
  if (r.directoryOffset > directoryStart) return std::nullopt;
  // An empty archive has no directory header to confirm.
  if (r.entries > 0) {
    unsigned char signature[4];
    if (!read(directoryStart, signature, sizeof signature)) return std::nullopt;
    if (Le32(signature) != kCentralHeaderSignature) return std::nullopt;
  }
  ArchiveSpan span;
  // With the directory at byte 1000 and a stored offset of 400, base is 600; offsets that count
  // from the file's start give base 0.
  span.base = directoryStart - r.directoryOffset;
  // Capped at the file size because the comment length may claim more bytes than the file has.
  span.end = std::min(fileSize, recordPos + kEndRecordSize + r.commentLength);
  span.directoryOffset = r.directoryOffset;
  span.directorySize = r.directorySize;
  span.entries = r.entries;
  return span;
}

}  // namespace

std::optional<ArchiveSpan> LocateArchive(std::uint64_t fileSize, const ReadAt& read) {
  if (fileSize < kEndRecordSize) return std::nullopt;
  const std::uint64_t tailSize = std::min(fileSize, kEndRecordSearchSpan);
  const std::uint64_t tailStart = fileSize - tailSize;
  std::vector<unsigned char> tail(static_cast<std::size_t>(tailSize));
  if (!read(tailStart, tail.data(), tail.size())) return std::nullopt;

  // Starts at the last position where a whole 22-byte record fits, then post-decrements down to 0;
  // a 100-byte tail tries 78 down to 0.
  for (std::size_t pos = tail.size() - kEndRecordSize + 1; pos-- > 0;) {
    if (Le32(tail.data() + pos) != kEndRecordSignature) continue;
    const EndRecord record = ParseEndRecord(tail.data() + pos);
    if (auto span = SpanFor(record, tailStart + pos, fileSize, read)) return span;
  }
  return std::nullopt;
}

}  // namespace stubframework::zip
