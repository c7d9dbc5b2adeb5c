// Keys: opening, creating, values, enumeration and deletion on top of a hive's rows.
#include <utility>

#include "plat/registry.h"
#include "plat/folders.h"
#include "registry_hive.h"
#include "registry_text.h"

namespace plat::reg {

using detail::Db;
using detail::Hive;
using detail::UpperCase;
namespace rows = detail::rows;

namespace {

// Both limits are counted in UTF-16 code units, as Utf16Length counts them, not in UTF-8 bytes.
constexpr std::size_t kMaxKeyNameLength = 255;
constexpr std::size_t kMaxValueNameLength = 16383;
constexpr auto kAnyGeneration = Hive::kAnyGeneration;

using Parts = std::vector<std::string_view>;

// A name passes only if it has no embedded NUL, is well-formed UTF-8 and is at most maxLength
// UTF-16 units long. A character above U+FFFF counts as two units.
bool IsValidName(std::string_view name, std::size_t maxLength) {
  return name.find('\0') == std::string_view::npos && detail::IsValidUtf8(name) &&
         detail::Utf16Length(name) <= maxLength;
}

// Splits a subkey path at its separators; "" is the key itself.
Status SplitPath(std::string_view path, Parts& parts) {
  // parts is cleared first, so on failure it may still hold the parts found before the bad one.
  // Callers return the status and drop it.
  parts.clear();
  if (path.empty()) return kSuccess;
  std::size_t start = 0;
  while (true) {
    const auto end = path.find('\\', start);
    // For "A\\B" the first pass finds the separator at 1 and takes "A". The second pass finds none
    // and takes the rest, "B". A leading, doubled or trailing separator yields an empty part and
    // kInvalidParameter.
    const auto part = path.substr(start, end == std::string_view::npos ? end : end - start);
    if (part.empty() || !IsValidName(part, kMaxKeyNameLength)) return kInvalidParameter;
    parts.push_back(part);
    if (end == std::string_view::npos) return kSuccess;
    start = end + 1;
  }
}

Status CheckValueName(std::string_view name) {
  return IsValidName(name, kMaxValueNameLength) ? kSuccess : kInvalidParameter;
}

// HKCR is HKLM\SOFTWARE\Classes: its walks start two levels below the machine root.
const Parts& RootPrefix(Root root) {
  // Both are function-local statics, so the returned reference stays valid after the call.
  static const Parts kClasses{"SOFTWARE", "Classes"};
  static const Parts kNone;
  return root == Root::ClassesRoot ? kClasses : kNone;
}

// HKCR paths go through unredirected. Every other root passes through RedirectForView with the
// chosen view.
std::string ApplyView(Root root, std::string_view path, View view) {
  return root == Root::ClassesRoot ? std::string(path) : RedirectForView(root, path, view);
}

// An empty side returns the other unchanged, so no stray separator appears: Join("", "X") is "X".
std::string Join(const std::string& base, std::string_view sub) {
  if (base.empty()) return std::string(sub);
  if (sub.empty()) return base;
  return base + "\\" + std::string(sub);
}

void AppendPath(std::string& path, std::string_view name) {
  if (!path.empty()) path += '\\';
  path += name;
}

// Follows `parts` down from `id`; the stored names are appended to `path`.
Status Walk(Db& db, std::int64_t& id, const Parts& parts, std::string* path) {
  // Stops at the first missing part, leaving id at the last key found. Callers discard id on
  // failure.
  for (auto part : parts) {
    auto child = rows::FindChild(db, id, part);
    if (!child) return kFileNotFound;
    id = child->id;
    if (path) AppendPath(*path, child->name);
  }
  return kSuccess;
}

// The same, creating missing keys; `created` tells whether the last one was new.
void WalkCreating(Db& db, std::int64_t& id, const Parts& parts, std::string* path,
                  bool& created) {
  created = false;
  for (auto part : parts) {
    auto child = rows::FindChild(db, id, part);
    // This is reset on each part, so after the loop it reflects only the final part. An empty
    // parts list leaves it false and id unchanged.
    created = !child;
    id = child ? child->id : rows::InsertKey(db, id, part);
    // The path keeps the stored spelling of an existing key and the given spelling of a new one.
    if (path) AppendPath(*path, child ? std::string_view(child->name) : part);
  }
}

// User hives are always writable here. Machine hives depend on CanWriteMachineHive.
bool MayWrite(const Hive& hive) { return !hive.machine() || CanWriteMachineHive(); }

// Folders that Windows keeps under HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion itself. As
// on 64-bit Windows, the 32-bit view (WOW6432Node) answers the 32-bit programs' folder for the
// plain names, and the 64-bit view has the "(x86)" names besides.
std::optional<Value> SuppliedValue(Root root, const std::string& path, std::string_view name) {
  if (root != Root::LocalMachine) return std::nullopt;
  const std::string upperPath = UpperCase(path);
  const bool view32 = upperPath == "SOFTWARE\\WOW6432NODE\\MICROSOFT\\WINDOWS\\CURRENTVERSION";
  if (!view32 && upperPath != "SOFTWARE\\MICROSOFT\\WINDOWS\\CURRENTVERSION") return std::nullopt;
  const std::string native = GetFolder(Folder::ProgramFiles);
  const std::string x86 = GetFolder(Folder::ProgramFilesX86);
  // Only the two CurrentVersion keys of HKLM answer, with path and name compared through
  // UpperCase. Example: in the 32-bit view, ProgramFilesDir and ProgramFilesDir (x86) both give
  // the x86 folder, while ProgramW6432Dir gives the native one.
  const std::string plain = view32 ? x86 : native;
  const std::string upperName = UpperCase(name);
  if (upperName == "PROGRAMFILESDIR") return Value::String(plain);
  if (upperName == "PROGRAMFILESDIR (X86)") return Value::String(x86);
  if (upperName == "PROGRAMW6432DIR") return Value::String(native);
  if (upperName == "COMMONFILESDIR") return Value::String(plain + "/Common Files");
  if (upperName == "COMMONFILESDIR (X86)") return Value::String(x86 + "/Common Files");
  if (upperName == "COMMONW6432DIR") return Value::String(native + "/Common Files");
  return std::nullopt;
}

}  // namespace

// Resolves the path in one read: first the HKCR prefix, then the redirected parts, collecting the
// stored names into the key's path. out is closed first, so it stays closed on every failure.
Status Key::Open(Root root, std::string_view subKey, Access access, View view, Key& out) {
  out.Close();
  const std::string redirected = ApplyView(root, subKey, view);
  Parts parts;
  if (Status s = SplitPath(redirected, parts); s != kSuccess) return s;
  auto hive = detail::HiveFor(root);
  std::int64_t id = detail::RootRowId(root);
  std::string path;
  const Status s = hive->Read(kAnyGeneration, [&](Db& db) {
    if (Status w = Walk(db, id, RootPrefix(root), nullptr); w != kSuccess) return w;
    return Walk(db, id, parts, &path);
  });
  if (s != kSuccess) return s;
  // Access is checked after the walk, so a missing key reports kFileNotFound before kAccessDenied.
  if (access == Access::Write && !MayWrite(*hive)) return kAccessDenied;
  // The hive's generation is read after the walk and travels with the key. Every later Read or
  // Write through the key passes it.
  const std::uint64_t generation = hive->generation();
  out = Key(std::move(hive), generation, root, view, access, id, std::move(path));
  return kSuccess;
}

// Unlike Open, this refuses before touching the hive when writing is not allowed, since walking
// here inserts rows.
Status Key::Create(Root root, std::string_view subKey, Access access, View view, Key& out,
                   bool* created) {
  out.Close();
  const std::string redirected = ApplyView(root, subKey, view);
  Parts parts;
  if (Status s = SplitPath(redirected, parts); s != kSuccess) return s;
  auto hive = detail::HiveFor(root);
  if (!MayWrite(*hive)) return kAccessDenied;
  std::int64_t id = detail::RootRowId(root);
  std::string path;
  bool isNew = false;
  const Status s = hive->Write(kAnyGeneration, [&](Db& db) {
    bool prefixCreated = false;
    WalkCreating(db, id, RootPrefix(root), nullptr, prefixCreated);
    WalkCreating(db, id, parts, &path, isNew);
    // With an empty subkey, the only key that can be new is in the HKCR prefix, so that walk's
    // flag is reported. For other roots the prefix is empty and this stays false.
    if (parts.empty()) isNew = prefixCreated;
    return kSuccess;
  });
  if (s != kSuccess) return s;
  if (created) *created = isNew;
  const std::uint64_t generation = hive->generation();
  out = Key(std::move(hive), generation, root, view, access, id, std::move(path));
  return kSuccess;
}

namespace {

// The part of a subkey path below `base` once the view has had its say (a key at the machine
// root that opens "SOFTWARE\..." in the 32-bit view lands in WOW6432Node).
std::string RelativeInView(Root root, View view, const std::string& base, std::string_view sub) {
  // Joins first and then redirects the whole path, so the view sees the path from the root rather
  // than sub alone.
  const std::string full = ApplyView(root, Join(base, sub), view);
  if (base.empty()) return full;
  // Strips base and its separator. Example: base "SOFTWARE" with full "SOFTWARE\Foo" gives "Foo".
  // A full path no longer than base gives "", which is the key itself.
  return full.size() > base.size() ? full.substr(base.size() + 1) : std::string();
}

}  // namespace

// Walks from this key's row rather than from the root, keeping this key's generation, root and
// view. out is closed first only when it is another key, since closing this key would drop hive_
// and id_ before the walk.
Status Key::OpenSub(std::string_view subKey, Access access, Key& out) const {
  if (&out != this) out.Close();
  if (!IsOpen()) return kInvalidHandle;
  std::string relative;
  Parts parts;
  if (Status s = SplitSubPath(subKey, relative, parts); s != kSuccess) return s;
  std::int64_t id = id_;
  std::string path = path_;
  const Status s = hive_->Read(generation_, [&](Db& db) {
    // The walk starts from a copy of id_, so this key is unchanged. A row removed since opening
    // gives kKeyDeleted.
    if (!rows::KeyExists(db, id_)) return kKeyDeleted;
    return Walk(db, id, parts, &path);
  });
  if (s != kSuccess) return s;
  if (access == Access::Write && !MayWrite(*hive_)) return kAccessDenied;
  // `out` may be this key: the new one is made whole before it is assigned.
  out = Key(hive_, generation_, root_, view_, access, id, std::move(path));
  return kSuccess;
}

// Writes within this key's generation. created reports only whether the last part was inserted.
Status Key::CreateSub(std::string_view subKey, Access access, Key& out, bool* created) const {
  if (&out != this) out.Close();
  if (!IsOpen()) return kInvalidHandle;
  std::string relative;
  Parts parts;
  if (Status s = SplitSubPath(subKey, relative, parts); s != kSuccess) return s;
  if (!MayWrite(*hive_)) return kAccessDenied;
  std::int64_t id = id_;
  std::string path = path_;
  bool isNew = false;
  const Status s = hive_->Write(generation_, [&](Db& db) {
    if (!rows::KeyExists(db, id_)) return kKeyDeleted;
    WalkCreating(db, id, parts, &path, isNew);
    return kSuccess;
  });
  if (s != kSuccess) return s;
  if (created) *created = isNew;
  // `out` may be this key: the new one is made whole before it is assigned.
  out = Key(hive_, generation_, root_, view_, access, id, std::move(path));
  return kSuccess;
}

Key::Key(std::shared_ptr<detail::Hive> hive, std::uint64_t generation, Root root, View view,
         Access access, std::int64_t id, std::string path)
    : hive_(std::move(hive)),
      root_(root),
      view_(view),
      access_(access),
      id_(id),
      generation_(generation),
      path_(std::move(path)) {}

// The subkey path checked as given, then split as it lies below this key in its view; `parts`
// point into `relative`.
Status Key::SplitSubPath(std::string_view subKey, std::string& relative,
                         std::vector<std::string_view>& parts) const {
  // The first split only validates subKey as the caller wrote it. parts is then rebuilt from
  // relative, which must outlive it.
  if (Status s = SplitPath(subKey, parts); s != kSuccess) return s;
  relative = RelativeInView(root_, view_, path_, subKey);
  return SplitPath(relative, parts);
}

// Releases this key's share of the hive and clears its row id, generation and path.
void Key::Close() {
  hive_.reset();
  id_ = 0;
  generation_ = 0;
  path_.clear();
}

Status Key::QueryValue(std::string_view name, Value& out) const {
  if (!IsOpen()) return kInvalidHandle;
  if (Status s = CheckValueName(name); s != kSuccess) return s;
  std::optional<Value> found;
  const Status s = hive_->Read(generation_, [&](Db& db) {
    if (!rows::KeyExists(db, id_)) return kKeyDeleted;
    found = rows::GetValue(db, id_, name);
    return kSuccess;
  });
  if (s != kSuccess) return s;
  // The fallback runs outside the read and only for machine hives, so a stored value always wins
  // over a supplied one.
  if (!found && hive_->machine()) found = SuppliedValue(root_, path_, name);
  if (!found) return kFileNotFound;
  out = std::move(*found);
  return kSuccess;
}

Status Key::SetValue(std::string_view name, const Value& value) {
  if (!IsOpen()) return kInvalidHandle;
  // Needs both a key opened for writing and a writable hive.
  if (access_ != Access::Write || !MayWrite(*hive_)) return kAccessDenied;
  if (Status s = CheckValueName(name); s != kSuccess) return s;
  return hive_->Write(generation_, [&](Db& db) {
    if (!rows::KeyExists(db, id_)) return kKeyDeleted;
    rows::SetValue(db, id_, name, value);
    return kSuccess;
  });
}

Status Key::DeleteValue(std::string_view name) {
  if (!IsOpen()) return kInvalidHandle;
  if (access_ != Access::Write || !MayWrite(*hive_)) return kAccessDenied;
  if (Status s = CheckValueName(name); s != kSuccess) return s;
  return hive_->Write(generation_, [&](Db& db) {
    if (!rows::KeyExists(db, id_)) return kKeyDeleted;
    // Deleting an absent value gives kFileNotFound.
    return rows::DeleteValue(db, id_, name) ? kSuccess : kFileNotFound;
  });
}

Status Key::EnumKey(std::uint32_t index, std::string& name) const {
  if (!IsOpen()) return kInvalidHandle;
  return hive_->Read(generation_, [&](Db& db) {
    if (!rows::KeyExists(db, id_)) return kKeyDeleted;
    // An index past the last child gives kNoMoreItems, which ends an enumeration loop.
    auto child = hive_->ChildAtIndex(db, id_, index);
    if (!child) return kNoMoreItems;
    name = std::move(*child);
    return kSuccess;
  });
}

Status Key::EnumValue(std::uint32_t index, std::string& name, Value* value) const {
  if (!IsOpen()) return kInvalidHandle;
  return hive_->Read(generation_, [&](Db& db) {
    if (!rows::KeyExists(db, id_)) return kKeyDeleted;
    // Passes whether the caller asked for the value, so names alone can be listed with value set
    // to null.
    auto row = hive_->ValueAtIndex(db, id_, index, value != nullptr);
    if (!row) return kNoMoreItems;
    name = std::move(row->name);
    if (value) *value = std::move(row->value);
    return kSuccess;
  });
}

Status Key::SubKeyNames(std::vector<std::string>& names) const {
  if (!IsOpen()) return kInvalidHandle;
  return hive_->Read(generation_, [&](Db& db) {
    if (!rows::KeyExists(db, id_)) return kKeyDeleted;
    names = rows::ChildNames(db, id_);
    return kSuccess;
  });
}

Status Key::ValueNames(std::vector<std::string>& names) const {
  if (!IsOpen()) return kInvalidHandle;
  return hive_->Read(generation_, [&](Db& db) {
    if (!rows::KeyExists(db, id_)) return kKeyDeleted;
    names.clear();
    for (auto& row : rows::Values(db, id_, false)) names.push_back(std::move(row.name));
    return kSuccess;
  });
}

Status Key::AllValues(std::vector<NamedValue>& values) const {
  if (!IsOpen()) return kInvalidHandle;
  return hive_->Read(generation_, [&](Db& db) {
    if (!rows::KeyExists(db, id_)) return kKeyDeleted;
    values = rows::Values(db, id_, true);
    return kSuccess;
  });
}

Status Key::QueryInfo(KeyInfo& info) const {
  if (!IsOpen()) return kInvalidHandle;
  return hive_->Read(generation_, [&](Db& db) {
    if (!rows::KeyExists(db, id_)) return kKeyDeleted;
    // info is reset only after the existence check, so a deleted key leaves it as it was.
    info = KeyInfo{};
    for (const auto& child : rows::ChildNames(db, id_)) {
      ++info.subKeys;
      info.maxSubKeyLen =
          std::max<std::uint32_t>(info.maxSubKeyLen, detail::Utf16Length(child));
    }
    for (const auto& row : rows::Values(db, id_, true)) {
      ++info.values;
      info.maxValueNameLen =
          std::max<std::uint32_t>(info.maxValueNameLen, detail::Utf16Length(row.name));
      // Name lengths are counted in UTF-16 units, while the data length is counted in bytes.
      info.maxValueLen =
          std::max<std::uint32_t>(info.maxValueLen, row.value.data.size());
    }
    return kSuccess;
  });
}

// An empty subKey targets this key itself. The target is resolved inside the same write that
// deletes it.
Status Key::DeleteSubKey(std::string_view subKey) {
  if (!IsOpen()) return kInvalidHandle;
  std::string relative;
  Parts parts;
  if (Status s = SplitSubPath(subKey, relative, parts); s != kSuccess) return s;
  if (!MayWrite(*hive_)) return kAccessDenied;
  return hive_->Write(generation_, [&](Db& db) {
    if (!rows::KeyExists(db, id_)) return kKeyDeleted;
    std::int64_t id = id_;
    if (Status s = Walk(db, id, parts, nullptr); s != kSuccess) return s;
    // A root cannot go, and a key with subkeys goes only with DeleteTree.
    if (path_.empty() && parts.empty()) return kAccessDenied;
    if (rows::HasChildren(db, id)) return kAccessDenied;
    rows::DeleteSingleKey(db, id);
    return kSuccess;
  });
}

// With an empty subKey, the key itself is kept and only emptied. Otherwise the named key goes
// along with everything under it.
Status Key::DeleteTree(std::string_view subKey) {
  if (!IsOpen()) return kInvalidHandle;
  if (access_ != Access::Write || !MayWrite(*hive_)) return kAccessDenied;
  std::string relative;
  Parts parts;
  if (Status s = SplitSubPath(subKey, relative, parts); s != kSuccess) return s;
  return hive_->Write(generation_, [&](Db& db) {
    if (!rows::KeyExists(db, id_)) return kKeyDeleted;
    if (subKey.empty()) {
      rows::EmptyKey(db, id_);
      return kSuccess;
    }
    std::int64_t id = id_;
    if (Status s = Walk(db, id, parts, nullptr); s != kSuccess) return s;
    rows::DeleteKeyTree(db, id);
    return kSuccess;
  });
}

// Example: HKLM with path "SOFTWARE\Foo" gives "HKEY_LOCAL_MACHINE\SOFTWARE\Foo". path_ holds
// stored spellings after any redirection, and for HKCR it excludes the SOFTWARE\Classes prefix.
std::string Key::FullName() const {
  std::string name(RootName(root_));
  if (!path_.empty()) name += "\\" + path_;
  return name;
}

}  // namespace plat::reg
