/*
 * Makes and deletes the stub's temporary folders. CreateFreshTempFolder returns the path with a
 * trailing separator, which DeleteFolderTree strips again before removing the tree depth-first.
 */
#include "stub/core/folders.h"

#include <filesystem>
#include <system_error>

#include "plat/folders.h"

namespace fs = std::filesystem;

namespace stubframework::utils {

namespace {

void DeleteContent(const fs::path& folder) {
  std::error_code ec;
  // An error while listing ends the listing; errors removing a single entry are ignored.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code ignored;
    // symlink_status: a link to a folder is removed as a link, not entered.
    if (it->symlink_status(ignored).type() == fs::file_type::directory) {
      DeleteContent(it->path());
    }
    fs::remove(it->path(), ignored);
  }
}

}  // namespace

std::string WithTrailingSeparator(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  if (folder != "/") folder += '/';
  return folder;
}

std::string CreateFreshTempFolder() {
  const std::string folder = plat::CreateTickCountFolder();
  return folder.empty() ? std::string() : WithTrailingSeparator(folder);
}

bool DeleteFolderTree(const std::string& folder) {
  if (folder.empty()) return false;
  fs::path path(folder);
  if (!path.has_filename()) path = path.parent_path();  // trailing separator
  std::error_code ec;
  // A link to a folder, or anything that is not a folder, is left alone and gives false.
  if (fs::symlink_status(path, ec).type() != fs::file_type::directory) return false;
  DeleteContent(path);
  return fs::remove(path, ec) && !ec;
}

}  // namespace stubframework::utils
