// What the sample suite's setup writes: its files into the installation folder and a menu entry
// into the user's applications folder. Every file is written beside its place and renamed, so it
// stands whole or not at all. Single-threaded (the setup program's main thread).
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace figmora {

// One file to install: its place below the installation folder and where its bytes come from
// (`content`, or the file `source` when that is not empty).
struct InstallFile {
  std::filesystem::path relative;
  std::string content;
  std::filesystem::path source;
  bool executable = false;
};

// The files built into the program: the product's launcher, its read-me and version file.
std::vector<InstallFile> BuiltInFiles();

// The regular files below `folder` (the "Files" folder that a ZIP package carries beside
// setup.exe), at most `limit` of them; links are not followed. Empty when there is no folder.
std::vector<InstallFile> FilesBelow(const std::filesystem::path& folder, std::size_t limit, std::string& problem);

// ~/.local/opt/Figmora; $XDG_DATA_HOME/applications (or ~/.local/share/applications).
std::filesystem::path DefaultInstallDir();
std::filesystem::path UserApplicationsDir();

// The menu entry that starts the launcher in `installDir`; empty when the folder's name cannot
// stand in an entry (a line break or another control character).
std::string DesktopEntry(const std::filesystem::path& installDir);

// Writes `bytes` (or a copy of `source`) to `target` through a file created exclusively beside
// it and renamed over it. False with the reason in `problem`.
bool WriteWhole(const std::filesystem::path& target, const InstallFile& file, std::string& problem);

// Installs `files` below `installDir` and the menu entry, calling `progress(done, total, name)`
// after each. On failure removes the files and folders this run created and says why.
bool Install(const std::filesystem::path& installDir, const std::vector<InstallFile>& files,
             const std::function<void(std::size_t, std::size_t, const std::string&)>& progress,
             std::string& problem);

}  // namespace figmora
