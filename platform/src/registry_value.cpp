// Value conversions, type and root names.
#include <array>

#include "plat/ascii.h"
#include "plat/registry.h"
#include "registry_text.h"

namespace plat::reg {

using detail::AppendUtf16Le;
using detail::Utf16LeToUtf8;

namespace {

struct RootNames {
  Root root;
  std::string_view name;
  std::string_view shortName;
};

// ParseRoot, RootName and RootShortName scan this table in order. A Root not listed gives an empty
// name.
constexpr std::array<RootNames, 6> kRoots{{
    {Root::ClassesRoot, "HKEY_CLASSES_ROOT", "HKCR"},
    {Root::CurrentUser, "HKEY_CURRENT_USER", "HKCU"},
    {Root::LocalMachine, "HKEY_LOCAL_MACHINE", "HKLM"},
    {Root::Users, "HKEY_USERS", "HKU"},
    {Root::CurrentConfig, "HKEY_CURRENT_CONFIG", "HKCC"},
    {Root::DynData, "HKEY_DYN_DATA", "HKDD"},
}};

struct TypeNames {
  ValueType type;
  std::string_view name;
};

constexpr std::array<TypeNames, 9> kTypes{{
    {ValueType::None, "REG_NONE"},
    {ValueType::Sz, "REG_SZ"},
    {ValueType::ExpandSz, "REG_EXPAND_SZ"},
    {ValueType::Binary, "REG_BINARY"},
    {ValueType::Dword, "REG_DWORD"},
    {ValueType::DwordBigEndian, "REG_DWORD_BIG_ENDIAN"},
    {ValueType::Link, "REG_LINK"},
    {ValueType::MultiSz, "REG_MULTI_SZ"},
    {ValueType::Qword, "REG_QWORD"},
}};

bool IsStringType(ValueType type) {
  return type == ValueType::Sz || type == ValueType::ExpandSz || type == ValueType::Link;
}

}  // namespace

// Both names go through the full UpperCase, so non-ASCII letters also compare without regard to
// case.
bool SameName(std::string_view a, std::string_view b) {
  return detail::UpperCase(a) == detail::UpperCase(b);
}

std::optional<Root> ParseRoot(std::string_view name) {
  for (const auto& r : kRoots)
    if (ascii::EqualsIgnoringCase(name, r.name) || ascii::EqualsIgnoringCase(name, r.shortName)) return r.root;
  return std::nullopt;
}

std::string_view RootName(Root root) {
  for (const auto& r : kRoots)
    if (r.root == root) return r.name;
  return {};
}

std::string_view RootShortName(Root root) {
  for (const auto& r : kRoots)
    if (r.root == root) return r.shortName;
  return {};
}

std::string_view TypeName(ValueType type) {
  for (const auto& t : kTypes)
    if (t.type == type) return t.name;
  return "REG_UNKNOWN";
}

std::optional<ValueType> ParseTypeName(std::string_view name) {
  for (const auto& t : kTypes)
    if (ascii::EqualsIgnoringCase(name, t.name)) return t.type;
  return std::nullopt;
}

// Example: "ab" gives 61 00 62 00 00 00, which is the text plus a two-byte terminator counted in
// data.
Value Value::String(std::string_view utf8, ValueType type) {
  Value v;
  v.type = type;
  AppendUtf16Le(utf8, v.data);
  v.data.push_back(0);
  v.data.push_back(0);
  return v;
}

Value Value::MultiString(const std::vector<std::string>& utf8) {
  Value v;
  v.type = ValueType::MultiSz;
  // Each item gets its own terminator and the list gets one more, so an empty list is 00 00. An
  // empty item reads back as the end of the list in AsMultiString.
  for (const auto& s : utf8) {
    AppendUtf16Le(s, v.data);
    v.data.push_back(0);
    v.data.push_back(0);
  }
  v.data.push_back(0);
  v.data.push_back(0);
  return v;
}

Value Value::Dword(std::uint32_t n) {
  Value v;
  v.type = ValueType::Dword;
  // Stored little-endian: 0x12345678 becomes 78 56 34 12.
  for (int i = 0; i < 4; ++i) v.data.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  return v;
}

Value Value::Qword(std::uint64_t n) {
  Value v;
  v.type = ValueType::Qword;
  for (int i = 0; i < 8; ++i) v.data.push_back(static_cast<std::uint8_t>(n >> (8 * i)));
  return v;
}

Value Value::Binary(std::vector<std::uint8_t> bytes, ValueType type) {
  Value v;
  v.type = type;
  v.data = std::move(bytes);
  return v;
}

std::optional<std::string> Value::AsString() const {
  if (!IsStringType(type)) return std::nullopt;
  std::size_t units = data.size() / 2;
  // Stops at the first NUL unit. Data with no terminator is read to its last whole unit, and an
  // odd last byte is dropped.
  for (std::size_t i = 0; i < units; ++i) {
    if (data[2 * i] == 0 && data[2 * i + 1] == 0) {
      units = i;
      break;
    }
  }
  return Utf16LeToUtf8(data.data(), units * 2);
}

std::optional<std::vector<std::string>> Value::AsMultiString() const {
  if (type != ValueType::MultiSz) return std::nullopt;
  std::vector<std::string> items;
  const std::size_t units = data.size() / 2;
  std::size_t start = 0;
  // Runs one past the last unit so that a final item without a terminator is still taken. Example:
  // a 0 b 0 0 yields "a" and "b", then stops at the empty item.
  for (std::size_t i = 0; i <= units; ++i) {
    const bool end = i == units;
    if (!end && (data[2 * i] != 0 || data[2 * i + 1] != 0)) continue;
    if (i == start) break;  // an empty string ends the list
    items.push_back(Utf16LeToUtf8(data.data() + 2 * start, (i - start) * 2));
    start = i + 1;
  }
  return items;
}

std::optional<std::uint32_t> Value::AsDword() const {
  if (data.size() != 4) return std::nullopt;
  if (type == ValueType::Dword)
    return data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<std::uint32_t>(data[3]) << 24);
  if (type == ValueType::DwordBigEndian)
    return data[3] | (data[2] << 8) | (data[1] << 16) | (static_cast<std::uint32_t>(data[0]) << 24);
  return std::nullopt;
}

std::optional<std::uint64_t> Value::AsQword() const {
  if (type != ValueType::Qword || data.size() != 8) return std::nullopt;
  std::uint64_t n = 0;
  // Reads from the most significant byte at data[7] down to data[0].
  for (int i = 7; i >= 0; --i) n = (n << 8) | data[i];
  return n;
}

}  // namespace plat::reg
