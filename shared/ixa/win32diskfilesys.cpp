/*
 * Implements FileSys on the local disk. Each wide path is turned into UTF-8 with ToDiskPath and
 * handed to the plat layer for opening, status, listing, deleting, renaming, making folders,
 * copying and file times. Opening goes through Win32DiskFile::Open with the mode for each use.
 * Find lists one folder by mask and can recurse into real sub-folders. CopyFrom lets the system
 * copy between two disk files and otherwise falls back to FileSys's chunked copy.
 */
#include "shared/ixa/win32diskfilesys.h"

#include "plat/diskfile.h"
#include "shared/ixa/textconv.h"
#include "shared/ixa/win32diskfile.h"

namespace {

// Only ASCII can be a separator, so a wide character is never narrowed into one by truncation.
bool IsSeparator(wchar_t c) { return c < 0x80 && plat::IsPathSeparator(static_cast<char>(c)); }

// Everything up to and including the last separator.
std::wstring FolderPart(const std::wstring& path) {
  for (std::size_t i = path.size(); i > 0; --i)
    if (IsSeparator(path[i - 1])) return path.substr(0, i);
  return {};
}

DateTimeParts ToParts(std::int64_t epochMs) {
  plat::LocalTimeParts local = plat::SplitLocalTime(epochMs);
  DateTimeParts parts;
  parts.day = local.day;
  parts.month = local.month;
  parts.year = local.year;
  parts.hour = local.hour;
  parts.minute = local.minute;
  parts.second = local.second;
  parts.millisecond = local.millisecond;
  return parts;
}

bool StatWide(const std::wstring& path, plat::DiskEntryInfo& info) {
  return plat::StatPath(ixa::ToDiskPath(path), info);
}

}  // namespace

IxaFile* Win32DiskFileSys::OpenWrite(const std::wstring& path) {
  return Win32DiskFile::Open(path, IxaFile::kCreate);
}

IxaFile* Win32DiskFileSys::OpenRead(const std::wstring& path) {
  IxaFile* file = Win32DiskFile::Open(path, IxaFile::kReadOnly);
  LogPath(path);
  return file;
}

IxaFile* Win32DiskFileSys::OpenUpdate(const std::wstring& path) {
  return Win32DiskFile::Open(path, IxaFile::kOpenAlways);
}

bool Win32DiskFileSys::Exists(const std::wstring& path) {
  plat::DiskEntryInfo info;
  // A folder of that name counts as no file.
  return StatWide(path, info) && !info.isFolder;
}

bool Win32DiskFileSys::DirExists(const std::wstring& path) {
  std::wstring folder = path;
  // A trailing separator is dropped so the folder itself is looked up; "/" becomes empty, the
  // look-up fails, and the listing below tries the bare separator.
  if (!folder.empty() && IsSeparator(folder.back())) folder.pop_back();
  plat::DiskEntryInfo info;
  if (StatWide(folder, info)) return info.isFolder;
  // Nothing of that name: a volume root is still a folder when it lists anything.
  std::vector<plat::DiskDirEntry> entries;
  return plat::ListFolder(ixa::ToDiskPath(folder) + plat::kPathSeparator, "*", entries) &&
         !entries.empty();
}

int Win32DiskFileSys::Find(std::vector<std::wstring>& list, const std::wstring& pattern,
                           int flags) {
  const std::wstring folder = FolderPart(pattern);
  const std::wstring mask = pattern.substr(folder.size());
  const std::string diskFolder = ixa::ToDiskPath(folder);
  std::vector<plat::DiskDirEntry> entries;
  // A failed listing leaves no entries, so nothing is added.
  plat::ListFolder(diskFolder, ixa::ToDiskPath(mask), entries);
  const bool wantFolders = (flags & kFindFolders) != 0;
  int added = 0;
  for (const auto& entry : entries) {
    // Folders are taken only with kFindFolders, and files only without it.
    if (entry.isFolder != wantFolders) continue;
    std::wstring name = ixa::FromDiskPath(entry.name);
    list.push_back((flags & kFindFullPaths) ? folder + name : name);
    ++added;
  }
  if (!(flags & kFindRecursive)) return added;

  std::vector<plat::DiskDirEntry> subfolders;
  // The folder is listed again with "*" because the mask need not match the sub-folder names.
  plat::ListFolder(diskFolder, "*", subfolders);
  for (const auto& sub : subfolders) {
    // A linked folder may lead back up the tree; only real sub-folders are walked.
    if (!sub.isFolder || sub.isLink) continue;
    const std::wstring subName = ixa::FromDiskPath(sub.name) + static_cast<wchar_t>(plat::kPathSeparator);
    std::vector<std::wstring> inner;
    Find(inner, folder + subName + mask, flags);
    for (auto& found : inner) list.push_back((flags & kFindFullPaths) ? found : subName + found);
    added += static_cast<int>(inner.size());
  }
  return added;
}

bool Win32DiskFileSys::Delete(const std::wstring& path) {
  return plat::DeleteDiskFile(ixa::ToDiskPath(path));
}

bool Win32DiskFileSys::Rename(const std::wstring& from, const std::wstring& to) {
  return plat::MoveDiskEntry(ixa::ToDiskPath(from), ixa::ToDiskPath(to));
}

bool Win32DiskFileSys::MakeDir(const std::wstring& path) {
  if (DirExists(path)) return true;
  std::string full = ixa::ToDiskPath(path);
  // The separator added at the end makes the loop create the last folder too.
  if (full.empty() || !plat::IsPathSeparator(full.back())) full.push_back(plat::kPathSeparator);
  for (std::size_t i = 0; i < full.size(); ++i) {
    if (!plat::IsPathSeparator(full[i])) continue;
    // Each separator ends a prefix, taken left to right: "/a/b" gives "", "/a" and "/a/b".
    const std::string prefix = full.substr(0, i);
    if (plat::IsVolumePrefix(prefix)) continue;
    plat::DiskEntryInfo info;
    if (plat::StatPath(prefix, info) && info.isFolder) continue;
    // The first failure returns false; folders already made stay.
    if (!plat::CreateOneFolder(prefix)) return false;
  }
  return true;
}

bool Win32DiskFileSys::CopyFrom(IxaFile* file, const std::wstring& to, std::uint32_t chunk,
                                void* buffer, std::atomic<std::int32_t>* copied,
                                std::atomic<std::int32_t>* total) {
  auto* source = dynamic_cast<Win32DiskFile*>(file);
  // Any source other than a disk file takes the generic chunked copy.
  if (!source) return FileSys::CopyFrom(file, to, chunk, buffer, copied, total);
  return CopyFromWith(file, to, total, [&](IxaFile& opened, std::int64_t remaining) {
    auto* target = dynamic_cast<Win32DiskFile*>(&opened);
    if (!target) return CopyChunks(*file, opened, remaining, chunk, buffer, copied, total);
    const auto count = static_cast<std::uint64_t>(remaining);
    // Progress stores the bytes done in `copied`, and a `total` holding kCancelled stops the copy;
    // success needs every byte copied.
    return plat::CopyDiskData(source->disk(), target->disk(), count, [&](std::uint64_t done) {
             if (copied) copied->store(static_cast<std::int32_t>(done));
             return !total || total->load() != kCancelled;
           }) == count;
  });
}

bool Win32DiskFileSys::GetTimes(const std::wstring& path, DateTimeParts* write,
                                DateTimeParts* creation, DateTimeParts* access) {
  plat::DiskEntryInfo info;
  if (!StatWide(path, info)) return false;
  // A null pointer skips that time.
  if (write) *write = ToParts(info.writeTime);
  if (creation) *creation = ToParts(info.creationTime);
  if (access) *access = ToParts(info.accessTime);
  return true;
}

bool Win32DiskFileSys::SetTimes(const std::wstring& path, const DateTimeParts& parts,
                                bool setWrite, bool setCreation, bool setAccess) {
  plat::LocalTimeParts local;
  local.year = parts.year;
  local.month = parts.month;
  local.day = parts.day;
  local.hour = parts.hour;
  local.minute = parts.minute;
  local.second = parts.second;
  local.millisecond = parts.millisecond;
  std::int64_t moment = 0;
  if (!plat::JoinLocalTime(local, moment)) return false;
  if (!setWrite && !setAccess) {
    plat::DiskEntryInfo info;
    // Nothing is written here. With only the creation time asked, the result just says the path
    // exists; with none asked, it is false.
    return setCreation && StatWide(path, info);
  }
  // Write and access times both get the same moment; the one not asked for is passed as null.
  return plat::SetDiskTimes(ixa::ToDiskPath(path), setWrite ? &moment : nullptr,
                            setAccess ? &moment : nullptr);
}

bool Win32DiskFileSys::GetFileSize(const std::wstring& path, std::int64_t& size) {
  plat::DiskEntryInfo info;
  if (!StatWide(path, info)) return false;
  // Folders report size 0.
  size = info.isFolder ? 0 : static_cast<std::int64_t>(info.size);
  return true;
}
