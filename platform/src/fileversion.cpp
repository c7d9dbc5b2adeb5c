// Bounded readers of PE version resources and ELF version notes. Every offset and count comes
// from the file, so each is checked against the file's size and every walk has a limit.
#include "plat/fileversion.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <vector>

namespace plat {
namespace {

// Reads pieces of a file at given offsets; a piece beyond the end reads as nothing.
class FileBytes {
 public:
  explicit FileBytes(const std::string& path) : in_(path, std::ios::binary) {
    if (in_) {
      in_.seekg(0, std::ios::end);
      size_ = static_cast<std::uint64_t>(in_.tellg());
    }
  }
  bool ok() const { return static_cast<bool>(in_); }
  std::uint64_t size() const { return size_; }

  // `count` bytes at `offset`; false when they are not all in the file.
  bool Read(std::uint64_t offset, std::size_t count, std::vector<unsigned char>& out) {
    // The test is a subtraction so that a huge offset cannot wrap the sum. With a 100-byte file,
    // offset 90 and count 20 fail because 20 > 100 - 90.
    if (offset > size_ || count > size_ - offset) return false;
    out.resize(count);
    // An earlier short read leaves fail bits set, and they would make every later read fail, so
    // they are cleared before each seek.
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(offset));
    return static_cast<bool>(in_.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(count)));
  }

 private:
  std::ifstream in_;
  std::uint64_t size_ = 0;
};

// These little-endian readers check nothing, so callers must already have read at least at + 2, at
// + 4 or at + 8 bytes into b.
std::uint16_t Le16(const std::vector<unsigned char>& b, std::size_t at) {
  return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8));
}
std::uint32_t Le32(const std::vector<unsigned char>& b, std::size_t at) {
  return static_cast<std::uint32_t>(b[at]) | (static_cast<std::uint32_t>(b[at + 1]) << 8) |
         (static_cast<std::uint32_t>(b[at + 2]) << 16) | (static_cast<std::uint32_t>(b[at + 3]) << 24);
}
std::uint64_t Le64(const std::vector<unsigned char>& b, std::size_t at) {
  return Le32(b, at) | (static_cast<std::uint64_t>(Le32(b, at + 4)) << 32);
}

// ---- PE ----------------------------------------------------------------------------------

constexpr std::uint32_t kResourceTypeVersion = 16;
constexpr std::uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr std::size_t kMaxSections = 96;           // the format's own limit
constexpr std::size_t kMaxDirectoryEntries = 4096;  // per resource directory level
// The version resource is read whole into memory, so its size from the file is capped before
// anything is allocated.
constexpr std::size_t kMaxVersionResource = 64 * 1024;

struct Section {
  std::uint32_t virtualAddress;
  std::uint32_t virtualSize;
  std::uint32_t rawSize;
  std::uint32_t rawOffset;
};

// Finds a PE image's fixed file version. ReadHeaders locates the resource directory and fills
// sections_, which Offset needs. The resource tree is walked down three levels, and the leaf's
// data is parsed.
class PeFile {
 public:
  explicit PeFile(FileBytes& file) : file_(file) {}

  std::optional<std::string> FileVersion() {
    std::uint32_t resourceRva = 0;
    if (!ReadHeaders(resourceRva) || resourceRva == 0) return std::nullopt;
    std::optional<std::uint64_t> resourceBase = Offset(resourceRva);
    if (!resourceBase) return std::nullopt;
    // Type RT_VERSION, then the first name, then the first language.
    std::optional<std::uint32_t> entry = FindEntry(*resourceBase, 0, kResourceTypeVersion);
    // Level 0 follows the type entry into the name directory, and level 1 follows the first name
    // into the language directory. Each step needs the high bit that marks a subdirectory and
    // masks it off to get the subdirectory's offset from the resource base.
    for (int level = 0; entry && level < 2; ++level) {
      if (!(*entry & 0x80000000u)) return std::nullopt;
      entry = FindEntry(*resourceBase, *entry & 0x7FFFFFFFu, std::nullopt);
    }
    // The language entry must be a leaf: a 16-byte data entry whose first field is the data's
    // address as an RVA, not a resource offset, and whose second is its size.
    if (!entry || (*entry & 0x80000000u)) return std::nullopt;
    std::vector<unsigned char> leaf;
    if (!file_.Read(*resourceBase + *entry, 16, leaf)) return std::nullopt;
    std::optional<std::uint64_t> dataOffset = Offset(Le32(leaf, 0));
    const std::uint32_t dataSize = Le32(leaf, 4);
    if (!dataOffset || dataSize > kMaxVersionResource) return std::nullopt;
    std::vector<unsigned char> data;
    if (!file_.Read(*dataOffset, dataSize, data)) return std::nullopt;
    return FixedFileVersion(data);
  }

 private:
  bool ReadHeaders(std::uint32_t& resourceRva) {
    std::vector<unsigned char> b;
    // The DOS header is 64 bytes, and its 32-bit field at 0x3C is the file offset of the PE
    // signature.
    if (!file_.Read(0, 64, b) || b[0] != 'M' || b[1] != 'Z') return false;
    const std::uint32_t peOffset = Le32(b, 0x3C);
    if (!file_.Read(peOffset, 24, b) || std::memcmp(b.data(), "PE\0\0", 4) != 0) return false;
    const std::size_t sectionCount = Le16(b, 6);
    const std::size_t optionalSize = Le16(b, 20);
    if (sectionCount > kMaxSections) return false;
    const std::uint64_t optionalAt = std::uint64_t{peOffset} + 24;
    if (!file_.Read(optionalAt, optionalSize, b) || optionalSize < 2) return false;
    const std::uint16_t magic = Le16(b, 0);
    // The data directory count sits at 92 in a PE32 optional header (magic 0x10B) and at 108 in a
    // PE32+ one (0x20B). Any other magic is refused.
    const std::size_t countAt = magic == 0x20B ? 108 : magic == 0x10B ? 92 : 0;
    if (countAt == 0 || optionalSize < countAt + 4) return false;
    const std::uint32_t directories = Le32(b, countAt);
    // Directories are 8-byte address and size pairs after the count, and the resource one is index
    // 2. For PE32 it sits at 92 + 4 + 16 = 112, so optionalSize must be at least 120.
    const std::size_t resourceAt = countAt + 4 + 2 * 8;
    if (directories <= 2 || optionalSize < resourceAt + 8) return false;
    resourceRva = Le32(b, resourceAt);
    for (std::size_t i = 0; i < sectionCount; ++i) {
      if (!file_.Read(optionalAt + optionalSize + i * 40, 40, b)) return false;
      sections_.push_back({Le32(b, 12), Le32(b, 8), Le32(b, 16), Le32(b, 20)});
    }
    return true;
  }

  // The file offset of a relative virtual address.
  std::optional<std::uint64_t> Offset(std::uint32_t rva) const {
    for (const Section& s : sections_) {
      // The larger size counts, so an address past the raw data but inside the virtual size still
      // maps. Example: address 0x3000, size 0x1000, raw offset 0x400 maps RVA 0x3010 to 0x410.
      const std::uint32_t extent = std::max(s.virtualSize, s.rawSize);
      if (rva >= s.virtualAddress && rva - s.virtualAddress < extent)
        return std::uint64_t{s.rawOffset} + (rva - s.virtualAddress);
    }
    return std::nullopt;
  }

  // The OffsetToData of the directory's entry with the id (any entry, the first, when none is
  // asked for).
  std::optional<std::uint32_t> FindEntry(std::uint64_t base, std::uint32_t directory,
                                         std::optional<std::uint32_t> id) {
    std::vector<unsigned char> b;
    if (!file_.Read(base + directory, 16, b)) return std::nullopt;
    // A directory is a 16-byte header whose named and id entry counts, at 12 and 14, together give
    // the number of 8-byte entries after it.
    const std::size_t count = std::size_t{Le16(b, 12)} + Le16(b, 14);
    if (count > kMaxDirectoryEntries) return std::nullopt;
    for (std::size_t i = 0; i < count; ++i) {
      if (!file_.Read(base + directory + 16 + i * 8, 8, b)) return std::nullopt;
      if (!id || Le32(b, 0) == *id) return Le32(b, 4);
    }
    return std::nullopt;
  }

  // VS_VERSIONINFO: length, value length, type, the key in UTF-16 with its null, padding to 32
  // bits, then VS_FIXEDFILEINFO.
  static std::optional<std::string> FixedFileVersion(const std::vector<unsigned char>& data) {
    std::size_t at = 6;
    while (at + 1 < data.size() && Le16(data, at) != 0) at += 2;
    // This steps past the null and rounds up to 4. The key "VS_VERSION_INFO" has 15 characters, so
    // its null is at 6 + 30 = 36, and at becomes (38 + 3) & ~3 = 40.
    at = (at + 2 + 3) & ~std::size_t{3};
    // at + 16 must fit to cover the signature and both version words, and a value length under 16
    // could not hold them.
    if (data.size() < 6 || at + 16 > data.size() || Le16(data, 2) < 16) return std::nullopt;
    if (Le32(data, at) != kFixedInfoSignature) return std::nullopt;
    const std::uint32_t high = Le32(data, at + 8), low = Le32(data, at + 12);
    return std::to_string(high >> 16) + "." + std::to_string(high & 0xFFFF) + "." +
           std::to_string(low >> 16) + "." + std::to_string(low & 0xFFFF);
  }

  FileBytes& file_;
  std::vector<Section> sections_;
};

// ---- ELF ---------------------------------------------------------------------------------

constexpr std::uint32_t kSectionTypeNote = 7;
constexpr std::size_t kMaxElfSections = 4096;
constexpr std::size_t kMaxNoteSection = 64 * 1024;

std::optional<std::string> VersionInNotes(const std::vector<unsigned char>& notes) {
  const std::size_t ownerSize = sizeof kVersionNoteOwner;
  std::size_t at = 0;
  // Each note takes at least 12 bytes, so the walk ends.
  while (at + 12 <= notes.size()) {
    const std::uint32_t nameSize = Le32(notes, at), descSize = Le32(notes, at + 4),
                        type = Le32(notes, at + 8);
    const std::size_t nameAt = at + 12;
    if (nameSize > notes.size() || descSize > notes.size()) return std::nullopt;
    // Name and descriptor are each padded to 4 bytes: a 4-byte name takes 4, a 5-byte one takes 8.
    const std::size_t descAt = nameAt + ((nameSize + 3u) & ~3u);
    if (descAt + descSize > notes.size()) return std::nullopt;
    if (type == kVersionNoteType && nameSize == ownerSize &&
        std::memcmp(&notes[nameAt], kVersionNoteOwner, ownerSize) == 0) {
      std::string text(reinterpret_cast<const char*>(&notes[descAt]), descSize);
      // This cuts the text at its first null, so a descriptor padded with nulls yields only the
      // characters before them.
      text.resize(std::strlen(text.c_str()));
      return text;
    }
    at = descAt + ((descSize + 3u) & ~3u);
  }
  return std::nullopt;
}

std::optional<std::string> ElfVersion(FileBytes& file) {
  std::vector<unsigned char> b;
  if (!file.Read(0, 64, b) || std::memcmp(b.data(), "\x7f" "ELF", 4) != 0) return std::nullopt;
  const bool is64 = b[4] == 2;
  if (b[5] != 1) return std::nullopt;  // little-endian files only: what this machine runs
  const std::uint64_t tableAt = is64 ? Le64(b, 0x28) : Le32(b, 0x20);
  const std::size_t entrySize = Le16(b, is64 ? 0x3A : 0x2E);
  const std::size_t count = Le16(b, is64 ? 0x3C : 0x30);
  // The entry size may exceed the standard 64 or 40 bytes, but a smaller one could not hold the
  // fields read below.
  if (count > kMaxElfSections || entrySize < (is64 ? 64u : 40u)) return std::nullopt;
  for (std::size_t i = 0; i < count; ++i) {
    if (!file.Read(tableAt + i * entrySize, entrySize, b)) return std::nullopt;
    if (Le32(b, 4) != kSectionTypeNote) continue;
    const std::uint64_t offset = is64 ? Le64(b, 0x18) : Le32(b, 0x10);
    const std::uint64_t size = is64 ? Le64(b, 0x20) : Le32(b, 0x14);
    std::vector<unsigned char> notes;
    // A note section that is too large or lies outside the file is skipped, while an unreadable
    // section header ends the search.
    if (size > kMaxNoteSection || !file.Read(offset, static_cast<std::size_t>(size), notes)) continue;
    if (std::optional<std::string> version = VersionInNotes(notes)) return version;
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ReadPeFileVersion(const std::string& path) {
  FileBytes file(path);
  if (!file.ok()) return std::nullopt;
  return PeFile(file).FileVersion();
}

std::optional<std::string> ReadElfVersionNote(const std::string& path) {
  FileBytes file(path);
  if (!file.ok()) return std::nullopt;
  return ElfVersion(file);
}

// The first two bytes pick the reader: "MZ" starts a PE image, and anything else goes to the ELF
// reader, which rejects files without its own magic.
std::optional<std::string> ReadProgramVersion(const std::string& path) {
  FileBytes file(path);
  std::vector<unsigned char> magic;
  if (!file.ok() || !file.Read(0, 2, magic)) return std::nullopt;
  if (magic[0] == 'M' && magic[1] == 'Z') return PeFile(file).FileVersion();
  return ElfVersion(file);
}

}  // namespace plat
