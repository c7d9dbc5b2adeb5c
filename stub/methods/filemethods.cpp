// The "Files, folders and paths" rows of the common table. Paths come from our own pages and
// are used as they are; they never become formats.
#include <filesystem>
#include <fstream>
#include <system_error>

#include "plat/ascii.h"
#include "plat/fileversion.h"
#include "plat/folderchooser.h"
#include "plat/folders.h"
#include "plat/shelllink.h"
#include "plat/sysinfo.h"
#include "stub/core/commandline.h"
#include "stub/core/productinfo.h"
#include "stub/htmlui/htmlwindow.h"
#include "stub/jobs/filecheck.h"
#include "stub/methods/commonmethods.h"
#include "stub/methods/methodsupport.h"

namespace stubframework::htmlui {
namespace {

namespace fs = std::filesystem;

// The folder whose creation tells whether a destination can be written.
constexpr char kProbeFolderName[] = "STUB1719";

// The folder part of a path: up to its last separator, without it ("" when it has none).
std::string FolderOf(const std::string& path) {
  // Only '/' counts as a separator: "/a/b/c.exe" gives "/a/b", "c.exe" gives "", and "/x" gives ""
  // because the slash is at index 0.
  const std::size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

// A page names links as Windows does ("Figmora.lnk"); here a link is a desktop entry.
std::string LinkFileName(std::string name) {
  // A trailing ".lnk" in any letter case is cut first; then the platform's link extension is added
  // unless the name already ends with it (compared case-sensitively). "Setup.LNK" becomes "Setup"
  // plus "." and that extension. A name that is exactly ".lnk" is not cut, because the size test
  // needs something before the suffix.
  const std::string windowsSuffix = ".lnk";
  if (name.size() > windowsSuffix.size() &&
      plat::ascii::Lower(name.substr(name.size() - windowsSuffix.size())) == windowsSuffix)
    name.resize(name.size() - windowsSuffix.size());
  const std::string suffix = std::string(".") + plat::ShellLinkExtension();
  if (name.size() < suffix.size() || name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    name += suffix;
  return name;
}

// Answers by trying to create a probe subfolder. Any error other than file_exists counts as
// read-only, so a missing folder and a refused create both give true, while a probe that already
// exists gives false.
bool ProbeReadOnly(const std::string& folder) {
  const fs::path probe = fs::path(folder) / kProbeFolderName;
  std::error_code ec;
  fs::create_directory(probe, ec);
  const bool readOnly = ec && ec != std::errc::file_exists;
  // Only a folder goes, and only when it is empty (one that was there before too).
  std::error_code ignored;
  // symlink_status keeps a link that has the probe's name from being followed. fs::remove deletes
  // a directory only when it is empty, so a non-empty one with that name is left alone.
  if (fs::symlink_status(probe, ignored).type() == fs::file_type::directory) fs::remove(probe, ignored);
  return readOnly;
}

std::string FileSizeText(const std::string& path) {
  std::error_code ec;
  // Anything that is not a regular file (missing, a folder) or that cannot be opened reads as "0",
  // the same answer an empty file gives.
  if (!fs::is_regular_file(path, ec)) return "0";
  // Opening at the end (ate) makes tellg give the byte count without reading the contents.
  std::ifstream file(path, std::ios::binary | std::ios::ate);
  if (!file) return "0";
  const std::streamoff size = file.tellg();
  return size < 0 ? "0" : std::to_string(static_cast<unsigned long long>(size));
}

std::string FileVersionText(const std::string& extension, const std::string& file) {
  // The extension is compared in upper case, so ".msi" and ".Msi" both read the MSI product
  // version. Any other extension, or a file that has no version, gives an empty string.
  if (plat::ascii::Upper(extension) == ".MSI") return plat::msi::ReadProductVersion(file).value_or("");
  if (plat::ascii::Upper(extension) == ".EXE") return plat::ReadProgramVersion(file).value_or("");
  return {};
}

HResult isFileExists(ExternalMethods& table, int kind, const DispParams& args, Variant* result) {
  if (HResult hr = AcceptCall(table, kind, kMethodOrGetCall, args, {VT_BSTR}); hr != S_OK) return hr;
  const std::string& path = args.args[0].str;
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link still counts as existing; a lookup
  // that fails gives false.
  const bool exists = fs::exists(fs::symlink_status(path, ec));
  LogDebug(table, "args: %s, Result: %s", path.c_str(), exists ? "exist" : "not exist");
  return Return(result, Variant::Bool(exists));
}

HResult createDirectory(ExternalMethods& table, int kind, const DispParams& args, Variant* result) {
  if (HResult hr = AcceptCall(table, kind, kMethodOrGetCall, args, {VT_BSTR}); hr != S_OK) return hr;
  std::error_code ec;
  // create_directories makes missing parent folders as well. It returns false when the folder was
  // already there, so an existing folder answers false just as a failure does.
  const bool created = fs::create_directories(args.args[0].str, ec) && !ec;
  return Return(result, Variant::Bool(created));
}

HResult isDestReadOnly(ExternalMethods& table, int kind, const DispParams& args, Variant* result) {
  LogDebug(table, "EMisDestReadOnly");
  if (HResult hr = AcceptCall(table, kind, kMethodOrGetCall, args, {VT_BSTR}); hr != S_OK) return hr;
  const std::string& folder = args.args[0].str;
  const bool readOnly = ProbeReadOnly(folder);
  LogDebug(table, "args: %s, Result: %s", folder.c_str(), readOnly ? "readonly" : "not readonly");
  return Return(result, Variant::Bool(readOnly));
}

HResult getDiskAvailableSpace(ExternalMethods& table, int kind, const DispParams& args, Variant* result) {
  LogDebug(table, "EMGetDiskAvailableSpace");
  if (HResult hr = AcceptCall(table, kind, kMethodOrGetCall, args, {VT_BSTR}); hr != S_OK) return hr;
  const std::string& path = args.args[0].str;
  // A query that fails gives 0, sent as "0"; the count always travels to the page as text, not as
  // a number.
  const std::string free = std::to_string(plat::FreeDiskSpace(path).value_or(0));
  // The record names the path only: its format has no place for the result.
  LogDebug(table, "EMGetDiskAvailableSpace args: %s, Result", path.c_str());
  return Return(result, Variant::String(free));
}

HResult getFileSize(ExternalMethods& table, int kind, const DispParams& args, Variant* result) {
  LogDebug(table, "EMGetFileSize");
  if (HResult hr = AcceptCall(table, kind, kMethodOrGetCall, args, {VT_BSTR}); hr != S_OK) return hr;
  const std::string size = FileSizeText(args.args[0].str);
  LogDebug(table, "EMGetFileSize %s", size.c_str());
  return Return(result, Variant::String(size));
}

HResult getCrc(ExternalMethods& table, int kind, const DispParams& args, Variant* result) {
  LogDebug(table, "EMGetCRC");
  if (HResult hr = AcceptCall(table, kind, kMethodOrGetCall, args, {VT_BSTR}); hr != S_OK) return hr;
  const std::string& path = args.args[0].str;
  // A file whose CRC cannot be read answers the CRC text of 0, not an error.
  const std::string crc = jobs::CrcText(jobs::GetFileCrc(path).value_or(0));
  LogDebug(table, "EMGetCRC args %s, Result %s", path.c_str(), crc.c_str());
  return Return(result, Variant::String(crc));
}

HResult getFileVersion(ExternalMethods& table, int kind, const DispParams& args, Variant* result) {
  LogDebug(table, "EMGetMSIFileVersion");
  if (HResult hr = AcceptCall(table, kind, kMethodOrGetCall, args, {VT_BSTR, VT_BSTR}); hr != S_OK) return hr;
  const std::string& file = args.args[0].str;
  const std::string version = FileVersionText(args.args[1].str, file);
  LogDebug(table, "EMGetMSIFileVersion args %s, Result %s", file.c_str(), version.c_str());
  return Return(result, Variant::String(version));
}

HResult selectFolder(ExternalMethods& table, int kind, const DispParams& args, Variant* result) {
  LogDebug(table, "EMSelectFolder");
  if (HResult hr = AcceptCall(table, kind, kMethodOrGetCall, args, {VT_BSTR}); hr != S_OK) return hr;
  const std::string& initial = args.args[0].str;
  // Without a window the chooser is shown with no owner.
  plat::ui::WebWindow* owner = table.window() ? &table.window()->web() : nullptr;
  // A cancelled chooser leaves the initial folder.
  const std::string chosen = plat::ui::ChooseFolder(owner, initial).value_or(initial);
  LogDebug(table, "EMSelectFolder args %s, Result %s", initial.c_str(), chosen.c_str());
  return Return(result, Variant::String(chosen));
}

HResult getCurrentPath(ExternalMethods& table, int kind, const DispParams& args, Variant* result) {
  LogDebug(table, "EMGetCurrentPath");
  if (HResult hr = AcceptCall(table, kind, kMethodCall, args, {}); hr != S_OK) return hr;
  // Uses the folder of the launcher path given on the command line; when there is none, it uses
  // the folder of this program's own path.
  const std::string path = FolderOf(table.app().commandLine.shortcut().value_or(plat::ExecutablePath()));
  LogDebug(table, "EMGetCurrentPath %s", path.c_str());
  return Return(result, Variant::String(path));
}

HResult getDesktopPath(ExternalMethods& table, int kind, const DispParams& args, Variant* result) {
  LogDebug(table, "EMGetDesktopPath");
  if (HResult hr = AcceptCall(table, kind, kMethodCall, args, {}); hr != S_OK) return hr;
  const std::string desktop = plat::GetFolder(plat::Folder::Desktop);
  LogDebug(table, "EMGetDesktopPath %s", desktop.c_str());
  return Return(result, Variant::String(desktop));
}

HResult getTempPath(ExternalMethods& table, int kind, const DispParams& args, Variant* result) {
  LogDebug(table, "EMGetTempPath");
  if (HResult hr = AcceptCall(table, kind, kMethodOrGetCall, args, {VT_BSTR}); hr != S_OK) return hr;
  const std::string& name = args.args[0].str;
  // An empty name falls back to the product id, so the folder becomes the temp folder plus "/"
  // plus that id.
  const std::string folder = plat::GetFolder(plat::Folder::Temp) + "/" +
                             (name.empty() ? table.app().product.productId() : name);
  // The last level only: a missing parent is not made.
  std::error_code ignored;
  fs::create_directory(folder, ignored);
  // The answer always ends in "/", even when the folder could not be created.
  const std::string path = folder + "/";
  LogDebug(table, "EMGetTempPath %s", path.c_str());
  return Return(result, Variant::String(path));
}

HResult manageDesktopShortcut(ExternalMethods& table, int kind, const DispParams& args, Variant*) {
  if (HResult hr = AcceptCall(table, kind, kMethodCall, args, {VT_BOOL, VT_BSTR}); hr != S_OK) return hr;
  const std::string& name = args.args[1].str;
  const bool create = args.args[0].boolean;
  // An empty name does nothing. Creating a link also needs a launcher path from the command line,
  // and without one no link is made; the page gets S_OK in every case.
  if (!name.empty()) {
    const std::string linkPath = plat::GetFolder(plat::Folder::Desktop) + "/" + LinkFileName(name);
    if (!create) {
      std::error_code ignored;
      fs::remove(linkPath, ignored);
    } else if (std::optional<std::string> launcher = table.app().commandLine.shortcut()) {
      plat::ShellLink link;
      link.target = *launcher;
      link.workingDir = FolderOf(*launcher);
      // The link starts the launcher in its own folder; the result of the save is not passed back
      // to the page.
      plat::SaveShellLink(link, linkPath);
    }
  }
  LogDebug(table, "EMManageDesktopShortcut Result: %s", name.c_str());
  return S_OK;
}

}  // namespace

// Each row's kind sets which call forms the table accepts for that name.
void RegisterFileMethods(ExternalMethods& table) {
  table.Register("isFileExists", isFileExists, kMethodOrGetCall);
  table.Register("createDirectory", createDirectory, kMethodOrGetCall);
  table.Register("isDestReadOnly", isDestReadOnly, kMethodOrGetCall);
  table.Register("getDiskAvailableSpace", getDiskAvailableSpace, kMethodOrGetCall);
  table.Register("getFileSize", getFileSize, kMethodOrGetCall);
  table.Register("getCrc", getCrc, kMethodOrGetCall);
  table.Register("getFileVersion", getFileVersion, kMethodOrGetCall);
  table.Register("selectFolder", selectFolder, kMethodOrGetCall);
  table.Register("getCurrentPath", getCurrentPath, kMethodCall);
  table.Register("getDesktopPath", getDesktopPath, kMethodCall);
  table.Register("getTempPath", getTempPath, kMethodOrGetCall);
  table.Register("manageDesktopShortcut", manageDesktopShortcut, kMethodCall);
}

}  // namespace stubframework::htmlui
