// regtool: the registry from the command line, in the manner of the Windows console tool
// (query, add, delete, export, import; the same switches, output layout and .reg files).
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstring>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "plat/registry.h"

namespace {

using namespace plat::reg;
namespace fs = std::filesystem;

// Printed on standard output after every command that changes or writes something.
constexpr const char* kSuccessText = "The operation completed successfully.";
// This replaces the registry's own message for kFileNotFound, so every missing key or value reads
// alike.
constexpr const char* kNotFoundText =
    "The system was unable to find the specified registry key or value.";

// --- usage ---

constexpr const char* kUsage = R"HELP(regtool - query and change the registry

Usage:
  regtool query  KEY [/v NAME | /ve] [/s] [/reg:32 | /reg:64]
  regtool add    KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f] [/reg:32 | /reg:64]
  regtool delete KEY [/v NAME | /ve | /va] [/f] [/reg:32 | /reg:64]
  regtool export KEY FILE [/y] [/reg:32 | /reg:64]
  regtool import FILE [/reg:32 | /reg:64]
  regtool COMMAND /?     help on one command

KEY is ROOT\SUBKEY, with ROOT one of HKLM, HKCU, HKCR, HKU, HKCC (or the long
forms such as HKEY_LOCAL_MACHINE). Switches may also begin with "-".
)HELP";

// Run looks the command up in this map, so its keys also decide which commands exist.
const std::map<std::string, std::string> kCommandHelp = {
    {"query", R"HELP(regtool query KEY [/v NAME | /ve] [/s] [/reg:32 | /reg:64]

  /v NAME   show only the value NAME
  /ve       show only the default value, "(Default)"
  /s        include all subkeys and their values
  /reg:32   use the 32-bit view (HKLM\SOFTWARE\WOW6432Node)
  /reg:64   use the 64-bit view (the default)
)HELP"},
    {"add", R"HELP(regtool add KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f] [/reg:32 | /reg:64]

  Creates KEY and, with /v or /ve (or /t, /d), sets a value.
  /v NAME   the value to set          /ve   the default value
  /t TYPE   REG_SZ (default), REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD,
            REG_DWORD_BIG_ENDIAN, REG_BINARY, REG_NONE, REG_LINK
  /d DATA   numbers in decimal or 0x hexadecimal, binary data as hex digits,
            REG_MULTI_SZ items separated by "\0" or by the character given with /s,
            REG_NONE data as text (stored as a string is)
  /f        overwrite an existing value without asking
)HELP"},
    {"delete", R"HELP(regtool delete KEY [/v NAME | /ve | /va] [/f] [/reg:32 | /reg:64]

  Without /v, /ve or /va the key is deleted with everything below it.
  /v NAME   delete the value NAME     /ve   delete the default value
  /va       delete every value of the key (its subkeys stay)
  /f        delete without asking
)HELP"},
    {"export", R"HELP(regtool export KEY FILE [/y] [/reg:32 | /reg:64]

  Writes KEY with everything below it to FILE in the .reg format (UTF-16LE).
  /y        overwrite FILE without asking
)HELP"},
    {"import", R"HELP(regtool import FILE [/reg:32 | /reg:64]

  Applies a .reg file ("Windows Registry Editor Version 5.00" or "REGEDIT4",
  UTF-16LE or UTF-8): [KEY] sections, values, [-KEY] and "name"=- deletions,
  ";" comments.
  The whole file is checked before anything is changed.
)HELP"},
};

// --- errors ---

struct Failure {
  // The text printed after "ERROR: " by main.
  std::string message;
};

// Every error leaves through this throw. main catches it, prints the message and exits with 1.
[[noreturn]] void Fail(std::string message) { throw Failure{std::move(message)}; }

// Success returns. Not found gets the fixed text above, and any other status gets StatusMessage's
// text.
void Check(Status status) {
  if (status == kSuccess) return;
  if (status == kFileNotFound) Fail(kNotFoundText);
  Fail(StatusMessage(status));
}

// --- text helpers ---

std::string Upper(std::string s) {
  // Only ASCII letters are changed. Any other byte, including those of UTF-8 sequences, is left as
  // it is.
  for (char& c : s)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
  return s;
}

// Each byte becomes two uppercase hex digits with no separator, so {0x0A, 0xFF} gives "0AFF" and
// an empty vector gives "".
std::string HexBytes(const std::vector<std::uint8_t>& data) {
  std::string out;
  char buf[3];
  for (auto b : data) {
    std::snprintf(buf, sizeof buf, "%02X", b);
    out += buf;
  }
  return out;
}

// The text is decimal, or hexadecimal after "0x" or "0X". No sign or spaces are accepted. Empty
// text and a bare "0x" give nullopt, because "0x" is too short to switch base and its "x" is no
// digit.
std::optional<std::uint64_t> ParseNumber(std::string text, std::uint64_t max) {
  if (text.empty()) return std::nullopt;
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    base = 16;
    text = text.substr(2);
  }
  std::uint64_t n = 0;
  for (char c : text) {
    int digit;
    if (c >= '0' && c <= '9') digit = c - '0';
    else if (base == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    else if (base == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    else return std::nullopt;
    // n * base + digit stays within max exactly when n <= (max - digit) / base. With max
    // 4294967295 in decimal, 429496729 followed by 5 passes (limit 429496729), but followed by 6
    // it fails (limit 429496728).
    if (n > (max - digit) / base) return std::nullopt;
    n = n * base + digit;
  }
  return n;
}

// Gives -1 for anything that is not a hex digit, which the callers test for.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// --- the command line ---

struct KeyName {
  // The subkey path below the root; empty means the root itself.
  Root root;
  std::string sub;
};

// A leading "\\" names another machine and is refused. The text before the first backslash must be
// a root. Trailing backslashes are dropped, so "HKCU\Software\\" gives "Software" and a bare
// "HKCU" gives an empty subkey.
KeyName ParseKeyName(const std::string& text) {
  if (text.rfind("\\\\", 0) == 0) Fail("Remote operations are not supported.");
  const auto sep = text.find('\\');
  const auto root = ParseRoot(text.substr(0, sep));
  if (!root) Fail("Invalid key name.");
  std::string sub = sep == std::string::npos ? std::string() : text.substr(sep + 1);
  while (!sub.empty() && sub.back() == '\\') sub.pop_back();
  return {*root, sub};
}

// Import and export name a file, which may begin with "/" like a switch.
bool TakesFile(const std::string& command) { return command == "import" || command == "export"; }

struct Options {
  // The key, and for export the file, in the order they were given.
  std::vector<std::string> positional;
  // /v and /ve share this field. A value here means one of them was given.
  std::optional<std::string> valueName;  // /v NAME, or "" for /ve
  bool allValues = false;                // /va
  // /f on add and delete and /y on export set the same flag.
  bool force = false;                    // /f or /y
  // /s means two different things: recursion for query and a separator for add.
  bool recurse = false;                  // /s without an argument (query)
  std::optional<std::string> separator;  // /s SEP (add)
  std::optional<std::string> type;       // /t
  std::optional<std::string> data;       // /d
  View view = View::Default;
  bool help = false;
};

// Switches begin with "/" or "-" and are matched without regard to case, so "-VE" and "/ve" are
// the same switch. A switch that does not apply to the command is unknown unless the path rule
// below takes it.
Options ParseOptions(const std::string& command, const std::vector<std::string>& args) {
  std::size_t i = 0;
  Options o;
  // The view has a default, so a separate flag is needed to see whether a /reg switch was already
  // given.
  bool viewGiven = false;
  bool forceGiven = false;
  // A switch given twice, or with one that excludes it (/v and /ve, /reg:32 and /reg:64).
  auto once = [&](bool already) {
    if (already) Fail("Invalid syntax. " + args[i] + " repeats or contradicts an earlier switch.");
  };
  for (i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Anything shorter than two characters, such as "-" on its own, is positional, as is anything
    // not starting with "/" or "-".
    if (a.size() < 2 || (a[0] != '/' && a[0] != '-')) {
      o.positional.push_back(a);
      continue;
    }
    const std::string sw = Upper(a.substr(1));
    // This consumes the following argument and advances i past it. It fails when the switch is the
    // last argument.
    auto next = [&]() -> std::string {
      if (i + 1 >= args.size()) Fail("Invalid syntax. /" + sw + " needs an argument.");
      return args[++i];
    };
    if (sw == "?" || sw == "-HELP" || sw == "H") {
      o.help = true;
    } else if (sw == "V" && command != "export" && command != "import") {
      once(o.valueName.has_value());
      o.valueName = next();
    } else if (sw == "VE" && command != "export" && command != "import") {
      once(o.valueName.has_value());
      o.valueName = "";
    } else if (sw == "VA" && command == "delete") {
      once(o.allValues);
      o.allValues = true;
    } else if (sw == "S" && command == "query") {
      once(o.recurse);
      o.recurse = true;
    } else if (sw == "S" && command == "add") {
      once(o.separator.has_value());
      o.separator = next();
    } else if (sw == "T" && command == "add") {
      once(o.type.has_value());
      o.type = next();
    } else if (sw == "D" && command == "add") {
      once(o.data.has_value());
      o.data = next();
    } else if ((sw == "F" && (command == "add" || command == "delete")) ||
               (sw == "Y" && command == "export")) {
      once(forceGiven);
      forceGiven = o.force = true;
    } else if (sw == "REG:32" || sw == "REG:64") {
      once(viewGiven);
      viewGiven = true;
      o.view = sw == "REG:32" ? View::Bits32 : View::Bits64;
    } else if (a[0] == '/' && (TakesFile(command) || a.find('/', 1) != std::string::npos)) {
      o.positional.push_back(a);  // a file path, not a switch
    } else {
      Fail("Invalid syntax. Unknown switch " + a + ".");
    }
  }
  // /va deletes every value, so naming one as well is refused after all switches are read.
  if (o.valueName && o.allValues) Fail("Invalid syntax. /va cannot be combined with /v or /ve.");
  return o;
}

// Asks on the terminal; without one there is nobody to ask, and the answer is no.
bool Confirm(const std::string& question, const std::string& refusal) {
  // With no terminal on standard input nobody can answer. The refusal then ends the program as an
  // error instead of a silent no.
  if (!isatty(STDIN_FILENO)) Fail(refusal);
  std::cout << question << ' ' << std::flush;
  std::string answer;
  std::getline(std::cin, answer);
  // Any answer that starts with y or Y means yes; everything else, an empty line included,
  // cancels.
  if (!answer.empty() && (answer[0] == 'y' || answer[0] == 'Y')) return true;
  std::cout << "The operation was canceled by the user.\n";
  return false;
}

// --- query ---

std::string DisplayName(const std::string& name) { return name.empty() ? "(Default)" : name; }

// Multi-strings are joined with the two characters "\0", so {"a", "b"} shows as "a\0b". Numbers
// appear in lowercase hex without padding, such as 0x1a. Anything that does not convert falls back
// to raw hex bytes.
std::string DisplayData(const Value& v) {
  char buf[32];
  switch (v.type) {
    case ValueType::Sz:
    case ValueType::ExpandSz:
    case ValueType::Link: return *v.AsString();
    case ValueType::MultiSz: {
      std::string joined;
      const auto items = v.AsMultiString();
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
  // A type that TypeName calls REG_UNKNOWN is shown with its number instead, for example "REG_12".
  if (name == "REG_UNKNOWN") name = "REG_" + std::to_string(static_cast<std::uint32_t>(type));
  return name;
}

void PrintValue(const std::string& name, const Value& v) {
  // Four spaces separate the name, the type and the data.
  std::cout << "    " << DisplayName(name) << "    " << TypeText(v.type) << "    " << DisplayData(v)
            << '\n';
}

// The key's values with their data, in the key's order, read in one pass.
std::vector<NamedValue> ValuesOf(const Key& key) {
  std::vector<NamedValue> values;
  // A failure to read the values ends the command through Check.
  Check(key.AllValues(values));
  return values;
}

// Prints the key's values (or the one asked for); returns how many it printed.
int PrintValues(const Key& key, const std::optional<std::string>& only) {
  // When only one value is wanted, SameName decides whether a stored name matches. The count is
  // what a recursive /v search reports.
  int printed = 0;
  for (const auto& [name, v] : ValuesOf(key)) {
    if (only && !SameName(name, *only)) continue;
    PrintValue(name, v);
    ++printed;
  }
  return printed;
}

// The value's name as stored, whatever case it was asked for in.
std::string StoredValueName(const Key& key, const std::string& name) {
  // When listing fails or nothing matches, the name is shown as it was given.
  std::vector<std::string> names;
  if (key.ValueNames(names) == kSuccess)
    for (const auto& stored : names)
      if (SameName(stored, name)) return stored;
  return name;
}

// The name a key is shown with: as the user gave it, with the stored case. The 32-bit view's
// redirection stays out of sight, as it does for a 32-bit program.
std::string ShownName(const Key& key, const KeyName& given) {
  // path() holds the path below the root. When the given subkey is redirected in this view, the
  // path's second part is removed. "SOFTWARE\WOW6432Node\App" shows as "SOFTWARE\App", and
  // "SOFTWARE\WOW6432Node" shows as "SOFTWARE".
  std::string path = key.path();
  if (RedirectForView(given.root, given.sub, key.view()) != given.sub) {
    // "SOFTWARE\WOW6432Node[\rest]" shown as "SOFTWARE[\rest]".
    const auto first = path.find('\\');
    const auto second = first == std::string::npos ? first : path.find('\\', first + 1);
    if (first != std::string::npos)
      path = path.substr(0, first) + (second == std::string::npos ? "" : path.substr(second));
  }
  // The root is written as RootName gives it, and the root alone is shown without a trailing
  // backslash.
  std::string shown(RootName(given.root));
  if (!path.empty()) shown += "\\" + path;
  return shown;
}

// Each key prints its header, its values and a blank line, then its subkeys depth first in the
// order SubKeyNames gives. A subkey that cannot be opened is skipped, not treated as an error.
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

// Query works in three modes: a recursive listing, a single value, or the key's values followed by
// the full names of its direct subkeys.
int Query(const Options& o) {
  if (o.positional.size() != 1) Fail("Invalid syntax.");
  const KeyName name = ParseKeyName(o.positional[0]);
  Key key;
  Check(Key::Open(name.root, name.sub, Access::Read, o.view, key));
  const std::string shown = ShownName(key, name);
  std::cout << '\n';
  if (o.recurse) {
    const int matches = QueryRecursive(key, shown, o.valueName);
    // Only a search with /v or /ve reports a count. Finding none is an error, printed after the
    // count line.
    if (o.valueName) {
      std::cout << "End of search: " << matches << " match(es) found.\n";
      if (matches == 0) Fail(kNotFoundText);
    }
    return 0;
  }
  if (o.valueName) {
    Value v;
    const Status s = key.QueryValue(*o.valueName, v);
    // A default value that is not set is shown as "(value not set)" instead of as an error; that
    // rule applies to /ve only.
    if (s == kFileNotFound && o.valueName->empty()) {
      std::cout << shown << "\n    (Default)    REG_SZ    (value not set)\n\n";
      return 0;
    }
    Check(s);
    std::cout << shown << '\n';
    // The value is shown under its stored spelling, not under the spelling typed.
    PrintValue(StoredValueName(key, *o.valueName), v);
    std::cout << '\n';
    return 0;
  }
  std::cout << shown << '\n';
  PrintValues(key, std::nullopt);
  std::cout << '\n';
  std::vector<std::string> subKeys;
  Check(key.SubKeyNames(subKeys));
  // Only the direct subkeys are listed, by full name, with none of their values.
  for (const auto& sub : subKeys) std::cout << shown << '\\' << sub << '\n';
  return 0;
}

// --- add ---

// The roots stand for hives and views, not keys of their own: they hold no values.
[[noreturn]] void RefuseRootValue() { Fail("Invalid key name. A root key holds no values."); }

// Without /d the data is empty text. The type name is checked first, so a bad type is reported
// before bad data.
Value MakeValue(const std::string& typeName, const std::optional<std::string>& dataOption,
                const std::optional<std::string>& separatorOption) {
  const std::string data = dataOption.value_or("");
  const auto type = ParseTypeName(typeName);
  if (!type) Fail("Invalid type " + typeName + ". Type \"regtool add /?\" for the types.");
  auto invalid = [&] { Fail("Invalid data \"" + data + "\" for " + std::string(TypeName(*type)) + "."); };
  switch (*type) {
    case ValueType::Sz:
    case ValueType::ExpandSz:
    case ValueType::Link: return Value::String(data, *type);
    // Text given for REG_NONE is kept as a string would be; without /d it has no data at all.
    case ValueType::None:
      // "/d ''" stores an empty string's bytes, while leaving /d out stores no bytes at all.
      return dataOption ? Value::String(data, ValueType::None) : Value::Binary({}, ValueType::None);
    case ValueType::Dword:
    case ValueType::DwordBigEndian: {
      // Decimal or 0x hex, up to 0xFFFFFFFF; anything larger or malformed is invalid data.
      const auto n = ParseNumber(data, 0xFFFFFFFFull);
      if (!n) invalid();
      // For REG_DWORD_BIG_ENDIAN the same number is built first, then its four stored bytes are
      // reversed and the type is changed.
      Value v = Value::Dword(static_cast<std::uint32_t>(*n));
      if (*type == ValueType::DwordBigEndian) {
        v.type = *type;
        std::swap(v.data[0], v.data[3]);
        std::swap(v.data[1], v.data[2]);
      }
      return v;
    }
    case ValueType::Qword: {
      // Any 64-bit number is accepted.
      const auto n = ParseNumber(data, ~std::uint64_t{0});
      if (!n) invalid();
      return Value::Qword(*n);
    }
    case ValueType::MultiSz: {
      // The default separator is the two characters backslash and zero, not a NUL byte. A
      // separator given with /s must be exactly one character.
      const std::string separator = separatorOption.value_or("\\0");
      if (separator.empty() || (separatorOption && separator.size() != 1))
        Fail("Invalid separator \"" + separator + "\": give one character.");
      std::vector<std::string> items;
      std::size_t start = 0;
      // "a\0b" gives {"a", "b"} and a trailing separator such as "a\0" gives {"a"}. Empty data
      // gives an empty list, while a leading or doubled separator makes an empty item and is
      // refused.
      while (start < data.size()) {
        const auto end = data.find(separator, start);
        const std::string item = data.substr(start, end == std::string::npos ? end : end - start);
        // An empty item would end the list early.
        if (item.empty()) invalid();
        items.push_back(item);
        if (end == std::string::npos) break;
        start = end + separator.size();
      }
      return Value::MultiString(items);
    }
    default: {
      // REG_BINARY and every type not handled above take hex digit pairs, so "0aFF" gives {0x0A,
      // 0xFF} and empty data gives no bytes.
      if (data.size() % 2 != 0) invalid();
      std::vector<std::uint8_t> bytes;
      for (std::size_t i = 0; i < data.size(); i += 2) {
        const int hi = HexDigit(data[i]), lo = HexDigit(data[i + 1]);
        if (hi < 0 || lo < 0) invalid();
        bytes.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
      }
      return Value::Binary(std::move(bytes), *type);
    }
  }
}

int Add(const Options& o) {
  if (o.positional.size() != 1) Fail("Invalid syntax.");
  const KeyName name = ParseKeyName(o.positional[0]);
  // Everything is checked before anything changes.
  std::optional<std::string> valueName = o.valueName;
  // /t or /d without a value name sets the default value.
  if (!valueName && (o.type || o.data)) valueName = "";
  std::optional<Value> value;
  // A value on a root is refused before anything is created.
  if (valueName && name.sub.empty()) RefuseRootValue();
  // The value is built, and may fail, before the key is created, so bad data leaves the registry
  // untouched.
  if (valueName) value = MakeValue(o.type.value_or("REG_SZ"), o.data, o.separator);

  Key key;
  // The key is created if it is missing, and that holds even when no value follows.
  Check(Key::Create(name.root, name.sub, Access::Write, o.view, key));
  if (value) {
    Value existing;
    // The user is asked only when a value of that name already exists and /f is absent.
    if (!o.force && key.QueryValue(*valueName, existing) == kSuccess) {
      const std::string shown = DisplayName(*valueName);
      if (!Confirm("Value " + shown + " exists, overwrite(Yes/No)?",
                   "Value " + shown + " exists; add /f to overwrite it."))
        return 1;
    }
    Check(key.SetValue(*valueName, *value));
  }
  std::cout << kSuccessText << '\n';
  return 0;
}

// --- delete ---

int Delete(const Options& o) {
  if (o.positional.size() != 1) Fail("Invalid syntax.");
  const KeyName name = ParseKeyName(o.positional[0]);
  // The key is kept as typed, for the prompts.
  const std::string full = o.positional[0];
  if (!o.valueName && !o.allValues) {
    // Deleting a whole root is refused.
    if (name.sub.empty()) Fail("Invalid key name.");
    Key root;
    // The tree is deleted through the root, with the subkey's path, so the root is opened for
    // writing.
    Check(Key::Open(name.root, "", Access::Write, o.view, root));
    Key target;
    // Opening the target first makes a missing key an error before the user is asked anything.
    Check(Key::Open(name.root, name.sub, Access::Read, o.view, target));
    if (!o.force && !Confirm("Permanently delete the registry key " + full + " (Yes/No)?",
                             "Deleting " + full + " needs /f when nobody can be asked."))
      return 1;
    Check(root.DeleteTree(name.sub));
  } else {
    if (name.sub.empty()) RefuseRootValue();
    Key key;
    Check(Key::Open(name.root, name.sub, Access::Write, o.view, key));
    std::vector<std::string> names;
    if (o.allValues) {
      // The names are all read before any is deleted, so the deletions do not change the list
      // being walked.
      Check(key.ValueNames(names));
    } else {
      Value v;
      // Querying the one value first makes a missing value an error before the prompt.
      Check(key.QueryValue(*o.valueName, v));
      names.push_back(*o.valueName);
    }
    const std::string what = o.allValues ? "all values under the registry key " + full
                                         : "the registry value " + DisplayName(*o.valueName);
    if (!o.force && !Confirm("Delete " + what + " (Yes/No)?",
                             "Deleting " + what + " needs /f when nobody can be asked."))
      return 1;
    // Values are deleted in order. The first failure ends the command, and deletions already made
    // stay.
    for (const auto& n : names) Check(key.DeleteValue(n));
  }
  std::cout << kSuccessText << '\n';
  return 0;
}

// --- .reg files: writing ---

constexpr const char* kHeader5 = "Windows Registry Editor Version 5.00";
// Accepted when reading only; export always writes the version 5 header.
constexpr const char* kHeader4 = "REGEDIT4";
// Hex lists are wrapped so that no line is longer than this, continuation backslash included.
constexpr std::size_t kLineWidth = 80;

std::string Quote(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out + "\"";
}

// A REG_SZ that a quoted string gives back exactly: one terminating NUL, none inside, one line.
std::optional<std::string> PlainString(const Value& v) {
  // The data must have an even length of at least one terminator.
  if (v.type != ValueType::Sz || v.data.size() < 2 || v.data.size() % 2 != 0) return std::nullopt;
  const auto text = v.AsString();
  // Re-encoding the text must give back the very same bytes. Data with a NUL inside, without a
  // terminator or otherwise altered by AsString falls back to a hex list.
  if (Value::String(*text).data != v.data) return std::nullopt;
  // A quoted string is read from one line only, so text holding CR or LF is written as hex.
  if (text->find_first_of("\r\n") != std::string::npos) return std::nullopt;
  return text;
}

// Bytes are written as lowercase hex joined by commas. Before a byte that would pass the width,
// the line ends with a backslash and goes on indented by two spaces.
std::string HexList(const std::string& prefix, const std::vector<std::uint8_t>& data) {
  std::string out = prefix;
  std::size_t column = prefix.size();
  char buf[4];
  for (std::size_t i = 0; i < data.size(); ++i) {
    const bool last = i + 1 == data.size();
    std::snprintf(buf, sizeof buf, last ? "%02x" : "%02x,", data[i]);
    // Room for the byte and, when more follow, the continuation backslash.
    if (column + std::strlen(buf) + (last ? 0 : 1) > kLineWidth) {
      out += "\\\n  ";
      column = 2;
    }
    out += buf;
    column += std::strlen(buf);
  }
  return out;
}

// A plain string is tried first, then a four-byte dword, then REG_BINARY as "hex:". Every other
// type becomes "hex(N):" with N the type in lowercase hex; type 11, for example, gives hex(b):.
std::string ValueLine(const std::string& name, const Value& v) {
  const std::string lead = (name.empty() ? std::string("@") : Quote(name)) + "=";
  if (auto text = PlainString(v)) return lead + Quote(*text);
  if (v.type == ValueType::Dword && v.data.size() == 4) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "dword:%08" PRIx32, *v.AsDword());
    return lead + buf;
  }
  if (v.type == ValueType::Binary) return HexList(lead + "hex:", v.data);
  char kind[16];
  std::snprintf(kind, sizeof kind, "hex(%" PRIx32 "):", static_cast<std::uint32_t>(v.type));
  return HexList(lead + kind, v.data);
}

// Each key is written as a [name] line, its values in the key's order and a blank line, then each
// subkey depth first. Unlike query, a subkey that cannot be opened fails the whole export.
void ExportKey(const Key& key, const std::string& shown, std::string& out) {
  out += "[" + shown + "]\n";
  for (const auto& [name, v] : ValuesOf(key)) out += ValueLine(name, v) + "\n";
  out += "\n";
  std::vector<std::string> subKeys;
  Check(key.SubKeyNames(subKeys));
  for (const auto& sub : subKeys) {
    Key child;
    Check(key.OpenSub(sub, Access::Read, child));
    ExportKey(child, shown + "\\" + sub, out);
  }
}

// Line ends become CRLF. The text is then encoded as a REG_SZ would be, and a BOM of FF FE goes in
// front.
std::string Utf16File(const std::string& text) {
  std::string crlf;
  for (char c : text) {
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  const Value encoded = Value::String(crlf);
  std::string bytes = "\xFF\xFE";
  // The encoded string's last two bytes are its terminator, which the file does not carry.
  bytes.append(encoded.data.begin(), encoded.data.end() - 2);  // no terminating NUL
  return bytes;
}

int Export(const Options& o) {
  if (o.positional.size() != 2) Fail("Invalid syntax.");
  const KeyName name = ParseKeyName(o.positional[0]);
  const std::string file = o.positional[1];
  Key key;
  Check(Key::Open(name.root, name.sub, Access::Read, o.view, key));
  // The version 5 header is followed by a blank line, as in the files import reads.
  std::string text = std::string(kHeader5) + "\n\n";
  // The whole text is built before the file is touched, so a registry error leaves no file behind.
  ExportKey(key, ShownName(key, name), text);

  std::error_code ec;
  // An error while checking for the file counts as the file not existing.
  if (fs::exists(file, ec) && !o.force &&
      !Confirm("File " + file + " already exists. Overwrite (Yes/No)?",
               "File " + file + " already exists; add /y to overwrite it."))
    return 1;
  // Written beside the target and renamed, so a failed export leaves an old file whole.
  const std::string temp = file + ".regtool-tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << Utf16File(text);
    out.close();
    // Testing the stream after close also catches errors that arise when the buffered bytes are
    // written out.
    if (!out) {
      fs::remove(temp, ec);
      Fail("Cannot write " + file + ".");
    }
  }
  // The rename replaces any existing file in one step.
  fs::rename(temp, file, ec);
  if (ec) {
    fs::remove(temp, ec);
    Fail("Cannot write " + file + ".");
  }
  std::cout << kSuccessText << '\n';
  return 0;
}

// --- .reg files: reading ---

struct ImportStep {
  // Key lines create or delete a key. Value lines set or delete a value, always under the
  // section's key.
  enum Kind { CreateKey, DeleteKey, SetValue, DeleteValue } kind;
  KeyName key;
  std::string valueName;
  // The value is used only by SetValue.
  Value value;
};

// After an FF FE BOM the bytes are read as a REG_SZ's stored form and converted to text. After a
// UTF-8 BOM the BOM is dropped. Anything else is used as it stands.
std::string DecodeFile(const std::string& bytes) {
  if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
    const Value v = Value::Binary(std::vector<std::uint8_t>(bytes.begin() + 2, bytes.end()),
                                  ValueType::Sz);
    // AsString stops at a NUL; a .reg file has none.
    std::string text = *v.AsString();
    return text;
  }
  if (bytes.rfind("\xEF\xBB\xBF", 0) == 0) return bytes.substr(3);
  return bytes;
}

std::string Trim(const std::string& s) {
  // Spaces, tabs and CR are trimmed, so text made only of these gives "".
  const auto b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return "";
  const auto e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// The file's lines without their ends (LF or CRLF). Only the CR of a CRLF goes: a CR of a value's
// name is the name's own.
std::vector<std::string> PhysicalLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // A CR is removed only when an LF followed it, so a CR at the very end of the file stays.
    if (end < text.size() && !line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = end + 1;
  }
  return lines;
}

// The data of a value line without its trailing comment. Only data that is not a quoted string
// can be cut at the first ";": numbers, hexadecimal lists and "-" hold none.
std::string WithoutComment(const std::string& data) { return Trim(data.substr(0, data.find(';'))); }

bool IsComment(const std::string& trimmed) { return !trimmed.empty() && trimmed[0] == ';'; }

// REGEDIT4 files hold text as single-byte characters; version 5 files as UTF-16LE.
std::vector<std::uint8_t> WidenAnsi(const std::vector<std::uint8_t>& bytes) {
  std::vector<std::uint8_t> wide;
  for (auto b : bytes) {
    wide.push_back(b);
    wide.push_back(0);
  }
  return wide;
}

// Reads a .reg file line by line. Blank lines and ";" comment lines stand alone (a comment that
// ends with a backslash continues nothing); only a hexadecimal list continues onto the next line,
// and blank and comment lines inside it are passed over. A quoted value name may hold line
// breaks of its own, written as they are.
class RegFileParser {
 public:
  // The text is split into lines once, and every method works on those lines by index.
  explicit RegFileParser(const std::string& text) : lines_(PhysicalLines(text)) {}

  // Blank lines before the header are skipped, and the first other line must be exactly one of the
  // two headers. The steps are only collected here; nothing is applied until the whole file has
  // been parsed.
  std::vector<ImportStep> Parse() {
    std::size_t i = 0;
    while (i < lines_.size() && Trim(lines_[i]).empty()) ++i;
    if (i == lines_.size()) Fail("The file is not a registry script.");
    const std::string header = Trim(lines_[i]);
    if (header == kHeader4) ansi_ = true;
    else if (header != kHeader5) Fail("The file is not a registry script.");
    for (++i; i < lines_.size(); ++i) {
      // Error messages number lines from 1. An entry that spans several lines is reported with the
      // line where it starts.
      line_ = static_cast<int>(i) + 1;
      const std::string text = Trim(lines_[i]);
      if (text.empty() || IsComment(text)) continue;
      // A value line gets the index by reference, so it can move past a name or a hex list that
      // spans lines.
      if (text[0] == '[') KeyLine(text);
      else ValueLine(i);
    }
    return std::move(steps_);
  }

 private:
  [[noreturn]] void Error(const std::string& what) {
    Fail("Line " + std::to_string(line_) + ": " + what);
  }

  void KeyLine(const std::string& text) {
    // The trimmed line must end with "]". The name between the brackets is used untrimmed.
    if (text.back() != ']') Error("a key name must end with \"]\".");
    std::string name = text.substr(1, text.size() - 2);
    // A leading "-" inside the brackets, as in [-HKCU\X], deletes the key and everything below it.
    const bool remove = !name.empty() && name[0] == '-';
    if (remove) name.erase(0, 1);
    KeyName key;
    try {
      key = ParseKeyName(name);
    } catch (const Failure& f) {
      // Errors from ParseKeyName are raised again with the line number and the name.
      Error(f.message + " (" + name + ")");
    }
    if (remove && key.sub.empty()) Error("a root cannot be deleted.");
    // After a deletion section there is no current key, so a value line under it is an error.
    current_ = remove ? std::nullopt : std::optional<KeyName>(key);
    steps_.push_back({remove ? ImportStep::DeleteKey : ImportStep::CreateKey, key, {}, {}});
  }

  // A quoted string from `pos` (at the opening quote) within one line; `pos` ends after the
  // closing quote.
  std::string QuotedAt(const std::string& text, std::size_t& pos) {
    std::string out;
    if (QuotedPart(text, ++pos, out)) return out;
    // Error never returns, so no value is needed after it.
    Error("a quoted string has no closing quote.");
  }

  // Reads a quoted string's characters from `pos` on; true at its closing quote, with `pos`
  // after it; false at the end of the line.
  static bool QuotedPart(const std::string& text, std::size_t& pos, std::string& out) {
    for (; pos < text.size(); ++pos) {
      char c = text[pos];
      if (c == '"') {
        ++pos;
        return true;
      }
      if (c == '\\' && pos + 1 < text.size() && (text[pos + 1] == '\\' || text[pos + 1] == '"'))
        c = text[++pos];
      out += c;
    }
    return false;
  }

  // A quoted value name from lines_[i] at `pos` (the opening quote), which may go on over the
  // following lines; `i` and `pos` end after its closing quote.
  std::string QuotedName(std::size_t& i, std::size_t& pos) {
    std::string name;
    ++pos;
    // A name still open at a line's end goes on at the start of the next line, joined with "\n". A
    // first line `"two` followed by `lines"=...` gives the name "two\nlines", and any leading
    // spaces of the next line belong to the name.
    while (!QuotedPart(lines_[i], pos, name)) {
      if (i + 1 >= lines_.size()) Error("a quoted string has no closing quote.");
      name += '\n';
      ++i;
      pos = 0;
    }
    return name;
  }

  // The next line that continues a hexadecimal list, passing over blank and comment lines; ""
  // at the end of the file.
  std::string Continuation(std::size_t& i) {
    while (++i < lines_.size()) {
      const std::string text = Trim(lines_[i]);
      // A continuing line is trimmed and loses any ";" comment before it is appended.
      if (!text.empty() && !IsComment(text)) return WithoutComment(text);
    }
    return "";
  }

  // A hexadecimal list that starts with `list` and goes on while its lines end with "\".
  std::vector<std::uint8_t> HexList(std::string list, std::size_t& i) {
    // Each trailing backslash is replaced by the next content line, so "01,02,\" followed by "
    // 03" reads as "01,02,03".
    while (!list.empty() && list.back() == '\\') {
      list.pop_back();
      list += Continuation(i);
    }
    return HexData(list);
  }

  std::vector<std::uint8_t> HexData(const std::string& list) {
    std::vector<std::uint8_t> bytes;
    std::istringstream in(list);
    std::string item;
    // Each item between commas must be exactly two hex digits, so "1" and "001" are errors.
    while (std::getline(in, item, ',')) {
      item = Trim(item);
      // An empty last item, as after a final comma, ends the list. An empty item in the middle, as
      // in "01,,02", is an error.
      if (item.empty() && in.eof()) break;  // a trailing comma
      if (item.size() != 2 || HexDigit(item[0]) < 0 || HexDigit(item[1]) < 0)
        Error("\"" + item + "\" is not a hexadecimal byte.");
      bytes.push_back(static_cast<std::uint8_t>(HexDigit(item[0]) * 16 + HexDigit(item[1])));
    }
    return bytes;
  }

  // The value's data from `data` (trimmed, comment removed) of lines_[i]; `i` moves on over the
  // lines a hexadecimal list continues on.
  Value Data(const std::string& data, std::size_t& i) {
    // The prefixes are matched without regard to case, while the digits are read from the original
    // text.
    const std::string lower = [&] {
      std::string s = data;
      for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
      return s;
    }();
    if (lower.rfind("dword:", 0) == 0) {
      // Up to eight hex digits are allowed, so "dword:0000001a" gives 26. An empty "dword:" fails,
      // because a bare "0x" does not parse.
      const std::string digits = Trim(data.substr(6));
      const auto n = digits.size() <= 8 ? ParseNumber("0x" + digits, 0xFFFFFFFFull) : std::nullopt;
      if (!n) Error("\"" + digits + "\" is not a dword.");
      return Value::Dword(static_cast<std::uint32_t>(*n));
    }
    // A plain "hex:" list is stored as Value::Binary gives it.
    if (lower.rfind("hex:", 0) == 0) return Value::Binary(HexList(data.substr(4), i));
    // The type inside "hex(...)" is a hex number of up to 32 bits, so "hex(7):" gives type 7.
    if (lower.rfind("hex(", 0) == 0) {
      const auto close = lower.find("):");
      const auto type = close == std::string::npos
                            ? std::nullopt
                            : ParseNumber("0x" + lower.substr(4, close - 4), 0xFFFFFFFFull);
      if (!type) Error("\"" + data + "\" has no valid hex(type).");
      auto bytes = HexList(data.substr(close + 2), i);
      const auto kind = static_cast<ValueType>(*type);
      // In REGEDIT4 files the string types hold single-byte text, which is widened to the version
      // 5 form before it is stored.
      if (ansi_ && (kind == ValueType::Sz || kind == ValueType::ExpandSz ||
                    kind == ValueType::MultiSz))
        bytes = WidenAnsi(bytes);
      return Value::Binary(std::move(bytes), kind);
    }
    Error("\"" + data + "\" is not a value.");
  }

  // A quoted string as the data, which may be followed by a comment only.
  Value StringData(const std::string& data) {
    std::size_t pos = 0;
    const std::string text = QuotedAt(data, pos);
    const std::string after = Trim(data.substr(pos));
    if (!after.empty() && !IsComment(after)) Error("unexpected text after the string.");
    return Value::String(text);
  }

  // The value line that begins at lines_[i]; `i` ends at its last line.
  void ValueLine(std::size_t& i) {
    // A value line needs a current key section, and that section may not be a root.
    if (!current_) Error("a value outside of a key section.");
    if (current_->sub.empty()) Error("a root key holds no values.");
    std::string name;
    // Parse has skipped blank lines, so a non-blank character always exists here.
    std::size_t pos = lines_[i].find_first_not_of(" \t\r");
    if (lines_[i][pos] == '@') {
      ++pos;
    } else if (lines_[i][pos] == '"') {
      name = QuotedName(i, pos);
    } else {
      Error("a value name must be quoted or be @.");
    }
    // The text after the name is taken from the line where the name ended, which can be a later
    // line than the one it began on.
    const std::string rest = Trim(lines_[i].substr(pos));
    if (rest.empty() || rest[0] != '=') Error("\"=\" expected after the value name.");
    const std::string data = Trim(rest.substr(1));
    // Quoted data is read before comments are removed, since a ";" may belong to the string.
    if (!data.empty() && data[0] == '"') {
      steps_.push_back({ImportStep::SetValue, *current_, name, StringData(data)});
      return;
    }
    const std::string plain = WithoutComment(data);
    // "-" as the data deletes the value.
    if (plain == "-") {
      steps_.push_back({ImportStep::DeleteValue, *current_, name, {}});
      return;
    }
    // Every other kind of data may span lines, and Data moves i to the last line it read.
    steps_.push_back({ImportStep::SetValue, *current_, name, Data(plain, i)});
  }

  std::vector<std::string> lines_;
  // The steps in file order, which Import applies in that same order.
  std::vector<ImportStep> steps_;
  // The key of the current [KEY] section; empty before the first section and after a [-KEY]
  // section.
  std::optional<KeyName> current_;
  // Set by a REGEDIT4 header; it makes string types given as hex(...) get widened.
  bool ansi_ = false;
  // The number of the line being parsed, used only in error messages.
  int line_ = 0;
};

void Apply(const ImportStep& step, View view) {
  switch (step.kind) {
    case ImportStep::CreateKey: {
      Key key;
      // A key section creates its key, or merely opens it when the key already exists.
      Check(Key::Create(step.key.root, step.key.sub, Access::Write, view, key));
      return;
    }
    case ImportStep::DeleteKey: {
      Key root;
      Check(Key::Open(step.key.root, "", Access::Write, view, root));
      // Deleting a key that does not exist is not an error.
      const Status s = root.DeleteTree(step.key.sub);
      if (s != kFileNotFound) Check(s);
      return;
    }
    case ImportStep::SetValue:
    case ImportStep::DeleteValue: {
      Key key;
      // The key is created before a value is set or deleted, so a value line works even when its
      // key is missing.
      Check(Key::Create(step.key.root, step.key.sub, Access::Write, view, key));
      if (step.kind == ImportStep::SetValue) {
        Check(key.SetValue(step.valueName, step.value));
      } else if (const Status s = key.DeleteValue(step.valueName); s != kFileNotFound) {
        Check(s);
      }
      return;
    }
  }
}

// Why a file cannot be read, in the system's words.
std::string OpenFailureReason(int error) {
  // The errno left by the failed open chooses the text. Any code not listed is reported as a disk
  // or file system error.
  switch (error) {
    case ENOENT:
    case ENOTDIR: return "The system cannot find the file specified.";
    case EACCES:
    case EPERM:
    case EISDIR: return "Access is denied.";
    default: return "There may be a disk or file system error.";
  }
}

std::string ReadRegFile(const std::string& file) {
  std::error_code ec;
  // A directory is refused before any open is tried, and gets the access-denied text.
  if (fs::is_directory(file, ec)) Fail("Error opening the file " + file + ". Access is denied.");
  // errno is reset first, so an earlier error cannot choose the reason.
  errno = 0;
  std::ifstream in(file, std::ios::binary);
  if (!in) Fail("Error opening the file " + file + ". " + OpenFailureReason(errno));
  std::stringstream bytes;
  bytes << in.rdbuf();
  // bad() after copying the buffer reports a read that failed partway.
  if (in.bad()) Fail("Error reading the file " + file + ". There may be a disk or file system error.");
  return bytes.str();
}

int Import(const Options& o) {
  if (o.positional.size() != 1) Fail("Invalid syntax.");
  // The file is read and decoded, and every line is parsed, before the first change is made. A
  // syntax error therefore leaves the registry untouched.
  const auto steps = RegFileParser(DecodeFile(ReadRegFile(o.positional[0]))).Parse();
  for (const auto& step : steps) {
    try {
      Apply(step, o.view);
    } catch (const Failure& f) {
      // Registry errors get this prefix. Steps applied before the failing one stay applied.
      Fail("Error accessing the registry: " + f.message);
    }
  }
  std::cout << kSuccessText << '\n';
  return 0;
}

int Run(const std::vector<std::string>& args) {
  // With no arguments the usage goes to standard error and the exit code is 1.
  if (args.empty()) {
    std::cerr << kUsage;
    return 1;
  }
  const std::string first = args[0];
  // The command is matched in lowercase, so "QUERY" works, while errors quote it as it was typed.
  const std::string command = [&] {
    std::string s = first;
    for (char& c : s)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return s;
  }();
  if (command == "--help" || command == "/?" || command == "-?" || command == "-h" ||
      command == "help") {
    std::cout << kUsage;
    return 0;
  }
  // A name missing from the help map is no command at all.
  const auto help = kCommandHelp.find(command);
  if (help == kCommandHelp.end()) Fail("Invalid operation " + first + ". Type \"regtool --help\" for usage.");
  // Switches are parsed before help is considered, so a bad switch fails even when /? is also
  // given.
  const Options o = ParseOptions(command, {args.begin() + 1, args.end()});
  if (o.help) {
    std::cout << help->second;
    return 0;
  }
  if (command == "query") return Query(o);
  if (command == "add") return Add(o);
  if (command == "delete") return Delete(o);
  if (command == "export") return Export(o);
  // Import is the only command left after those above.
  return Import(o);
}

}  // namespace

int main(int argc, char** argv) {
  try {
    // The program's own name is dropped from the arguments.
    return Run({argv + 1, argv + argc});
  } catch (const Failure& f) {
    // Standard output is flushed first, so anything already printed appears before the error.
    std::cout << std::flush;
    std::cerr << "ERROR: " << f.message << '\n';
    return 1;
  }
}
