// regtool add: creates a key and sets a value from the command line's text.
#include <iostream>
#include <optional>

#include "commands.h"
#include "display.h"
#include "failure.h"
#include "numbers.h"

namespace regtool {

using namespace plat::reg;

namespace {

// Turns the command line's text into a Value of the named type, calling Fail on an unknown type or
// on data that does not fit it.
Value MakeValue(const std::string& typeName, const std::optional<std::string>& dataOption,
                const std::optional<std::string>& separatorOption) {
  // A missing /d becomes empty text, so REG_SZ without data stores an empty string.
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
      return dataOption ? Value::String(data, ValueType::None) : Value::Binary({}, ValueType::None);
    case ValueType::Dword:
    case ValueType::DwordBigEndian: {
      // The bound keeps the number within 32 bits; data that ParseNumber rejects goes to
      // invalid().
      const auto n = ParseNumber(data, 0xFFFFFFFFull);
      if (!n) invalid();
      Value v = Value::Dword(static_cast<std::uint32_t>(*n));
      // Reverses the four bytes that Value::Dword produced. For example, 0x12345678 stored as 78
      // 56 34 12 becomes 12 34 56 78.
      if (*type == ValueType::DwordBigEndian) {
        v.type = *type;
        std::swap(v.data[0], v.data[3]);
        std::swap(v.data[1], v.data[2]);
      }
      return v;
    }
    case ValueType::Qword: {
      const auto n = ParseNumber(data, ~std::uint64_t{0});
      if (!n) invalid();
      return Value::Qword(*n);
    }
    case ValueType::MultiSz: {
      // Without /s the separator is the two-character text backslash-zero, matched literally, so
      // "a\0b" splits into "a" and "b". A separator given with /s must be exactly one character.
      const std::string separator = separatorOption.value_or("\\0");
      if (separator.empty() || (separatorOption && separator.size() != 1))
        Fail("Invalid separator \"" + separator + "\": give one character.");
      std::vector<std::string> items;
      std::size_t start = 0;
      // Empty data skips the loop and yields an empty list. A trailing separator ends the loop
      // without adding an empty item, but "a,,b" is rejected.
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
    // Every other type takes hex pairs, so "0a1b" gives bytes 0x0A and 0x1B. An odd length or a
    // non-hex digit is rejected.
    default: {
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

}  // namespace

int Add(const Options& o) {
  if (o.positional.size() != 1) Fail("Invalid syntax.");
  const KeyName name = ParseKeyName(o.positional[0]);
  // Everything is checked before anything changes.
  std::optional<std::string> valueName = o.valueName;
  // /t or /d without /v targets the value whose name is empty.
  if (!valueName && (o.type || o.data)) valueName = "";
  std::optional<Value> value;
  if (valueName && name.sub.empty()) RefuseRootValue();
  if (valueName) value = MakeValue(o.type.value_or("REG_SZ"), o.data, o.separator);

  Key key;
  // With no value options, only the key is created.
  Check(Key::Create(name.root, name.sub, Access::Write, o.view, key));
  if (value) {
    Value existing;
    // The prompt appears only without /f and when the value already exists. Declining returns 1,
    // but the key created above stays.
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

}  // namespace regtool
