// The central directory's records as the unpacking needs them beside the ZIP reader: sizes,
// CRC and where each entry's local record lies, so that entries can be read in one piece and
// no two entries can share data (the "zip bomb" by overlapping entries).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "stub/core/archivelocator.h"

namespace stubframework::zip {

inline constexpr std::uint16_t kMethodStored = 0;
inline constexpr std::uint16_t kMethodDeflated = 8;
inline constexpr std::uint16_t kFlagEncrypted = 0x0001;

struct CentralRecord {
  std::uint16_t flags = 0;
  std::uint16_t method = 0;
  std::uint32_t crc = 0;
  std::uint64_t compressedSize = 0;
  std::uint64_t size = 0;         // uncompressed, as declared
  std::uint64_t localOffset = 0;  // of the local header, from the archive base
  // Where the next local record or the central directory begins: the entry's local header,
  // name, extra field and data must all end by here (set by AssignRooms).
  std::uint64_t roomEnd = 0;
};

// The span's central directory records, in directory order, with the sizes and offset of a
// ZIP64 extra field where the record defers to one. nullopt when a record is missing, damaged
// or runs past the directory.
std::optional<std::vector<CentralRecord>> ReadCentralDirectory(const ArchiveSpan& span,
                                                               const ReadAt& read);

// Sets every record's room. Returns the index of a record whose local record (at least its
// header and its compressed data) overlaps another entry's or the central directory, or
// nullopt when every entry has data of its own.
std::optional<std::size_t> AssignRooms(std::vector<CentralRecord>& records,
                                       const ArchiveSpan& span);

// Where the entry's data begins (from the archive base), after its local header, name and
// extra field; nullopt when the local header is missing.
std::optional<std::uint64_t> LocalDataOffset(const CentralRecord& record, std::uint64_t base,
                                             const ReadAt& read);

}  // namespace stubframework::zip
