/*
 * Writes ZIP archives byte by byte. BuildZip appends each entry's local record (header, name,
 * stored or raw-deflated data, optional data descriptor) to one string. RunOverNextRecords and
 * ReadNextEntrysData then rewrite headers and records for the hostile variants. Next comes one
 * central record per entry, pointing at its own LocalRecord or at a shared one, and finally the
 * end record. LocalRecord carries what each central record must repeat, so changes made after a
 * local record is written still reach the central directory. All fields are little-endian, and
 * values are cut to their 16- or 32-bit field widths.
 */
#include "zipwriter.h"

#include <zlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <utility>

namespace stubtest {

namespace {

// Low byte first: Put16(out, 0x1234) appends 0x34 then 0x12; any bits above 16 are dropped.
void Put16(std::string& out, std::uint32_t v) {
  out += static_cast<char>(v & 0xFF);
  out += static_cast<char>((v >> 8) & 0xFF);
}

void Put32(std::string& out, std::uint32_t v) {
  Put16(out, v & 0xFFFF);
  Put16(out, v >> 16);
}

// Overwrites the four bytes at `at` in place, so the string's length does not change.
void Patch32(std::string& out, std::size_t at, std::uint32_t v) {
  std::string bytes;
  Put32(bytes, v);
  out.replace(at, 4, bytes);
}

std::uint32_t Crc(const std::string& data) {
  return crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size()));
}

// Window bits of -15 make zlib write raw deflate without a zlib header or checksum, as ZIP method
// 8 stores it. The output is sized by deflateBound so that one Z_FINISH call suffices, then
// trimmed to total_out.
std::string RawDeflate(const std::string& data) {
  z_stream zs{};
  if (deflateInit2(&zs, 9, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) {
    throw std::runtime_error("deflateInit2");
  }
  std::string out(deflateBound(&zs, data.size()), '\0');
  zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  zs.avail_in = static_cast<uInt>(data.size());
  zs.next_out = reinterpret_cast<Bytef*>(out.data());
  zs.avail_out = static_cast<uInt>(out.size());
  deflate(&zs, Z_FINISH);
  out.resize(zs.total_out);
  deflateEnd(&zs);
  return out;
}

// What a central record repeats of its local record.
struct LocalRecord {
  std::uint32_t offset = 0;  // of the local header, from the archive's first byte
  std::uint32_t flags = 0;
  std::uint32_t method = 0;
  std::uint32_t crc = 0;
  std::uint32_t compressedSize = 0;
  std::uint32_t size = 0;
};

constexpr std::size_t kLocalCrcField = 14;  // then the compressed and the uncompressed size
constexpr std::uint32_t kFlagDataDescriptor = 0x0008;
// A central field of all ones tells the reader to take the value from the ZIP64 extra field.
constexpr std::uint32_t kInZip64Extra = 0xFFFFFFFF;

LocalRecord AppendLocalRecord(std::string& local, const ZipEntry& e) {
  const std::string stored = e.deflate ? RawDeflate(e.data) : e.data;
  LocalRecord r;
  r.offset = static_cast<std::uint32_t>(local.size());
  r.method = e.deflate ? 8 : 0;
  // A supplied CRC wins; otherwise the CRC is that of the uncompressed data.
  r.crc = e.crc.value_or(Crc(e.data));
  r.compressedSize = static_cast<std::uint32_t>(stored.size());
  // declaredSize replaces only the uncompressed size; the compressed size stays the true one.
  r.size = e.declaredSize.value_or(static_cast<std::uint32_t>(e.data.size()));
  r.flags = e.dataDescriptor ? kFlagDataDescriptor : 0;
  // With a data descriptor, the header's CRC and sizes are written as zero and the real values
  // follow the data.
  const bool inHeader = !e.dataDescriptor;

  // 30 fixed bytes and no extra field, so an entry's data starts at offset + 30 + name length.
  Put32(local, 0x04034b50);
  Put16(local, 20);
  Put16(local, r.flags);
  Put16(local, r.method);
  Put16(local, 0);       // time
  Put16(local, 0x4A21);  // date
  Put32(local, inHeader ? r.crc : 0);
  Put32(local, inHeader ? r.compressedSize : 0);
  Put32(local, inHeader ? r.size : 0);
  Put16(local, static_cast<std::uint32_t>(e.name.size()));
  Put16(local, 0);
  local += e.name;
  local += stored;
  if (e.dataDescriptor) {
    Put32(local, 0x08074b50);
    Put32(local, r.crc);
    Put32(local, r.compressedSize);
    Put32(local, r.size);
  }
  return r;
}

// Makes `records[i]` cover its own data and the local record that follows it. Runs from the
// last entry back, so that a header patched here is already final when an earlier entry's CRC
// takes it in.
void RunOverNextRecords(const std::vector<ZipEntry>& entries, std::vector<LocalRecord>& records,
                        std::string& local) {
  // i-- > 0 counts down from size - 1 to 0 without unsigned wrap.
  for (std::size_t i = records.size(); i-- > 0;) {
    if (!entries[i].runsOverNext || i + 1 >= records.size()) continue;
    LocalRecord& r = records[i];
    // Example from the tests: a.bin holds 100 bytes, so the next record starts at 135; dataStart =
    // 0 + 30 + 5 = 35 and dataEnd = 135 + 35 + 100 = 270, giving a size of 235.
    const std::size_t dataStart = r.offset + 30 + entries[i].name.size();
    const LocalRecord& next = records[i + 1];
    const std::size_t dataEnd =
        next.offset + 30 + entries[i + 1].name.size() + next.compressedSize;
    r.compressedSize = r.size = static_cast<std::uint32_t>(dataEnd - dataStart);
    r.crc = Crc(local.substr(dataStart, dataEnd - dataStart));
    Patch32(local, r.offset + kLocalCrcField, r.crc);
    Patch32(local, r.offset + kLocalCrcField + 4, r.compressedSize);
    Patch32(local, r.offset + kLocalCrcField + 8, r.size);
  }
}

// Makes `records[i]` claim an extra field up to the next entry's data, and that data.
void ReadNextEntrysData(const std::vector<ZipEntry>& entries, std::vector<LocalRecord>& records,
                        std::string& local) {
  for (std::size_t i = 0; i + 1 < records.size(); ++i) {
    if (!entries[i].readsNextEntrysData) continue;
    const LocalRecord& next = records[i + 1];
    const std::size_t nameEnd = records[i].offset + 30 + entries[i].name.size();
    const std::size_t nextDataStart = next.offset + 30 + entries[i + 1].name.size();
    // The extra-field length written at header offset 28 spans from this name's end to the next
    // entry's data, so a reader of this local header lands on that data. The record then copies
    // the next one's method, sizes and CRC but keeps its own offset.
    const auto extra = static_cast<std::uint32_t>(nextDataStart - nameEnd);
    local[records[i].offset + 28] = static_cast<char>(extra & 0xFF);
    local[records[i].offset + 29] = static_cast<char>(extra >> 8);
    const std::uint32_t offset = records[i].offset;
    records[i] = next;
    records[i].offset = offset;
  }
}

void AppendCentralRecord(std::string& central, const ZipEntry& e, const LocalRecord& r,
                         std::uint64_t offsetBias) {
  const auto offset = static_cast<std::uint32_t>(r.offset + offsetBias);
  std::string extra;
  if (e.zip64Extra) {  // the three fields in the order of the format: size, compressed, offset
    Put16(extra, 0x0001);
    Put16(extra, 24);
    // Each value takes 8 bytes, its 32 bits and then four zero bytes, which makes the 24-byte
    // body.
    for (const std::uint32_t value : {r.size, r.compressedSize, offset}) {
      Put32(extra, value);
      Put32(extra, 0);
    }
  }
  Put32(central, 0x02014b50);
  // A high byte of 3 in version-made-by marks a Unix host, which makes the mode in the top 16 bits
  // of the external attributes count.
  Put16(central, e.unixMode ? (3u << 8 | 20) : 20);
  // 45 is the version needed to extract ZIP64 entries.
  Put16(central, e.zip64Extra ? 45 : 20);
  Put16(central, r.flags);
  Put16(central, r.method);
  Put16(central, 0);
  Put16(central, 0x4A21);
  Put32(central, r.crc);
  Put32(central, e.zip64Extra ? kInZip64Extra : r.compressedSize);
  Put32(central, e.zip64Extra ? kInZip64Extra : r.size);
  Put16(central, static_cast<std::uint32_t>(e.name.size()));
  Put16(central, static_cast<std::uint32_t>(extra.size()));
  Put16(central, 0);
  Put16(central, 0);
  Put16(central, 0);
  Put32(central, e.unixMode ? *e.unixMode << 16 : 0);
  Put32(central, e.zip64Extra ? kInZip64Extra : offset);
  central += e.name;
  central += extra;
}

}  // namespace

ZipEntry::ZipEntry(std::string entryName, std::string entryData, bool deflated,
                   std::optional<std::uint32_t> mode, std::optional<std::uint32_t> wrongCrc)
    : name(std::move(entryName)),
      data(std::move(entryData)),
      deflate(deflated),
      unixMode(mode),
      crc(wrongCrc) {}

ZipEntry& ZipEntry::DeclaringSize(std::uint32_t size) {
  declaredSize = size;
  return *this;
}

ZipEntry& ZipEntry::SharingLocalRecordOf(std::size_t index) {
  sharesLocalRecordOf = index;
  return *this;
}

ZipEntry& ZipEntry::RunningOverNext() {
  runsOverNext = true;
  return *this;
}

ZipEntry& ZipEntry::ReadingNextEntrysData() {
  readsNextEntrysData = true;
  return *this;
}

ZipEntry& ZipEntry::WithDataDescriptor() {
  dataDescriptor = true;
  return *this;
}

ZipEntry& ZipEntry::WithZip64Extra() {
  zip64Extra = true;
  return *this;
}

std::string BuildZip(const std::vector<ZipEntry>& entries, std::uint64_t offsetBias) {
  std::string local;
  // Indexed like `entries`; an entry that shares another's local record leaves a hole here.
  std::vector<LocalRecord> records(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    if (!entries[i].sharesLocalRecordOf) records[i] = AppendLocalRecord(local, entries[i]);
  }
  RunOverNextRecords(entries, records, local);
  ReadNextEntrysData(entries, records, local);

  std::string central;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    // A sharer uses its owner's record, so both central records name the same local offset;
    // records.at throws if the index is out of range.
    const std::size_t owner = entries[i].sharesLocalRecordOf.value_or(i);
    AppendCentralRecord(central, entries[i], records.at(owner), offsetBias);
  }
  std::string zip = local + central;
  // The end record: disk numbers of 0, the entry count on this disk and in total, the directory's
  // size, and its offset shifted by offsetBias like every local offset.
  Put32(zip, 0x06054b50);
  Put16(zip, 0);
  Put16(zip, 0);
  Put16(zip, static_cast<std::uint32_t>(entries.size()));
  Put16(zip, static_cast<std::uint32_t>(entries.size()));
  Put32(zip, static_cast<std::uint32_t>(central.size()));
  Put32(zip, static_cast<std::uint32_t>(local.size() + offsetBias));
  Put16(zip, 0);
  return zip;
}

}  // namespace stubtest
