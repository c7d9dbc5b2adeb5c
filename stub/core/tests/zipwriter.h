// Builds ZIP archives byte by byte for tests, including the malformed and hostile ones that a
// real archiver refuses to write.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace stubtest {

struct ZipEntry {
  std::string name;
  std::string data;
  bool deflate = false;
  std::optional<std::uint32_t> unixMode;  // e.g. 0100644, 0120777 for a link
  std::optional<std::uint32_t> crc;       // a wrong CRC on purpose
};

// The archive's bytes. Stored offsets count from the archive's first byte plus `offsetBias`
// (the size of whatever the archive will be appended to, to make them count from the file's
// start).
std::string BuildZip(const std::vector<ZipEntry>& entries, std::uint64_t offsetBias = 0);

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);

}  // namespace stubtest
