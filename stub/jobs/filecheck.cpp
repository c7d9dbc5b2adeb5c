#include "stub/jobs/filecheck.h"

#include <zlib.h>

#include <algorithm>
#include <filesystem>
#include <vector>

#include "plat/diskfile.h"
#include "plat/sysinfo.h"

namespace stubframework::jobs {

std::optional<std::uint32_t> GetFileCrc(const std::string& path) {
  plat::DiskFile file = plat::DiskFile::Open(path, plat::DiskOpen::OpenExisting);
  if (!file.valid()) return std::nullopt;
  std::vector<unsigned char> piece(kCrcPiece);
  std::uint32_t crc = 0;
  for (;;) {
    const std::size_t read = file.Read(piece.data(), piece.size());
    crc = FoldCrc(crc, piece.data(), read);
    if (read < piece.size()) break;  // the end, or a read failure
  }
  return crc;
}

std::uint32_t FoldCrc(std::uint32_t crc, const void* data, std::size_t size) {
  // zlib takes at most 4 GiB at a time; the pieces here are far smaller.
  uLong folded = crc;
  const auto* bytes = static_cast<const Bytef*>(data);
  while (size > 0) {
    const auto piece = static_cast<uInt>(std::min<std::size_t>(size, std::size_t{1} << 30));
    folded = crc32(folded, bytes, piece);
    bytes += piece;
    size -= piece;
  }
  return static_cast<std::uint32_t>(folded);
}

std::string CrcText(std::uint32_t crc) { return std::to_string(crc); }

std::string VolumeFolder(const std::string& path) {
  std::filesystem::path folder = std::filesystem::path(path).parent_path();
  // Each step drops one component, so the walk ends at the root or at an empty relative path.
  while (!folder.empty()) {
    plat::DiskEntryInfo info;
    if (plat::StatPath(folder.string(), info) && info.isFolder) return folder.string();
    if (folder == folder.root_path()) break;
    folder = folder.parent_path();
  }
  if (!std::filesystem::path(path).is_absolute()) return ".";
  return "/";
}

bool IsVolumeReadOnly(const std::string& folder) { return plat::IsReadOnlyVolume(folder); }

}  // namespace stubframework::jobs
