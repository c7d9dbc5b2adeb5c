/*
 * Mounts a tmpfs of a given size for a test and detaches it on destruction; mounted_ records
 * whether the mount took place.
 */
#include "smallfs.h"

#include <sys/mount.h>
#include <unistd.h>

#include <filesystem>

namespace plat::testing {

SmallFileSystem::SmallFileSystem(const std::string& folder, std::uintmax_t bytes, bool readOnly)
    : folder_(folder) {
  std::error_code ec;
  std::filesystem::create_directories(folder, ec);
  const std::string options = "size=" + std::to_string(bytes);
  // The mount is tried only when the effective uid is 0. A directory-creation error is held in ec,
  // so it shows up only as a failed mount.
  mounted_ = ::geteuid() == 0 && ::mount("tmpfs", folder.c_str(), "tmpfs",
                                         readOnly ? MS_RDONLY : 0, options.c_str()) == 0;
}

SmallFileSystem::~SmallFileSystem() {
  // MNT_DETACH detaches even while files inside are still open.
  if (mounted_) ::umount2(folder_.c_str(), MNT_DETACH);
}

}  // namespace plat::testing
