// The product's payload blob, compiled into the program's read-only data at build time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

extern "C" {
extern const unsigned char wizsetup_payload[];
extern const std::uint64_t wizsetup_payload_size;
}

// The blob's bytes, for DataFileSys.
inline std::span<const unsigned char> PayloadBlob() {
  return {wizsetup_payload, static_cast<std::size_t>(wizsetup_payload_size)};
}
