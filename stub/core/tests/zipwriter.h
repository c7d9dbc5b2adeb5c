// Builds ZIP archives byte by byte for tests, including the malformed and hostile ones that a
// real archiver refuses to write.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testfiles.h"

namespace stubtest {

struct ZipEntry {
  ZipEntry(std::string entryName, std::string entryData, bool deflated = false,
           std::optional<std::uint32_t> mode = {}, std::optional<std::uint32_t> wrongCrc = {});

  // Declares an uncompressed size other than the data's (a lie) in both headers; the CRC stays
  // that of the data.
  ZipEntry& DeclaringSize(std::uint32_t size);
  // Points this central record at the local record of the earlier entry `index`, with its sizes
  // and CRC; this entry gets no local record of its own (overlapping entries).
  ZipEntry& SharingLocalRecordOf(std::size_t index);
  // Declares this stored entry's data to run on over the next entry's local record, with sizes
  // and CRC that cover it (an entry quoting the next one).
  ZipEntry& RunningOverNext();
  // Makes this entry's local header claim an extra field that runs over its own data and the
  // next entry's local header, so that its data is the next entry's; the central record takes
  // the next entry's method, sizes and CRC. Only the local header tells.
  ZipEntry& ReadingNextEntrysData();
  // Well-formed variants that archivers write: the sizes and CRC in a data descriptor after the
  // data (zeros in the local header), and the central record's sizes and offset in a ZIP64
  // extra field.
  ZipEntry& WithDataDescriptor();
  ZipEntry& WithZip64Extra();

  std::string name;
  std::string data;
  bool deflate = false;
  std::optional<std::uint32_t> unixMode;  // e.g. 0100644, 0120777 for a link
  std::optional<std::uint32_t> crc;       // a wrong CRC on purpose
  std::optional<std::uint32_t> declaredSize;
  std::optional<std::size_t> sharesLocalRecordOf;
  bool runsOverNext = false;
  bool readsNextEntrysData = false;
  bool dataDescriptor = false;
  bool zip64Extra = false;
};

// The archive's bytes. Stored offsets count from the archive's first byte plus `offsetBias`
// (the size of whatever the archive will be appended to, to make them count from the file's
// start).
std::string BuildZip(const std::vector<ZipEntry>& entries, std::uint64_t offsetBias = 0);

using plat::testing::ReadFile;
using plat::testing::WriteFile;

}  // namespace stubtest
