/*
 * Puts installed files into their target folders and can undo that. CreateStaging makes a private
 * folder and holds a descriptor to it. Each Place opens its target folder by descriptor, creating
 * missing parts and walking the names below the root without following links. It then moves the
 * staged file in with a non-replacing rename, copying beside the target first when staging sits on
 * another file system. An existing regular file is swapped out and parked in staging as old-N.
 * placed_ and createdFolders_ record each change so that Rollback can undo them in reverse;
 * Commit, which Rollback also ends with, deletes the staging folder.
 */
#include "msi_filetree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "plat/folders.h"

namespace plat::msi {
namespace {

// strerror reads errno when it is called, so call this before anything else can change errno.
std::string Errno(const std::string& what) { return what + ": " + std::strerror(errno); }

}  // namespace

UniqueFd& UniqueFd::operator=(UniqueFd&& other) noexcept {
  // Without this guard, a self-move would close fd_ and then keep the closed number.
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

UniqueFd::~UniqueFd() {
  if (fd_ >= 0) ::close(fd_);
}

FileTree::~FileTree() {
  // Rollback ends by calling Commit, so done_ is set either way and the undo runs at most once.
  if (!done_) Rollback();
}

bool FileTree::CreateStaging(std::string& error) {
  staging_ = CreatePrivateTempFolder("msi-stage-");
  if (staging_.empty()) {
    error = "cannot create a staging folder in " + GetFolder(Folder::Temp);
    return false;
  }
  // Later renames and copies address staging through this descriptor, not by looking up its path
  // again.
  stagingFd_ = UniqueFd(::open(staging_.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
  if (stagingFd_.get() < 0) {
    error = Errno("cannot open " + staging_);
    return false;
  }
  return true;
}

// The root is trusted as given (a special folder or a folder named by the caller); what is
// missing of it is created and remembered.
bool FileTree::CreateRoot(const std::string& root, std::string& error) {
  // Iterating "/opt/app" yields "/", "opt" and "app", so mkdir is tried on "/" (EEXIST), then
  // "/opt", then "/opt/app".
  std::filesystem::path path(root);
  std::filesystem::path sofar;
  std::size_t depth = 0;
  for (const auto& part : path) {
    if (++depth > 256) break;
    sofar /= part;
    // A folder is recorded only when this call made it, so Rollback removes only folders it
    // created.
    if (::mkdir(sofar.c_str(), 0755) == 0) {
      createdFolders_.push_back(sofar.string());
    } else if (errno != EEXIST) {
      error = Errno("cannot create " + sofar.string());
      return false;
    }
  }
  return true;
}

UniqueFd FileTree::OpenFolder(const TargetDir& dir, bool create, std::string& error) {
  if (create && !CreateRoot(dir.root, error)) return UniqueFd();
  // The root itself is opened following links; only the names below it are opened with O_NOFOLLOW.
  UniqueFd fd(::open(dir.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (fd.get() < 0) {
    error = Errno("cannot open " + dir.root);
    return fd;
  }
  std::string path = dir.root;
  for (const auto& name : dir.names) {
    path += "/" + name;
    if (create) {
      // mkdirat and openat work relative to the parent's descriptor, so renaming a path component
      // elsewhere cannot redirect the walk.
      if (::mkdirat(fd.get(), name.c_str(), 0755) == 0) {
        createdFolders_.push_back(path);
      } else if (errno != EEXIST) {
        error = Errno("cannot create " + path);
        return UniqueFd();
      }
    }
    // With O_PATH a link is opened as itself and then O_DIRECTORY refuses it with ENOTDIR; both
    // that and ELOOP are reported as not a folder.
    UniqueFd next(::openat(fd.get(), name.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC | O_NOFOLLOW));
    if (next.get() < 0) {
      error = (errno == ELOOP || errno == ENOTDIR) ? path + " is not a folder (a link or a file)"
                                                   : Errno("cannot open " + path);
      return next;
    }
    // The move closes the parent's descriptor, so the walk holds at most two descriptors at a
    // time.
    fd = std::move(next);
  }
  return fd;
}

bool FileTree::PrepareFolder(const TargetDir& dir, std::string& error) {
  return OpenFolder(dir, true, error).get() >= 0;
}

bool FileTree::Place(const std::string& stagedName, const TargetDir& dir, const std::string& name,
                     std::string& error) {
  std::string path = dir.Path();
  // The folder is reopened only when the path changes. After a failure the descriptor stays -1, so
  // the next call opens it again.
  if (lastFolderFd_.get() < 0 || path != lastFolder_) {
    lastFolderFd_ = OpenFolder(dir, true, error);
    lastFolder_ = path;
    if (lastFolderFd_.get() < 0) return false;
  }
  return PlaceIn(stagedName, lastFolderFd_.get(), dir, name, error);
}

bool FileTree::CopyInto(const std::string& stagedName, int folderFd, const std::string& tempName,
                        std::string& error) {
  // O_EXCL makes the copy fail if a leftover temporary file of that name is already in the folder.
  UniqueFd in(::openat(stagingFd_.get(), stagedName.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
  UniqueFd out(::openat(folderFd, tempName.c_str(),
                        O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (in.get() < 0 || out.get() < 0) {
    error = Errno("cannot copy " + tempName);
    return false;
  }
  char buffer[1 << 16];
  for (;;) {  // ends at the end of the staged file, which is ours and finite
    ssize_t got = ::read(in.get(), buffer, sizeof buffer);
    if (got == 0) return true;
    // A short write counts as a failure, and the partial copy is removed.
    if (got < 0 || ::write(out.get(), buffer, got) != got) {
      error = Errno("cannot copy " + tempName);
      ::unlinkat(folderFd, tempName.c_str(), 0);
      return false;
    }
  }
}

bool FileTree::PlaceIn(const std::string& stagedName, int folderFd, const TargetDir& dir,
                       const std::string& name, std::string& error) {
  int fromFd = stagingFd_.get();
  std::string from = stagedName;
  // RENAME_NOREPLACE fails with EEXIST instead of overwriting. The empty replacedStage tells
  // Rollback to delete the file.
  if (::renameat2(fromFd, from.c_str(), folderFd, name.c_str(), RENAME_NOREPLACE) == 0) {
    placed_.push_back({&dir, name, {}});
    return true;
  }
  if (errno == EXDEV) {  // staging on another file system: copy beside the target first
    // For example, "app.exe" is first copied as ".app.exe.msi-new" in the target folder.
    from = "." + name + ".msi-new";
    if (!CopyInto(stagedName, folderFd, from, error)) return false;
    fromFd = folderFd;
    if (::renameat2(fromFd, from.c_str(), folderFd, name.c_str(), RENAME_NOREPLACE) == 0) {
      placed_.push_back({&dir, name, {}});
      return true;
    }
  }
  // errno comes from the last renameat2 tried. On EEXIST, `from` still names the new file, which
  // now has to be swapped in.
  if (errno != EEXIST) {
    error = Errno("cannot write " + name);
    if (fromFd != stagingFd_.get()) ::unlinkat(fromFd, from.c_str(), 0);
    return false;
  }
  // A file of an earlier installation is replaced; the old one is kept until Commit.
  struct stat st {};
  // Only a regular file is replaced; a link, folder or device of that name stops the placement.
  if (::fstatat(folderFd, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
    error = name + " exists and is not a regular file";
    if (fromFd != stagingFd_.get()) ::unlinkat(fromFd, from.c_str(), 0);
    return false;
  }
  // RENAME_EXCHANGE swaps both entries at once: afterwards `name` holds the new file and `from`
  // holds the old one.
  if (::renameat2(fromFd, from.c_str(), folderFd, name.c_str(), RENAME_EXCHANGE) != 0) {
    error = Errno("cannot replace " + name);
    if (fromFd != stagingFd_.get()) ::unlinkat(fromFd, from.c_str(), 0);
    return false;
  }
  // placed_ grows by one per placement, so each parked file gets its own name: old-0, old-1 and so
  // on.
  std::string keptName = "old-" + std::to_string(placed_.size());
  // When the new file came straight from staging, the old one now lies in staging and this only
  // renames it there.
  if (::renameat(fromFd, from.c_str(), stagingFd_.get(), keptName.c_str()) != 0) {
    keptName.clear();  // on another file system: the old file cannot come back
    ::unlinkat(fromFd, from.c_str(), 0);
  }
  placed_.push_back({&dir, name, keptName});
  return true;
}

void FileTree::Rollback() {
  // Dropping the cached descriptor makes each folder be reopened without `create`, so undoing
  // never creates folders.
  lastFolderFd_ = UniqueFd();
  // Entries are undone newest first. If one name was placed twice, the second undo restores the
  // first file, and the first undo then deletes it.
  for (auto it = placed_.rbegin(); it != placed_.rend(); ++it) {
    std::string ignored;
    if (lastFolderFd_.get() < 0 || it->dir->Path() != lastFolder_) {
      lastFolderFd_ = OpenFolder(*it->dir, false, ignored);
      lastFolder_ = it->dir->Path();
      if (lastFolderFd_.get() < 0) continue;  // moved away meanwhile: nothing to take back there
    }
    if (!it->replacedStage.empty()) {
      ::renameat(stagingFd_.get(), it->replacedStage.c_str(), lastFolderFd_.get(), it->name.c_str());
    } else {
      ::unlinkat(lastFolderFd_.get(), it->name.c_str(), 0);
    }
  }
  placed_.clear();
  // Folders are removed deepest first. rmdir removes only empty ones, so a folder that still holds
  // other files stays.
  for (auto it = createdFolders_.rbegin(); it != createdFolders_.rend(); ++it) ::rmdir(it->c_str());
  createdFolders_.clear();
  Commit();
}

void FileTree::Commit() {
  done_ = true;
  placed_.clear();
  createdFolders_.clear();
  lastFolderFd_ = UniqueFd();
  if (!staging_.empty()) {
    std::error_code ignored;
    // Removing staging also discards the parked old files; after Commit they cannot come back.
    // Errors are ignored.
    std::filesystem::remove_all(staging_, ignored);
  }
}

}  // namespace plat::msi
