// regtool query: the key's values and subkeys in the console tool's layout.
#include <cinttypes>
#include <cstdio>
#include <iostream>
#include <optional>

#include "commands.h"
#include "display.h"
#include "failure.h"
#include "numbers.h"

namespace regtool {

using namespace plat::reg;

namespace {

std::string DisplayData(const Value& v) {
  char buf[32];
  // Strings are shown as stored and numbers as lower-case hex after 0x. Any other type, or numeric
  // data that does not convert, falls back to hex bytes.
  switch (v.type) {
    case ValueType::Sz:
    case ValueType::ExpandSz:
    case ValueType::Link: return *v.AsString();
    case ValueType::MultiSz: {
      std::string joined;
      const auto items = v.AsMultiString();
      // Items are joined with the two literal characters backslash and zero, so the items "a" and
      // "b" show as a\0b.
      for (const auto& item : *items) joined += (joined.empty() ? "" : "\\0") + item;
      return joined;
    }
    case ValueType::Dword:
    case ValueType::DwordBigEndian:
      if (auto n = v.AsDword()) {
        std::snprintf(buf, sizeof buf, "0x%" PRIx32, *n);
        return buf;
      }
      break;
    case ValueType::Qword:
      if (auto n = v.AsQword()) {
        std::snprintf(buf, sizeof buf, "0x%" PRIx64, *n);
        return buf;
      }
      break;
    default: break;
  }
  return HexBytes(v.data);
}

std::string TypeText(ValueType type) {
  std::string name(TypeName(type));
  // A type with no known name shows as REG_ followed by its decimal number.
  if (name == "REG_UNKNOWN") name = "REG_" + std::to_string(static_cast<std::uint32_t>(type));
  return name;
}

void PrintValue(const std::string& name, const Value& v) {
  std::cout << "    " << DisplayName(name) << "    " << TypeText(v.type) << "    " << DisplayData(v)
            << '\n';
}

// Prints the key's values (or the one asked for); returns how many it printed.
int PrintValues(const Key& key, const std::optional<std::string>& only) {
  int printed = 0;
  for (const auto& [name, v] : ValuesOf(key)) {
    // SameName, not ==, decides whether a value matches the one asked for.
    if (only && !SameName(name, *only)) continue;
    PrintValue(name, v);
    ++printed;
  }
  return printed;
}

// The value's name as stored, whatever case it was asked for in.
std::string StoredValueName(const Key& key, const std::string& name) {
  std::vector<std::string> names;
  // If the names cannot be listed, the name is printed as it was asked for.
  if (key.ValueNames(names) == kSuccess)
    for (const auto& stored : names)
      if (SameName(stored, name)) return stored;
  return name;
}

// Depth first: each key is printed with its values before its subkeys, and the matches are summed
// for the final count. A subkey that fails to open is skipped, but a failure to list subkeys ends
// the whole query.
int QueryRecursive(const Key& key, const std::string& shown,
                   const std::optional<std::string>& only) {
  int matches = 0;
  std::cout << shown << '\n';
  matches += PrintValues(key, only);
  std::cout << '\n';
  std::vector<std::string> subKeys;
  Check(key.SubKeyNames(subKeys));
  for (const auto& name : subKeys) {
    Key sub;
    if (key.OpenSub(name, Access::Read, sub) == kSuccess)
      matches += QueryRecursive(sub, shown + "\\" + name, only);
  }
  return matches;
}

}  // namespace

int Query(const Options& o) {
  if (o.positional.size() != 1) Fail("Invalid syntax.");
  const KeyName name = ParseKeyName(o.positional[0]);
  Key key;
  Check(Key::Open(name.root, name.sub, Access::Read, o.view, key));
  const std::string shown = ShownName(key, name);
  std::cout << '\n';
  if (o.recurse) {
    const int matches = QueryRecursive(key, shown, o.valueName);
    // With /s and a value name, the count is printed, then zero matches becomes an error. Without
    // a name, a recursive query always succeeds once the listing is done.
    if (o.valueName) {
      std::cout << "End of search: " << matches << " match(es) found.\n";
      if (matches == 0) Fail(kNotFoundText);
    }
    return 0;
  }
  if (o.valueName) {
    Value v;
    const Status s = key.QueryValue(*o.valueName, v);
    // A missing default value is shown as not set instead of failing; any other missing value
    // fails through Check.
    if (s == kFileNotFound && o.valueName->empty()) {
      std::cout << shown << "\n    (Default)    REG_SZ    (value not set)\n\n";
      return 0;
    }
    Check(s);
    std::cout << shown << '\n';
    // The name is printed as stored, not as it was typed.
    PrintValue(StoredValueName(key, *o.valueName), v);
    std::cout << '\n';
    return 0;
  }
  std::cout << shown << '\n';
  PrintValues(key, std::nullopt);
  std::cout << '\n';
  std::vector<std::string> subKeys;
  Check(key.SubKeyNames(subKeys));
  // Without /s, subkeys are listed by their full shown path but not descended into.
  for (const auto& sub : subKeys) std::cout << shown << '\\' << sub << '\n';
  return 0;
}

}  // namespace regtool
