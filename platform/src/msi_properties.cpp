// The property text of an installation: NAME=value pairs separated by spaces; a value may be
// quoted, and a doubled quote inside quotes stands for one quote.
#include <cctype>

#include "plat/msiinstall.h"

namespace plat::msi {
namespace {

bool IsNameStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || std::isdigit(static_cast<unsigned char>(c)) || c == '.'; }
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

}  // namespace

std::optional<std::map<std::string, std::string>> ParsePropertyText(const std::string& text) {
  std::map<std::string, std::string> properties;
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n) {  // every round consumes at least one character
    if (IsSpace(text[i])) {
      ++i;
      continue;
    }
    if (!IsNameStart(text[i])) return std::nullopt;
    std::size_t nameStart = i;
    while (i < n && IsNameChar(text[i])) ++i;
    std::string name = text.substr(nameStart, i - nameStart);
    if (i == n || text[i] != '=') return std::nullopt;
    ++i;
    std::string value;
    bool quoted = false;
    while (i < n && (quoted || !IsSpace(text[i]))) {
      if (text[i] != '"') {
        value += text[i++];
      } else if (quoted && i + 1 < n && text[i + 1] == '"') {
        value += '"';
        i += 2;
      } else {
        quoted = !quoted;
        ++i;
      }
    }
    if (quoted) return std::nullopt;
    // Property names are case-sensitive; public ones are upper case by convention.
    properties[name] = value;
  }
  return properties;
}

}  // namespace plat::msi
