/*
 * Evaluates the simple forms of installer conditions against a property map. A bare name is true
 * when its property is non-empty, and NOT name is true when it is empty. name=literal and
 * name<>literal compare the property text exactly, and a missing property counts as empty. Any
 * other form yields nullopt, which leaves the decision to the caller.
 */
#include "msi_condition.h"

#include <cctype>

namespace plat::msi {
namespace {

std::string Trim(const std::string& text) {
  std::size_t begin = text.find_first_not_of(" \t");
  if (begin == std::string::npos) return {};
  return text.substr(begin, text.find_last_not_of(" \t") - begin + 1);
}

bool IsName(const std::string& text) {
  // A name starts with a letter or underscore, and dots are allowed after that, so "Version9X.x"
  // passes and "9X" does not.
  if (text.empty() || !(std::isalpha(static_cast<unsigned char>(text[0])) || text[0] == '_')) return false;
  for (char c : text) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_' && c != '.') return false;
  }
  return true;
}

// A quoted text without quotes inside, or a whole number.
std::optional<std::string> Literal(const std::string& text) {
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"' &&
      text.find('"', 1) == text.size() - 1) {
    return text.substr(1, text.size() - 2);
  }
  if (!text.empty() && text.find_first_not_of("0123456789") == std::string::npos) return text;
  return std::nullopt;
}

std::string Value(const std::map<std::string, std::string>& properties, const std::string& name) {
  auto it = properties.find(name);
  return it == properties.end() ? std::string() : it->second;
}

}  // namespace

std::optional<bool> EvaluateSimpleCondition(const std::string& condition,
                                            const std::map<std::string, std::string>& properties) {
  std::string text = Trim(condition);
  if (IsName(text)) return !Value(properties, text).empty();
  // Only "NOT" followed by exactly one space counts, so "NOTX" is tested as a plain name.
  if (text.size() > 4 && text.compare(0, 4, "NOT ") == 0 && IsName(Trim(text.substr(4)))) {
    return Value(properties, Trim(text.substr(4))).empty();
  }
  // The first operator found decides the split. If either side fails to parse, nullopt is returned
  // without trying the other operator, so A="<>" splits at <> and yields nullopt.
  for (const std::string op : {"<>", "="}) {
    std::size_t at = text.find(op);
    if (at == std::string::npos) continue;
    std::string name = Trim(text.substr(0, at));
    auto literal = Literal(Trim(text.substr(at + op.size())));
    if (!IsName(name) || !literal) return std::nullopt;
    bool equal = Value(properties, name) == *literal;
    return op == "=" ? equal : !equal;
  }
  return std::nullopt;
}

}  // namespace plat::msi
