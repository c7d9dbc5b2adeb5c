/*
 * Presents the records of an embedded payload blob as a file system. The constructor turns the
 * blob's directory into records whose data points straight into the blob. Reads open read-only
 * MemFile views of those bytes. Writes and updates go through a DataMemFile whose Close calls
 * Store, which either updates the size in place or replaces the record's data with a private copy.
 * Name look-ups are linear scans with ASCII case-insensitive comparison, and folder queries
 * compare each record name up to its last separator.
 */
#include "shared/ixa/datafilesys.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "plat/ascii.h"
#include "shared/ixa/payloadformat.h"
#include "shared/ixa/textconv.h"

namespace {

std::string NarrowName(const std::wstring& path) { return ixa::ToNarrow(path); }

// Up to and including the last backslash; empty when there is none.
std::size_t FolderLength(const std::string& name) {
  // Example: img\logo.png gives 4, the length of img\, while a name with no separator gives 0, the
  // top folder.
  std::size_t slash = name.rfind(ixa::kPayloadSeparator);
  return slash == std::string::npos ? 0 : slash + 1;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// DataMemFile

DataMemFile::DataMemFile(std::wstring name, DataFileSys* owner, MemFile* content, int openMode)
    : IxaFile(openMode), name_(std::move(name)), owner_(owner), content_(content) {}

DataMemFile::~DataMemFile() = default;

std::uint32_t DataMemFile::Read(void* buffer, std::uint32_t count) { return content_->Read(buffer, count); }

std::uint32_t DataMemFile::Write(const void* buffer, std::uint32_t count) {
  return content_->Write(buffer, count);
}

std::int64_t DataMemFile::Tell() { return content_->Tell(); }

std::int64_t DataMemFile::Seek(std::int64_t offset, int origin) { return content_->Seek(offset, origin); }

void* DataMemFile::Lock(int mode) { return content_->Lock(mode); }

void DataMemFile::Unlock() { content_->Unlock(); }

void DataMemFile::Close() {
  // The content is stored before it is closed, while its data pointer is still the one Store must
  // copy or keep.
  owner_->Store(name_, content_->Data(), content_->GetSize());
  content_->Close();
  content_ = nullptr;
  IxaFile::Close();
}

// ---------------------------------------------------------------------------------------------
// DataFileSys

DataFileSys::DataFileSys(const void* blob, std::size_t size) {
  // Records hold pointers into the caller's blob, offset past the payload header, so the blob must
  // stay valid for as long as this object and any file it opens.
  const auto* bytes = static_cast<const std::uint8_t*>(blob);
  ixa::PayloadDirectory directory = ixa::ReadPayloadDirectory(bytes, size);
  problem_ = std::move(directory.problem);
  records_.reserve(directory.entries.size());
  for (auto& entry : directory.entries) {
    Record record;
    record.name = std::move(entry.name);
    record.data = bytes + ixa::kPayloadHeaderSize + entry.offset;
    record.size = entry.size;
    records_.push_back(std::move(record));
  }
}

DataFileSys::~DataFileSys() = default;

// Returns the first record in insertion order whose name matches, ignoring ASCII case.
DataFileSys::Record* DataFileSys::FindRecord(const std::string& name) {
  for (auto& record : records_)
    if (plat::ascii::EqualsIgnoringCase(record.name, name)) return &record;
  return nullptr;
}

IxaFile* DataFileSys::OpenRead(const std::wstring& path) {
  LogPath(path);
  const Record* record = FindRecord(NarrowName(path));
  if (!record) return nullptr;
  // The view also receives the record's owned copy, when there is one, alongside the raw pointer.
  return new MemFile(record->data, record->size, record->owned, IxaFile::kReadOnly);
}

IxaFile* DataFileSys::OpenWrite(const std::wstring& path) {
  // Nothing is looked up or created now; the record appears or is replaced only when the returned
  // file is closed.
  return new DataMemFile(path, this, new MemFile(), IxaFile::kCreate);
}

IxaFile* DataFileSys::OpenUpdate(const std::wstring& path) {
  const Record* record = FindRecord(NarrowName(path));
  // Updating a missing name behaves like creating it empty.
  if (!record) return OpenWrite(path);
  auto* view = new MemFile(record->data, record->size, record->owned, IxaFile::kPayloadUpdate);
  return new DataMemFile(path, this, view, IxaFile::kPayloadUpdate);
}

bool DataFileSys::Exists(const std::wstring& path) { return FindRecord(NarrowName(path)) != nullptr; }

bool DataFileSys::DirExists(const std::wstring& path) {
  std::string folder = NarrowName(path);
  // A trailing separator is added so that img matches img\a but not images\a. Only folders that
  // directly hold a record count, since each record contributes just its own folder prefix.
  if (folder.empty() || folder.back() != ixa::kPayloadSeparator) folder.push_back(ixa::kPayloadSeparator);
  for (const auto& record : records_) {
    const std::size_t length = FolderLength(record.name);
    if (plat::ascii::EqualsIgnoringCase(std::string_view(record.name).substr(0, length), folder)) return true;
  }
  return false;
}

int DataFileSys::Find(std::vector<std::wstring>& list, const std::wstring& pattern, int flags) {
  const std::string narrowPattern = NarrowName(pattern);
  // The mask is not applied: every file of a matching folder is taken.
  const std::string folder = narrowPattern.substr(0, FolderLength(narrowPattern));
  std::vector<std::string> appended;
  for (const auto& record : records_) {
    const std::size_t length = FolderLength(record.name);
    const std::string recordFolder = record.name.substr(0, length);
    // Recursive search takes any record folder that starts with the pattern's folder: for the
    // pattern img\*.png, a record img\sub\a.png matches only with kFindRecursive.
    const bool matches = (flags & kFindRecursive) ? plat::ascii::StartsWithIgnoringCase(recordFolder, folder)
                                                  : plat::ascii::EqualsIgnoringCase(recordFolder, folder);
    if (!matches) continue;
    if (flags & kFindFolders) {
      const bool seen = std::any_of(appended.begin(), appended.end(), [&](const std::string& s) {
        return plat::ascii::EqualsIgnoringCase(s, recordFolder);
      });
      // In folder mode each folder is listed once, however many records share it.
      if (!seen) appended.push_back(recordFolder);
    } else {
      appended.push_back((flags & kFindFullPaths) ? record.name : record.name.substr(length));
    }
  }
  // Results are appended to list without clearing it, and the returned count covers only this
  // call.
  for (const auto& name : appended) list.push_back(ixa::ToWide(name));
  return static_cast<int>(appended.size());
}

bool DataFileSys::Delete(const std::wstring& path) {
  const std::string name = NarrowName(path);
  // Removes every matching record and reports success even when none matched.
  std::erase_if(records_, [&](const Record& record) { return plat::ascii::EqualsIgnoringCase(record.name, name); });
  return true;
}

bool DataFileSys::Rename(const std::wstring& from, const std::wstring& to) {
  const std::string oldName = NarrowName(from);
  const std::string newName = NarrowName(to);
  bool renamed = false;
  // Every record matching the old name is renamed; the result says whether at least one was found.
  for (auto& record : records_) {
    if (!plat::ascii::EqualsIgnoringCase(record.name, oldName)) continue;
    record.name = newName;
    renamed = true;
  }
  return renamed;
}

void DataFileSys::Store(const std::wstring& path, const std::uint8_t* data, std::int64_t size) {
  const std::string name = NarrowName(path);
  Record* record = FindRecord(name);
  const auto storedSize = static_cast<std::uint32_t>(std::max<std::int64_t>(size, 0));
  // When an updated file still points at the record's own bytes, only the size needs changing.
  if (record && record->data == data && data) {
    record->size = storedSize;  // still the very bytes the record points to
    return;
  }
  // A zero size still allocates one byte so the copy has a non-null pointer; if allocation fails
  // the record is left as it was.
  std::shared_ptr<std::uint8_t[]> copy(new (std::nothrow) std::uint8_t[storedSize ? storedSize : 1]);
  if (!copy) return;
  if (storedSize) std::memcpy(copy.get(), data, storedSize);
  if (!record) {
    // A name not yet known gets a new record at the end.
    records_.push_back(Record{name, nullptr, 0, nullptr});
    record = &records_.back();
  }
  record->data = copy.get();
  record->size = storedSize;
  record->owned = std::move(copy);
}
