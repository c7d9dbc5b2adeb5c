/*
 * Writes the sample suite's files and its menu entry so that each file appears whole: WriteWhole
 * fills a fresh temporary file beside the target, sets its mode and renames it into place. Install
 * builds the menu entry before anything else, so a folder name the entry cannot hold stops the run
 * before any write. It then places each file, creates missing folders through MakeFolders and
 * writes the entry last. It records only the folders and files this run created, and on a failure
 * removes them newest first. BuiltInFiles and FilesBelow supply the InstallFile list, whose bytes
 * are either inline or copied from a source path.
 */
#include "installsteps.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <system_error>

namespace figmora {
namespace fs = std::filesystem;
namespace {

constexpr const char* kLauncher =
    "#!/bin/sh\n"
    "# Figmora, the sample graphics suite: says where it is installed and what it holds.\n"
    "here=$(dirname \"$0\")\n"
    "echo \"Figmora $(cat \"$here/version.txt\") in $here\"\n"
    "ls -R \"$here\"\n";

constexpr const char* kReadMe =
    "Figmora sample suite\n"
    "\n"
    "A stand-in for the graphics suite: the launcher \"Figmora\" lists what was installed.\n";

constexpr const char* kVersion = "20.1.0\n";

// HOME is used when it is set and not empty. Otherwise the password database's home folder for the
// real user ID is used, and "/" when neither gives one.
std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home) return home;
  if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir) return entry->pw_dir;
  return "/";
}

// A file descriptor closed when it goes out of scope.
class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }
  // Hands the descriptor to the caller and leaves -1 behind, so the destructor does not close it a
  // second time.
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }

 private:
  int fd_;
};

// Loops because write may take fewer bytes than asked for. A call interrupted by a signal (EINTR)
// is retried, and any other error ends with false. Example: 100 bytes written as 60 and then 40
// advance data by 60 and leave size 40 for the second call.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

bool CopyInto(int fd, const fs::path& source) {
  std::ifstream in(source, std::ios::binary);
  if (!in) return false;
  char buffer[64 * 1024];
  while (in) {
    // The last read usually fills only part of the buffer and sets eof and fail together, so its
    // gcount bytes are written before the loop ends. eof() at the end tells reaching the end of
    // the file apart from a read error that stopped the loop earlier.
    in.read(buffer, sizeof buffer);
    if (in.gcount() > 0 && !WriteAll(fd, buffer, static_cast<std::size_t>(in.gcount()))) return false;
  }
  return in.eof();
}

// Quoted for the "Exec" key: the quoting of arguments, then the escaping of string values.
std::string ExecArgument(const std::string& path) {
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string escaped;
  for (char c : quoted) {
    if (c == '\\') escaped += "\\\\";
    else if (c == '%') escaped += "%%";
    else escaped += c;
  }
  return escaped;
}

// Creates the missing folders of `folder`, noting each one made.
bool MakeFolders(const fs::path& folder, std::vector<fs::path>& made, std::string& problem) {
  std::vector<fs::path> missing;
  // Walks upward from `folder`, collecting every path that does not exist, deepest first;
  // symlink_status makes a dangling link count as existing. It stops at an existing ancestor, at
  // an empty parent (the top of a relative path) or at the root, whose parent is itself. Example:
  // with only /home/u present, /home/u/.local/opt/Figmora gives Figmora, opt, .local.
  for (fs::path p = folder; !p.empty() && !fs::exists(fs::symlink_status(p)); p = p.parent_path()) {
    missing.push_back(p);
    if (p == p.parent_path()) break;
  }
  // Creates the folders top-down (.local, opt, Figmora in the example), because each folder needs
  // its parent. A false result without an error code is not treated as a failure.
  for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
    std::error_code code;
    if (!fs::create_directory(*it, code) && code) {
      problem = "cannot create the folder " + it->string() + ": " + code.message();
      return false;
    }
    made.push_back(*it);
  }
  // Catches a `folder` that already existed as something other than a folder, such as a file,
  // which the walk above left alone.
  if (!fs::is_directory(folder)) {
    problem = folder.string() + " is not a folder";
    return false;
  }
  return true;
}

}  // namespace

std::vector<InstallFile> BuiltInFiles() {
  // The launcher is the only one of the three marked executable. None of them has a source, so
  // their bytes come from the strings above.
  return {{"Figmora", kLauncher, {}, true}, {"README.txt", kReadMe, {}, false}, {"version.txt", kVersion, {}, false}};
}

std::vector<InstallFile> FilesBelow(const fs::path& folder, std::size_t limit, std::string& problem) {
  std::vector<InstallFile> files;
  std::error_code code;
  // symlink_status keeps a link in the folder's place from being followed. When there is no
  // folder, or only a link, the result is an empty list with no problem set.
  if (!fs::is_directory(fs::symlink_status(folder, code))) return files;
  // The iterator reports its first error through `code`, which ends the loop and is reported
  // below. Without follow_directory_symlink it does not descend into linked folders.
  for (fs::recursive_directory_iterator it(folder, code), end; !code && it != end; it.increment(code)) {
    if (!it->is_regular_file(code) || it->is_symlink(code)) continue;
    // The check comes before the file is added, so exactly `limit` files pass. One more file fails
    // the whole call with an empty list.
    if (files.size() == limit) {
      problem = folder.string() + " holds more than " + std::to_string(limit) + " files";
      return {};
    }
    // Only the owner's execute bit decides whether the installed copy gets 0755 instead of 0644.
    const bool executable = (it->status(code).permissions() & fs::perms::owner_exec) != fs::perms::none;
    // The relative path keeps the folder structure found below `folder`. The bytes are copied
    // later from the full path by WriteWhole.
    files.push_back({fs::relative(it->path(), folder), {}, it->path(), executable});
  }
  if (code) {
    problem = "cannot read " + folder.string() + ": " + code.message();
    return {};
  }
  return files;
}

fs::path DefaultInstallDir() { return fs::path(HomeFolder()) / ".local/opt/Figmora"; }

fs::path UserApplicationsDir() {
  // Only an absolute XDG_DATA_HOME counts; a relative one is ignored, as the desktop does.
  const char* data = std::getenv("XDG_DATA_HOME");
  // Without an absolute XDG_DATA_HOME the base is ~/.local/share below the home folder.
  const fs::path base = (data && data[0] == '/') ? fs::path(data) : fs::path(HomeFolder()) / ".local/share";
  return base / "applications";
}

std::string DesktopEntry(const fs::path& installDir) {
  const std::string folder = installDir.string();
  // A control character (below 0x20, or DEL) would break the entry's line structure, so the whole
  // entry is refused with an empty string.
  for (unsigned char c : folder)
    if (c < 0x20 || c == 0x7f) return {};
  return "[Desktop Entry]\n"
         "Type=Application\n"
         "Name=Figmora\n"
         "Comment=The sample graphics suite\n"
         "Exec=" + ExecArgument((installDir / "Figmora").string()) + "\n"
         "Terminal=true\n"
         "Categories=Graphics;\n";
}

bool WriteWhole(const fs::path& target, const InstallFile& file, std::string& problem) {
  // The temporary name is the target's name with a leading dot and mkstemp's six-character suffix.
  // It sits in the same folder, so the rename replaces the target within one file system.
  std::string temp = (target.parent_path() / ("." + target.filename().string() + ".XXXXXX")).string();
  Fd fd(::mkstemp(temp.data()));  // created exclusively, mode 0600
  if (fd.get() < 0) {
    problem = "cannot write in " + target.parent_path().string() + ": " + std::strerror(errno);
    return false;
  }
  const bool written = file.source.empty() ? WriteAll(fd.get(), file.content.data(), file.content.size())
                                           : CopyInto(fd.get(), file.source);
  // The mode is set on the open descriptor before the rename. close is checked because it can
  // report a write error, and release keeps Fd from closing the descriptor again.
  const bool finished = written && ::fchmod(fd.get(), file.executable ? 0755 : 0644) == 0 &&
                        ::close(fd.release()) == 0;
  // On any failure the temporary file is unlinked and the target keeps its earlier content.
  if (!finished || ::rename(temp.c_str(), target.c_str()) != 0) {
    problem = "cannot write " + target.string() + ": " + std::strerror(errno);
    ::unlink(temp.c_str());
    return false;
  }
  return true;
}

bool Install(const fs::path& installDir, const std::vector<InstallFile>& files,
             const std::function<void(std::size_t, std::size_t, const std::string&)>& progress,
             std::string& problem) {
  std::vector<fs::path> madeFolders;
  std::vector<fs::path> madeFiles;
  // Files are removed before folders, both newest first, so inner folders go before their parents.
  // Removing a folder that still holds other files fails, and that failure is ignored.
  const auto undo = [&] {
    std::error_code ignored;
    for (auto it = madeFiles.rbegin(); it != madeFiles.rend(); ++it) fs::remove(*it, ignored);
    for (auto it = madeFolders.rbegin(); it != madeFolders.rend(); ++it) fs::remove(*it, ignored);
  };
  // The entry is built before anything is written, so an unusable folder name leaves nothing
  // behind.
  const std::string entry = DesktopEntry(installDir);
  if (entry.empty()) {
    problem = "the folder name cannot stand in a menu entry: " + installDir.string();
    return false;
  }
  // One step more than the files, for the menu entry; e.g. 3 files give progress 1/4 through 4/4.
  const std::size_t total = files.size() + 1;
  std::size_t done = 0;
  const auto place = [&](const fs::path& target, const InstallFile& file) {
    if (!MakeFolders(target.parent_path(), madeFolders, problem)) return false;
    // Only files that did not exist before are recorded. Undo therefore deletes new files and
    // leaves replaced files with their new content.
    const bool existed = fs::exists(fs::symlink_status(target));
    if (!WriteWhole(target, file, problem)) return false;
    if (!existed) madeFiles.push_back(target);
    progress(++done, total, target.string());
    return true;
  };
  for (const auto& file : files) {
    if (!place(installDir / file.relative, file)) {
      undo();
      return false;
    }
  }
  // The menu entry is written last, so its failure also removes the files installed above.
  if (!place(UserApplicationsDir() / "Figmora.desktop", {"Figmora.desktop", entry, {}, false})) {
    undo();
    return false;
  }
  return true;
}

}  // namespace figmora
