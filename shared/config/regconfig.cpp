/*
 * Implements a wxConfigBase store on the registry layer. The constructor derives a user-wide and a
 * machine-wide root place from the vendor and application names. SetPath keeps a normalized "/a/b"
 * path in path_ and rebuilds from it the current pair of places, local_ and global_. Every read,
 * enumeration and write reopens keys from those places for that one call. Reads and enumerations
 * look in local_ first and, only when useGlobal_ is set, in global_; writes, renames and deletions
 * touch local_ alone. SetLocalKey can redirect local_, but the next SetPath or RestoreLocalKey
 * undoes it, so a redirect must come after the path is set.
 */
#include "shared/config/regconfig.h"

#include <cstdint>
#include <limits>
#include <vector>

#include <wx/log.h>
#include <wx/tokenzr.h>

#include "shared/config/appidentity.h"
#include "shared/config/regtree.h"

namespace reg = plat::reg;

namespace {

// First component of both root paths; RootPath appends the vendor and application names to it.
constexpr char kSoftwareKey[] = "Software";

// Every key and value name crosses into the registry layer as UTF-8 and comes back through
// FromUtf8.
std::string Utf8(const wxString& s) {
  return s.utf8_string();
}

wxString FromUtf8(const std::string& s) {
  return wxString::FromUTF8(s);
}

// "Software\<vendor>\<application>"; names may themselves hold "\" (a deeper place).
std::string RootPath(const wxString& appName, const wxString& vendorName) {
  // Vendor "V" and application "A" give "Software\V\A"; an empty vendor gives "Software\A"; both
  // empty give "Software".
  std::string path = kSoftwareKey;
  for (const wxString& part : {vendorName, appName})
    if (!part.empty()) path += "\\" + Utf8(part);
  return path;
}

std::string JoinKeyPath(const std::string& base, const std::string& sub) {
  // Empty sides drop out, so a join never yields a leading, trailing or doubled separator: ("",
  // "a") gives "a" and ("x", "") gives "x".
  if (sub.empty()) return base;
  if (base.empty()) return sub;
  return base + "\\" + sub;
}

// "/a/b" -> "a\b".
std::string SubKeyOfPath(const wxString& path) {
  std::string sub;
  // wxTOKEN_STRTOK drops empty tokens, so "//a///b/" also yields "a\b", and "/" yields "", which
  // keeps the place at the root key.
  for (const wxString& part : wxStringTokenize(path, "/", wxTOKEN_STRTOK))
    sub = JoinKeyPath(sub, Utf8(part));
  return sub;
}

// Resolves `path` against `current` with the toolkit's rules: absolute when it begins with "/",
// "." and empty components are skipped, ".." goes up. The result is "" or "/a/b".
wxString NormalizePath(const wxString& current, const wxString& path) {
  std::vector<wxString> parts;
  // An empty path counts as absolute, so SetPath("") goes to the root. Trace: current "/a/b" and
  // path "../c" start from [a, b], ".." pops b, c is pushed, and the result is "/a/c". A ".." at
  // the root stays at the root.
  const bool absolute = path.empty() || path[0] == '/';
  if (!absolute)
    for (const wxString& part : wxStringTokenize(current, "/", wxTOKEN_STRTOK)) parts.push_back(part);
  for (const wxString& part : wxStringTokenize(path, "/", wxTOKEN_STRTOK)) {
    if (part == ".") continue;
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(part);
  }
  wxString result;
  // Each part gets a leading "/", so with no parts the result is "" for the root, never "/".
  for (const wxString& part : parts) result << '/' << part;
  return result;
}

bool OpenPlace(const std::string& path, reg::Root root, reg::View view, reg::Access access,
               reg::Key& key) {
  // Any failure, a missing key included, becomes false, and callers treat that as "absent".
  return reg::Key::Open(root, path, access, view, key) == reg::kSuccess;
}

wxString FullName(reg::Root root, const std::string& path) {
  wxString name = FromUtf8(std::string(reg::RootName(root)));
  // Used only for messages: the root's name from the layer, then "\" and the path below it.
  if (!path.empty()) name << '\\' << FromUtf8(path);
  return name;
}

void LogWriteFailure(const wxString& keyName, const wxString& valueName, reg::Status status) {
  // Goes through wxLogError, so it is shown only while a log target is active.
  wxLogError("Can't set the registry value '%s' of the key '%s': %s", valueName, keyName,
             FromUtf8(reg::StatusMessage(status)));
}

}  // namespace

scRegConfig::scRegConfig(const wxString& appName, const wxString& vendorName,
                         const wxString& /*localFilename*/, const wxString& /*globalFilename*/,
                         long style)
    : wxConfigBase(appName.empty() ? scAppName() : appName,
                   vendorName.empty() ? scAppVendorName() : vendorName, wxEmptyString,
                   wxEmptyString, style) {
  // Both roots share one path and differ only in the hive.
  const std::string root = RootPath(GetAppName(), GetVendorName());
  localRoot_ = {reg::Root::CurrentUser, root, reg::View::Default};
  globalRoot_ = {reg::Root::LocalMachine, root, reg::View::Default};
  useGlobal_ = (style & wxCONFIG_USE_GLOBAL_FILE) != 0;
  // path_ starts empty, so the current places begin at the roots themselves.
  local_ = localRoot_;
  global_ = globalRoot_;
  // The user-wide root exists from the first use on; a failure shows at the first write.
  reg::Key created;
  // Only the key's existence matters here: `created` closes when it leaves scope, and the returned
  // status is not looked at.
  reg::Key::Create(localRoot_.root, localRoot_.path, reg::Access::Write, localRoot_.view, created);
}

scRegConfig::~scRegConfig() = default;

void scRegConfig::SetPath(const wxString& path) {
  // A relative path resolves against the old path_, so path_ must be updated before the places are
  // rebuilt. Rebuilding local_ also drops any redirect made by SetLocalKey.
  path_ = NormalizePath(path_, path);
  const std::string sub = SubKeyOfPath(path_);
  local_ = {localRoot_.root, JoinKeyPath(localRoot_.path, sub), localRoot_.view};
  global_ = {globalRoot_.root, JoinKeyPath(globalRoot_.path, sub), globalRoot_.view};
}

void scRegConfig::SetLocalKey(const KeyPlace& place) {
  // global_ stays as it is, so reads still fall back to the machine-wide key of the current path.
  local_ = place;
}

void scRegConfig::RestoreLocalKey() {
  // Rebuilds local_ exactly as SetPath does for an unchanged path_.
  local_ = {localRoot_.root, JoinKeyPath(localRoot_.path, SubKeyOfPath(path_)), localRoot_.view};
}

wxString scRegConfig::GetLocalKeyName() const {
  // Reflects a redirect made by SetLocalKey, because it reads local_ rather than the root.
  return FullName(local_.root, local_.path);
}

// --- enumeration ---

wxArrayString scRegConfig::MergedNames(bool groups) const {
  // Order is the user-wide names as the layer returns them, then the machine-wide names not seen
  // yet. The comparison ignores case, so a user-wide "Zoom" hides a machine-wide "zoom" and keeps
  // its own spelling.
  wxArrayString merged;
  auto add = [&](const KeyPlace& place) {
    reg::Key key;
    // A place that can't be opened or listed adds nothing; it does not fail the whole enumeration.
    if (!OpenPlace(place.path, place.root, place.view, reg::Access::Read, key)) return;
    std::vector<std::string> names;
    if ((groups ? key.SubKeyNames(names) : key.ValueNames(names)) != reg::kSuccess) return;
    for (const std::string& name : names) {
      const wxString wxName = FromUtf8(name);
      // The default value has no name and is no entry of the store.
      if (!groups && wxName.empty()) continue;
      if (merged.Index(wxName, /*bCase=*/false) == wxNOT_FOUND) merged.Add(wxName);
    }
  };
  add(local_);
  if (useGlobal_) add(global_);
  return merged;
}

bool scRegConfig::NextName(bool groups, wxString& name, long& index) const {
  // The list is rebuilt on each call and index is just a position in it, so the store keeps no
  // enumeration state. Writes between calls can shift what an index names.
  const wxArrayString names = MergedNames(groups);
  // A negative or past-the-end index ends the enumeration; on success index moves forward by one
  // for the next call.
  if (index < 0 || static_cast<size_t>(index) >= names.size()) return false;
  name = names[static_cast<size_t>(index++)];
  return true;
}

bool scRegConfig::GetFirstGroup(wxString& name, long& index) const {
  index = 0;
  return NextName(true, name, index);
}

bool scRegConfig::GetNextGroup(wxString& name, long& index) const {
  return NextName(true, name, index);
}

bool scRegConfig::GetFirstEntry(wxString& name, long& index) const {
  index = 0;
  return NextName(false, name, index);
}

bool scRegConfig::GetNextEntry(wxString& name, long& index) const {
  return NextName(false, name, index);
}

size_t scRegConfig::CountBelow(const wxString& group, bool groups) const {
  // The trailing "/" makes the whole argument a path, so the changer enters the group itself and
  // restores the old path when it leaves scope. The recursion runs back through GetNumberOf* with
  // recursive set.
  wxConfigPathChanger changer(this, group + "/");
  return groups ? GetNumberOfGroups(true) : GetNumberOfEntries(true);
}

size_t scRegConfig::GetNumberOfEntries(bool recursive) const {
  // Example: 2 entries here, a group G with 3 entries, and G/H with 1 entry give 2 + (3 + 1) = 6.
  size_t count = MergedNames(false).size();
  if (recursive)
    for (const wxString& group : MergedNames(true)) count += CountBelow(group, false);
  return count;
}

size_t scRegConfig::GetNumberOfGroups(bool recursive) const {
  const wxArrayString groups = MergedNames(true);
  size_t count = groups.size();
  if (recursive)
    for (const wxString& group : groups) count += CountBelow(group, true);
  return count;
}

// --- tests for existence ---

bool scRegConfig::HasGroup(const wxString& name) const {
  // The changer selects the parent path of `name`, and Name() is its last component, so "a/b"
  // tests subkey "b" of the key at "a". An empty last component, as in "" or a trailing "/",
  // answers false.
  wxConfigPathChanger changer(this, name);
  const std::string sub = Utf8(changer.Name());
  if (sub.empty()) return false;
  auto has = [&](const KeyPlace& place) {
    reg::Key key;
    return OpenPlace(place.path, place.root, place.view, reg::Access::Read, key) &&
           sc::HasSubKey(key, sub);
  };
  return has(local_) || (useGlobal_ && has(global_));
}

bool scRegConfig::HasEntry(const wxString& name) const {
  // Any value type counts here, including the types that GetEntryType reports as Type_Unknown.
  reg::Value value;
  return ReadValue(name, value);
}

wxConfigBase::EntryType scRegConfig::GetEntryType(const wxString& name) const {
  reg::Value value;
  if (!ReadValue(name, value)) return Type_Unknown;
  switch (value.type) {
    case reg::ValueType::Sz:
    case reg::ValueType::ExpandSz:
      return Type_String;
    case reg::ValueType::Dword:
    case reg::ValueType::DwordBigEndian:
    case reg::ValueType::Qword:
      return Type_Integer;
    default:
      return Type_Unknown;
  }
}

bool scRegConfig::Flush(bool) {
  // Keys are opened and closed within each operation, so nothing is left buffered.
  return true;  // every registry write is stored at once
}

// --- reading ---

bool scRegConfig::ReadValue(const wxString& key, reg::Value& value) const {
  // For "a/b" the changer selects path "a" for the duration of the call, so local_ and global_
  // point at that key while the lambda runs.
  wxConfigPathChanger changer(this, key);
  const std::string name = Utf8(changer.Name());
  if (name.empty()) return false;
  auto read = [&](const KeyPlace& place) {
    reg::Key regKey;
    return OpenPlace(place.path, place.root, place.view, reg::Access::Read, regKey) &&
           regKey.QueryValue(name, value) == reg::kSuccess;
  };
  // The short-circuit keeps the machine-wide key unopened once the user-wide read succeeds, so a
  // user-wide value always shadows a machine-wide value of the same name.
  return read(local_) || (useGlobal_ && read(global_));
}

bool scRegConfig::DoReadString(const wxString& key, wxString* value) const {
  reg::Value raw;
  if (!ReadValue(key, raw)) return false;
  const std::optional<std::string> text = raw.AsString();
  // A value with no string form fails like a missing entry and leaves *value untouched.
  if (!text) return false;
  *value = FromUtf8(*text);
  return true;
}

bool scRegConfig::DoReadLong(const wxString& key, long* value) const {
  reg::Value raw;
  if (!ReadValue(key, raw)) return false;
  // A REG_DWORD holds the 32 bits of a Windows long, so it is read back with its sign.
  if (const auto dword = raw.AsDword()) {
    *value = static_cast<std::int32_t>(*dword);
    return true;
  }
  // Tried only when the value has no DWORD form.
  if (const auto qword = raw.AsQword()) {
    *value = static_cast<long>(*qword);
    return true;
  }
  return false;
}

bool scRegConfig::DoReadLongLong(const wxString& key, wxLongLong_t* value) const {
  long shorter = 0;
  // Goes through DoReadLong, so the DWORD sign rule applies here as well.
  if (!DoReadLong(key, &shorter)) return false;
  *value = shorter;
  return true;
}

bool scRegConfig::DoReadBinary(const wxString& key, wxMemoryBuffer* buffer) const {
  reg::Value raw;
  // Only REG_BINARY qualifies; a string or an integer under the name fails the read.
  if (!ReadValue(key, raw) || raw.type != reg::ValueType::Binary) return false;
  // Cleared first so the buffer ends up holding this value alone.
  buffer->Clear();
  buffer->AppendData(raw.data.data(), raw.data.size());
  return true;
}

// --- writing ---

bool scRegConfig::WriteLocalValue(const wxString& name, const reg::Value& value) {
  reg::Key key;
  // Create rather than Open, so a write into a group that has no key yet still succeeds.
  reg::Status status =
      reg::Key::Create(local_.root, local_.path, reg::Access::Write, local_.view, key);
  if (status == reg::kSuccess) status = key.SetValue(Utf8(name), value);
  if (status == reg::kSuccess) return true;
  // The key name comes from local_, so a redirected key is named correctly in the message.
  LogWriteFailure(GetLocalKeyName(), name, status);
  return false;
}

bool scRegConfig::WriteValue(const wxString& key, const reg::Value& value) {
  wxConfigPathChanger changer(this, key);
  // An empty name (a path ending in "/") and any name that IsImmutable accepts are refused without
  // a log message.
  if (changer.Name().empty() || IsImmutable(changer.Name())) return false;
  return WriteLocalValue(changer.Name(), value);
}

bool scRegConfig::DoWriteString(const wxString& key, const wxString& value) {
  return WriteValue(key, reg::Value::String(Utf8(value)));
}

bool scRegConfig::DoWriteLong(const wxString& key, long value) {
  // REG_DWORD as on Windows, where a long has 32 bits; wider values need a REG_QWORD.
  const bool fits = value >= std::numeric_limits<std::int32_t>::min() &&
                    value <= static_cast<long>(std::numeric_limits<std::uint32_t>::max());
  if (fits) return WriteValue(key, reg::Value::Dword(static_cast<std::uint32_t>(value)));
  return WriteValue(key, reg::Value::Qword(static_cast<std::uint64_t>(value)));
}

bool scRegConfig::DoWriteLongLong(const wxString& key, wxLongLong_t value) {
  // Routed through DoWriteLong, so the same DWORD or QWORD choice applies.
  return DoWriteLong(key, static_cast<long>(value));
}

bool scRegConfig::DoWriteBinary(const wxString& key, const wxMemoryBuffer& buffer) {
  const auto* bytes = static_cast<const std::uint8_t*>(buffer.GetData());
  return WriteValue(key, reg::Value::Binary({bytes, bytes + buffer.GetDataLen()}));
}

// --- renaming and deleting, user-wide only ---

bool scRegConfig::RenameEntry(const wxString& oldName, const wxString& newName) {
  // Both names must be plain names inside the current group, with no "/" in them.
  if (oldName.Contains("/") || newName.Contains("/") || newName.empty()) return false;
  reg::Key key;
  if (!OpenPlace(local_.path, local_.root, local_.view, reg::Access::Write, key)) return false;
  reg::Value value, existing;
  if (key.QueryValue(Utf8(oldName), value) != reg::kSuccess) return false;
  // Comparing without case lets "zoom" become "Zoom" in place, even though a lookup of the new
  // name finds the old value; any other existing target refuses the rename.
  if (!oldName.IsSameAs(newName, false) &&
      key.QueryValue(Utf8(newName), existing) == reg::kSuccess)
    return false;
  // The old name is deleted before the new one is set, so a case-only rename does not delete the
  // value it has just written.
  if (key.DeleteValue(Utf8(oldName)) != reg::kSuccess) return false;
  return key.SetValue(Utf8(newName), value) == reg::kSuccess;
}

bool scRegConfig::RenameGroup(const wxString& oldName, const wxString& newName) {
  if (oldName.Contains("/") || newName.Contains("/") || newName.empty()) return false;
  reg::Key key;
  if (!OpenPlace(local_.path, local_.root, local_.view, reg::Access::Write, key)) return false;
  // RenameSubKey refuses a target that already exists, then copies the subtree and removes the old
  // one.
  return sc::RenameSubKey(key, Utf8(oldName), Utf8(newName)) == reg::kSuccess;
}

bool scRegConfig::DeleteEntry(const wxString& entry, bool deleteGroupIfEmpty) {
  wxConfigPathChanger changer(this, entry);
  // The application's own root key stays even when it becomes empty.
  return DeleteLocalValue(changer.Name(), deleteGroupIfEmpty && !path_.empty());
}

bool scRegConfig::DeleteLocalValue(const wxString& name, bool deleteKeyIfEmpty) {
  reg::Key key;
  // False when the key can't be opened for writing or the value isn't there.
  if (!OpenPlace(local_.path, local_.root, local_.view, reg::Access::Write, key)) return false;
  if (key.DeleteValue(Utf8(name)) != reg::kSuccess) return false;
  if (!deleteKeyIfEmpty) return true;
  reg::KeyInfo info;
  // A failed QueryInfo or any remaining content keeps the key; the value's deletion is still
  // reported as success.
  if (key.QueryInfo(info) != reg::kSuccess || info.values != 0 || info.subKeys != 0) return true;
  // Closed first, because the key itself is then deleted through its parent.
  key.Close();
  // "Software\V\A\G" splits into parent "Software\V\A" and child "G".
  const std::size_t split = local_.path.rfind('\\');
  reg::Key parent;
  return OpenPlace(local_.path.substr(0, split), local_.root, local_.view, reg::Access::Write,
                   parent) &&
         parent.DeleteSubKey(local_.path.substr(split + 1)) == reg::kSuccess;
}

bool scRegConfig::DeleteGroup(const wxString& groupPath) {
  // Dropping a trailing "/" makes "a/b/" name group "b" under "a" instead of an empty name.
  wxConfigPathChanger changer(this, RemoveTrailingSeparator(groupPath));
  const std::string group = Utf8(changer.Name());
  if (group.empty()) return false;
  reg::Key key;
  if (!OpenPlace(local_.path, local_.root, local_.view, reg::Access::Write, key))
    return true;  // nothing there to delete
  // A group that isn't there counts as deleted.
  if (!sc::HasSubKey(key, group)) return true;
  return key.DeleteTree(group) == reg::kSuccess;
}

bool scRegConfig::DeleteAll() {
  // Moves to the root first, so local_ no longer points into keys that are about to vanish.
  SetPath("/");
  const std::string& path = localRoot_.path;
  const std::size_t split = path.rfind('\\');
  reg::Key parent;
  // "Software\V\A" gives parent "Software\V" and name "A"; a path with no separator gives parent
  // "", the hive root itself. Only the user-wide root is removed; the machine-wide root is left
  // alone.
  const std::string parentPath = split == std::string::npos ? std::string() : path.substr(0, split);
  if (!OpenPlace(parentPath, localRoot_.root, localRoot_.view, reg::Access::Write, parent))
    return false;
  const std::string name = path.substr(split == std::string::npos ? 0 : split + 1);
  if (!sc::HasSubKey(parent, name)) return true;
  return parent.DeleteTree(name) == reg::kSuccess;
}
