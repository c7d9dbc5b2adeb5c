// The registry: hierarchical keys with typed values, per user and per machine.
//
// Semantics follow the Windows registry, which both programs were written against: key and value
// names compare without regard to case and keep the case they were created with; subkeys
// enumerate in the order of their upper-cased names, values in the order they were first set;
// the empty value name is the key's default value. Every call returns a Win32 error code.
//
// On Linux each hive is an SQLite database (see HiveFile), shared safely between processes:
// every write is one transaction, readers never see half of one. A hive file is created by the
// first write; reading a hive that does not exist finds only the keys Windows always has.
// Keys may be used from several threads. A child made by fork() opens connections of its own.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "plat/status.h"

namespace plat::reg {

// The registry's statuses by the short names its callers use; numbers and messages are the
// platform's (plat/status.h).
using plat::Status;
using plat::StatusMessage;
using plat::kSuccess;
inline constexpr Status kFileNotFound = plat::kErrorFileNotFound;    // key or value does not exist
inline constexpr Status kAccessDenied = plat::kErrorAccessDenied;    // no write right, or deleting a key with subkeys
inline constexpr Status kInvalidHandle = plat::kErrorInvalidHandle;  // operation on a closed key
inline constexpr Status kOutOfMemory = plat::kErrorOutOfMemory;
inline constexpr Status kInvalidParameter = plat::kErrorInvalidParameter;  // malformed name, path or value
inline constexpr Status kDiskFull = plat::kErrorDiskFull;
inline constexpr Status kMoreData = plat::kErrorMoreData;        // data larger than the caller's buffer
inline constexpr Status kNoMoreItems = plat::kErrorNoMoreItems;  // enumeration index past the end
inline constexpr Status kBadDb = plat::kErrorBadDb;              // the hive's database is damaged
inline constexpr Status kIoFailed = plat::kErrorRegistryIoFailed;  // the hive could not be read or written
inline constexpr Status kKeyDeleted = plat::kErrorKeyDeleted;    // the open key was deleted meanwhile

enum class Root { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig, DynData };

// Long and short names: "HKEY_LOCAL_MACHINE" / "HKLM" and so on (case-insensitive).
std::optional<Root> ParseRoot(std::string_view name);
std::string_view RootName(Root root);       // "HKEY_LOCAL_MACHINE"
std::string_view RootShortName(Root root);  // "HKLM"

// The 64-bit view is this platform's native one; the 32-bit view redirects
// HKLM\SOFTWARE\... to HKLM\SOFTWARE\WOW6432Node\... as 64-bit Windows does.
//
// HKEY_CLASSES_ROOT is an alias of HKLM\SOFTWARE\Classes, shared by both views (as Windows 7
// and later share most of it). HKEY_CURRENT_USER lives in the user's hive; every other root in
// the machine hive.
enum class View { Default, Bits64, Bits32 };

enum class Access { Read, Write };  // Write implies read, as KEY_ALL_ACCESS does

enum class ValueType : std::uint32_t {
  None = 0,
  Sz = 1,
  ExpandSz = 2,
  Binary = 3,
  Dword = 4,
  DwordBigEndian = 5,
  Link = 6,
  MultiSz = 7,
  Qword = 11,
};

std::string_view TypeName(ValueType type);  // "REG_SZ", ...
std::optional<ValueType> ParseTypeName(std::string_view name);

// A value as Windows stores it: strings are UTF-16LE with their terminating NUL (REG_MULTI_SZ
// ends with an extra NUL), numbers little-endian (REG_DWORD_BIG_ENDIAN big-endian). The
// helpers convert from and to UTF-8, which is what the rest of the code uses.
struct Value {
  ValueType type = ValueType::None;
  std::vector<std::uint8_t> data;

  static Value String(std::string_view utf8, ValueType type = ValueType::Sz);
  static Value MultiString(const std::vector<std::string>& utf8);
  static Value Dword(std::uint32_t v);
  static Value Qword(std::uint64_t v);
  static Value Binary(std::vector<std::uint8_t> bytes, ValueType type = ValueType::Binary);

  // Sz, ExpandSz, Link: the text up to the first NUL. Other types: nullopt.
  std::optional<std::string> AsString() const;
  std::optional<std::vector<std::string>> AsMultiString() const;
  std::optional<std::uint32_t> AsDword() const;  // Dword and DwordBigEndian of 4 bytes
  std::optional<std::uint64_t> AsQword() const;  // Qword of 8 bytes

  bool operator==(const Value&) const = default;
};

// One of a key's values with its name, as the whole-list enumeration returns it.
struct NamedValue {
  std::string name;
  Value value;
};

// True when two key or value names are one name to the registry: case does not count, in any
// script ("Ä" is "ä"), as the Windows registry's case table has it.
bool SameName(std::string_view a, std::string_view b);

struct KeyInfo {
  std::uint32_t subKeys = 0;
  std::uint32_t values = 0;
  std::uint32_t maxSubKeyLen = 0;   // in characters
  std::uint32_t maxValueNameLen = 0;
  std::uint32_t maxValueLen = 0;    // in bytes
};

namespace detail {
class Hive;
}

// An open key. Move-only; closes itself. Subkey paths use "\" as separator; a leading or
// trailing "\" and empty components are refused with kInvalidParameter, as on Windows.
class Key {
 public:
  Key() = default;
  Key(Key&&) noexcept = default;
  Key& operator=(Key&&) noexcept = default;
  Key(const Key&) = delete;
  Key& operator=(const Key&) = delete;
  ~Key() = default;

  // Opens an existing key; an empty subKey opens the root itself.
  static Status Open(Root root, std::string_view subKey, Access access, View view, Key& out);
  // Opens or creates the key with all missing parents. `created` tells whether it was new.
  static Status Create(Root root, std::string_view subKey, Access access, View view, Key& out,
                       bool* created = nullptr);

  // The same, relative to this key (and in its view).
  Status OpenSub(std::string_view subKey, Access access, Key& out) const;
  Status CreateSub(std::string_view subKey, Access access, Key& out, bool* created = nullptr) const;

  bool IsOpen() const { return hive_ != nullptr; }
  void Close();

  Status QueryValue(std::string_view name, Value& out) const;  // "" is the default value
  Status SetValue(std::string_view name, const Value& value);
  Status DeleteValue(std::string_view name);

  // Enumeration by index as RegEnumKeyEx / RegEnumValue: kNoMoreItems past the end. Index
  // after index, a whole enumeration costs in proportion to the count (each call is a read of
  // its own, though: the lists below are cheaper still).
  Status EnumKey(std::uint32_t index, std::string& name) const;
  Status EnumValue(std::uint32_t index, std::string& name, Value* value = nullptr) const;
  // The whole lists at once, in the same orders.
  Status SubKeyNames(std::vector<std::string>& names) const;
  Status ValueNames(std::vector<std::string>& names) const;
  // Every value with its data, in the same order, in one read.
  Status AllValues(std::vector<NamedValue>& values) const;
  Status QueryInfo(KeyInfo& info) const;

  // Deletes one subkey that has no subkeys of its own (kAccessDenied when it has some).
  Status DeleteSubKey(std::string_view subKey);
  // Deletes a subkey with everything below it; an empty subKey empties this key instead
  // (all values and subkeys go, the key stays), as RegDeleteTree does.
  Status DeleteTree(std::string_view subKey);

  Root root() const { return root_; }
  View view() const { return view_; }
  // Path below the root after view redirection, with the stored case ("SOFTWARE\Quillmark").
  const std::string& path() const { return path_; }
  // "HKEY_CURRENT_USER\Software\Quillmark"
  std::string FullName() const;

 private:
  Key(std::shared_ptr<detail::Hive> hive, std::uint64_t generation, Root root, View view,
      Access access, std::int64_t id, std::string path);
  Status SplitSubPath(std::string_view subKey, std::string& relative,
                      std::vector<std::string_view>& parts) const;

  std::shared_ptr<detail::Hive> hive_;
  Root root_ = Root::CurrentUser;
  View view_ = View::Default;
  Access access_ = Access::Read;
  std::int64_t id_ = 0;  // the key's row in its hive
  std::uint64_t generation_ = 0;  // of the hive file the row belongs to
  std::string path_;
};

// True when this process may write the machine hive: it runs as root, or MACHINE_ROOT is a
// folder that the user owns.
bool CanWriteMachineHive();

// The database file behind a root: CurrentUser under $XDG_CONFIG_HOME (default ~/.config),
// every other root in the machine hive under $MACHINE_ROOT/var/lib.
std::string HiveFile(Root root);

// Applies the 32-bit view's redirection to a path below a root.
std::string RedirectForView(Root root, std::string_view subKey, View view);

}  // namespace plat::reg
