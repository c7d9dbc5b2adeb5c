// What the ZIP format's records share: little-endian fields and the records' signatures.
#pragma once

#include <cstdint>

namespace stubframework::zip {

// These are compared with Le32 of a record's first four bytes.
inline constexpr std::uint32_t kLocalHeaderSignature = 0x04034b50;
inline constexpr std::uint32_t kCentralHeaderSignature = 0x02014b50;

inline std::uint16_t Le16(const unsigned char* p) {
  // p must have 2 readable bytes, with the low byte first: {0x34, 0x12} gives 0x1234.
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

inline std::uint32_t Le32(const unsigned char* p) {
  // Each byte is widened before it is shifted, so the top byte lands in bit 31 of an unsigned
  // value.
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

inline std::uint64_t Le64(const unsigned char* p) {
  // The lower 32-bit half is read from p and the upper from p + 4.
  return static_cast<std::uint64_t>(Le32(p)) | static_cast<std::uint64_t>(Le32(p + 4)) << 32;
}

}  // namespace stubframework::zip
