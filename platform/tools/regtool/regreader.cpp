#include "regreader.h"

#include <optional>
#include <sstream>

#include "failure.h"
#include "numbers.h"
#include "plat/ascii.h"
#include "regformat.h"

namespace regtool {

using namespace plat::reg;
using plat::ascii::Trim;

namespace {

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

// The file's lines without their ends (LF or CRLF). Only the CR of a CRLF goes: a CR of a value's
// name is the name's own.
std::vector<std::string> PhysicalLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start <= text.size()) {
    auto end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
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
  explicit RegFileParser(const std::string& text) : lines_(PhysicalLines(text)) {}

  std::vector<ImportStep> Parse() {
    std::size_t i = 0;
    while (i < lines_.size() && Trim(lines_[i]).empty()) ++i;
    if (i == lines_.size()) Fail("The file is not a registry script.");
    const std::string header = Trim(lines_[i]);
    if (header == kHeader4) ansi_ = true;
    else if (header != kHeader5) Fail("The file is not a registry script.");
    for (++i; i < lines_.size(); ++i) {
      line_ = static_cast<int>(i) + 1;
      const std::string text = Trim(lines_[i]);
      if (text.empty() || IsComment(text)) continue;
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
    if (text.back() != ']') Error("a key name must end with \"]\".");
    std::string name = text.substr(1, text.size() - 2);
    const bool remove = !name.empty() && name[0] == '-';
    if (remove) name.erase(0, 1);
    KeyName key;
    try {
      key = ParseKeyName(name);
    } catch (const Failure& f) {
      Error(f.message + " (" + name + ")");
    }
    if (remove && key.sub.empty()) Error("a root cannot be deleted.");
    current_ = remove ? std::nullopt : std::optional<KeyName>(key);
    steps_.push_back({remove ? ImportStep::DeleteKey : ImportStep::CreateKey, key, {}, {}});
  }

  // A quoted string from `pos` (at the opening quote) within one line; `pos` ends after the
  // closing quote.
  std::string QuotedAt(const std::string& text, std::size_t& pos) {
    std::string out;
    if (QuotedPart(text, ++pos, out)) return out;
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
      if (!text.empty() && !IsComment(text)) return WithoutComment(text);
    }
    return "";
  }

  // A hexadecimal list that starts with `list` and goes on while its lines end with "\".
  std::vector<std::uint8_t> HexList(std::string list, std::size_t& i) {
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
    while (std::getline(in, item, ',')) {
      item = Trim(item);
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
    const std::string lower = plat::ascii::Lower(data);
    if (lower.rfind("dword:", 0) == 0) {
      const std::string digits = Trim(data.substr(6));
      const auto n = digits.size() <= 8 ? ParseNumber("0x" + digits, 0xFFFFFFFFull) : std::nullopt;
      if (!n) Error("\"" + digits + "\" is not a dword.");
      return Value::Dword(static_cast<std::uint32_t>(*n));
    }
    if (lower.rfind("hex:", 0) == 0) return Value::Binary(HexList(data.substr(4), i));
    if (lower.rfind("hex(", 0) == 0) {
      const auto close = lower.find("):");
      const auto type = close == std::string::npos
                            ? std::nullopt
                            : ParseNumber("0x" + lower.substr(4, close - 4), 0xFFFFFFFFull);
      if (!type) Error("\"" + data + "\" has no valid hex(type).");
      auto bytes = HexList(data.substr(close + 2), i);
      const auto kind = static_cast<ValueType>(*type);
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
    if (!current_) Error("a value outside of a key section.");
    if (current_->sub.empty()) Error("a root key holds no values.");
    std::string name;
    std::size_t pos = lines_[i].find_first_not_of(" \t\r");
    if (lines_[i][pos] == '@') {
      ++pos;
    } else if (lines_[i][pos] == '"') {
      name = QuotedName(i, pos);
    } else {
      Error("a value name must be quoted or be @.");
    }
    const std::string rest = Trim(lines_[i].substr(pos));
    if (rest.empty() || rest[0] != '=') Error("\"=\" expected after the value name.");
    const std::string data = Trim(rest.substr(1));
    if (!data.empty() && data[0] == '"') {
      steps_.push_back({ImportStep::SetValue, *current_, name, StringData(data)});
      return;
    }
    const std::string plain = WithoutComment(data);
    if (plain == "-") {
      steps_.push_back({ImportStep::DeleteValue, *current_, name, {}});
      return;
    }
    steps_.push_back({ImportStep::SetValue, *current_, name, Data(plain, i)});
  }

  std::vector<std::string> lines_;
  std::vector<ImportStep> steps_;
  std::optional<KeyName> current_;
  bool ansi_ = false;
  int line_ = 0;
};

}  // namespace

std::vector<ImportStep> ParseRegFile(const std::string& bytes) {
  return RegFileParser(DecodeFile(bytes)).Parse();
}

}  // namespace regtool
