// Checks on a package file and its volume. They keep no state: any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace stubframework::jobs {

// Bytes read and folded at a time.
inline constexpr std::size_t kCrcPiece = std::size_t{1} << 20;

// The standard CRC-32 (as in ZIP) of the whole file; nullopt when it cannot be opened. A read
// failure ends the sum early, with what was read so far.
std::optional<std::uint32_t> GetFileCrc(const std::string& path);

// `crc` (the CRC-32 of what came before; 0 at the start) carried on over `size` more bytes.
std::uint32_t FoldCrc(std::uint32_t crc, const void* data, std::size_t size);

// The CRC's unsigned decimal text, as pages give the expected one ("0" for an empty file).
std::string CrcText(std::uint32_t crc);

// The folder that stands for the target's volume: the nearest folder on the way to `path`
// that exists (the volume a new file there lands on); "/" at worst.
std::string VolumeFolder(const std::string& path);

// Whether the volume holding `folder` is mounted read-only.
bool IsVolumeReadOnly(const std::string& folder);

}  // namespace stubframework::jobs
