#include "stub/jobs/filecheck.h"

#include <zlib.h>

#include <filesystem>
#include <vector>

#include "plat/diskfile.h"
#include "plat/sysinfo.h"

namespace stubframework::jobs {

std::optional<std::uint32_t> GetFileCrc(const std::string& path) {
  plat::DiskFile file = plat::DiskFile::Open(path, plat::DiskOpen::OpenExisting);
  if (!file.valid()) return std::nullopt;
  std::vector<unsigned char> piece(kCrcPiece);
  uLong crc = crc32(0L, Z_NULL, 0);
  for (;;) {
    const std::size_t read = file.Read(piece.data(), piece.size());
    if (read > 0) crc = crc32(crc, piece.data(), static_cast<uInt>(read));
    if (read < piece.size()) break;  // the end, or a read failure
  }
  return static_cast<std::uint32_t>(crc);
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
