/*
 * Turns a registry key and everything below it into the text of a version 5 .reg file, and that
 * text into the file's bytes. RegFileText writes the header and passes the key to ExportKey.
 * ExportKey writes one section per key, depth first, with each value formatted by ValueLine.
 * ValueLine picks a quoted string, a dword or a hex list, and HexList wraps long lists with
 * backslash continuations. Utf16File then turns line ends into CRLF and encodes the text through
 * Value::String without its terminating NUL.
 */
#include "regwriter.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>

#include "display.h"
#include "failure.h"
#include "regformat.h"

namespace regtool {

using namespace plat::reg;

namespace {

// The widest a hex-list line may get, counting the continuation backslash. Continuation lines
// start at column 2 after their two-space indent.
constexpr std::size_t kLineWidth = 80;

// Escapes only backslashes and double quotes; every other character, line breaks included, goes
// through unchanged. For example, the text a"b comes out as "a\"b". This is why PlainString
// refuses multi-line text.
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
  // The data must hold at least the two bytes of a terminating NUL and a whole number of two-byte
  // units, the shape Value::String gives. Anything else is written as a hex list.
  if (v.type != ValueType::Sz || v.data.size() < 2 || v.data.size() % 2 != 0) return std::nullopt;
  const auto text = v.AsString();
  // Round trip: encoding the decoded text again must give exactly the stored bytes. Data with a
  // NUL inside, no terminator or extra bytes after it fails here and falls through to the hex(1)
  // form.
  if (Value::String(*text).data != v.data) return std::nullopt;
  if (text->find_first_of("\r\n") != std::string::npos) return std::nullopt;
  return text;
}

// Each byte but the last costs three characters ("ab,") and the last costs two. With the lead
// "x"=hex: (8 characters), the first line takes 23 bytes and ends at column 77 before the
// backslash. Each continuation line, starting at column 2, takes 25 bytes.
std::string HexList(const std::string& prefix, const std::vector<std::uint8_t>& data) {
  std::string out = prefix;
  std::size_t column = prefix.size();
  char buf[4];
  for (std::size_t i = 0; i < data.size(); ++i) {
    const bool last = i + 1 == data.size();
    std::snprintf(buf, sizeof buf, last ? "%02x" : "%02x,", data[i]);
    // Room for the byte and, when more follow, the continuation backslash.
    if (column + std::strlen(buf) + (last ? 0 : 1) > kLineWidth) {
      // The break is a backslash, a newline and the two-space indent, so the column count restarts
      // at 2.
      out += "\\\n  ";
      column = 2;
    }
    out += buf;
    column += std::strlen(buf);
  }
  return out;
}

// The default value (empty name) is written as @. The forms are tried in order: a plain string,
// then a four-byte DWORD as dword:%08x (7 gives dword:00000007), then REG_BINARY as hex:. Anything
// else falls to hex(N):, including a DWORD of another size or a string PlainString refused.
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
  // N is the type number in lower-case hexadecimal, with no leading zeros.
  std::snprintf(kind, sizeof kind, "hex(%" PRIx32 "):", static_cast<std::uint32_t>(v.type));
  return HexList(lead + kind, v.data);
}

// Each section is a bracketed header, one line per value and a blank line. The sections of the
// subkeys follow, named by appending a backslash and the subkey name to `shown`.
void ExportKey(const Key& key, const std::string& shown, std::string& out) {
  out += "[" + shown + "]\n";
  for (const auto& [name, v] : ValuesOf(key)) out += ValueLine(name, v) + "\n";
  out += "\n";
  std::vector<std::string> subKeys;
  // Every registry call here goes through Check, so a key that cannot be listed or opened does not
  // end the walk silently.
  Check(key.SubKeyNames(subKeys));
  for (const auto& sub : subKeys) {
    Key child;
    Check(key.OpenSub(sub, Access::Read, child));
    ExportKey(child, shown + "\\" + sub, out);
  }
}

}  // namespace

// kHeader5 is followed by one blank line before the first section.
std::string RegFileText(const Key& key, const std::string& shown) {
  std::string text = std::string(kHeader5) + "\n\n";
  ExportKey(key, shown, text);
  return text;
}

std::string Utf16File(const std::string& text) {
  std::string crlf;
  for (char c : text) {
    // Each LF gains a CR in front of it. A CR already in the text is left as it is.
    if (c == '\n') crlf += '\r';
    crlf += c;
  }
  const Value encoded = Value::String(crlf);
  // The byte-order mark FF FE marks the UTF-16LE bytes that follow.
  std::string bytes = "\xFF\xFE";
  bytes.append(encoded.data.begin(), encoded.data.end() - 2);  // no terminating NUL
  return bytes;
}

}  // namespace regtool
