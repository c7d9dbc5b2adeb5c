// Writes the files of an installation into their folders and takes them back out again.
//
// Folders below a trusted root are entered without following links; files are moved in from a
// private staging folder with a rename that never replaces silently. Until Commit, Rollback
// restores the state before the installation: new files and folders go, replaced files return.
//
// Threads: one thread at a time.
#pragma once

#include <string>
#include <vector>

#include "msi_package.h"

namespace plat::msi {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd();
  int get() const { return fd_; }
  int release() {
    int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_ = -1;
};

class FileTree {
 public:
  FileTree() = default;
  FileTree(const FileTree&) = delete;
  FileTree& operator=(const FileTree&) = delete;
  ~FileTree();  // rolls back unless committed

  // A private staging folder for one installation; false when it cannot be made.
  bool CreateStaging(std::string& error);
  const std::string& staging() const { return staging_; }

  // Creates what is missing of the folder; false with `error` when it cannot be entered.
  bool PrepareFolder(const TargetDir& dir, std::string& error);

  // Moves the staged file into the folder under `name`. `dir` must outlive the FileTree.
  bool Place(const std::string& stagedName, const TargetDir& dir, const std::string& name,
             std::string& error);

  void Rollback();
  void Commit();

 private:
  struct Created {
    std::string path;
  };
  struct Placed {
    const TargetDir* dir;
    std::string name;
    std::string replacedStage;  // staged name of the file it replaced, or empty
  };
  bool CreateRoot(const std::string& root, std::string& error);
  // The folder's descriptor (-1 with `error`), creating what is missing when `create`.
  UniqueFd OpenFolder(const TargetDir& dir, bool create, std::string& error);
  bool PlaceIn(const std::string& stagedName, int folderFd, const TargetDir& dir,
               const std::string& name, std::string& error);
  bool CopyInto(const std::string& stagedName, int folderFd, const std::string& tempName,
                std::string& error);

  std::string staging_;
  UniqueFd stagingFd_;
  // The folder of the last Place: files come grouped by folder, and one descriptor per folder
  // for all of them could exceed the process's limit.
  std::string lastFolder_;
  UniqueFd lastFolderFd_;
  std::vector<std::string> createdFolders_;  // in creation order
  std::vector<Placed> placed_;
  bool done_ = false;
};

}  // namespace plat::msi
