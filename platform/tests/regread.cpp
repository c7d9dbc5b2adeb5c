/*
 * Test helpers over plat::reg::Key. Each call opens the key anew by root and path, makes one query
 * or write, and turns any status but kSuccess into nullopt or false, so a missing key, a missing
 * value and a failed open look alike.
 */
#include "regread.h"

#include <fstream>
#include <sstream>

namespace plat::testing {

std::optional<plat::reg::Value> ReadValue(plat::reg::Root root, const std::string& key,
                                          const std::string& value, plat::reg::View view) {
  plat::reg::Key k;
  if (plat::reg::Key::Open(root, key, plat::reg::Access::Read, view, k) != plat::reg::kSuccess)
    return std::nullopt;
  plat::reg::Value v;
  if (k.QueryValue(value, v) != plat::reg::kSuccess) return std::nullopt;
  return v;
}

std::optional<std::string> ReadString(plat::reg::Root root, const std::string& key,
                                      const std::string& value, plat::reg::View view) {
  auto v = ReadValue(root, key, value, view);
  // AsString answers nullopt for a value that is not text, so a wrong type also ends in nullopt.
  return v ? v->AsString() : std::nullopt;
}

std::optional<std::uint32_t> ReadDword(plat::reg::Root root, const std::string& key,
                                       const std::string& value) {
  // There is no view argument, so ReadValue's default, the 64-bit view, always applies.
  auto v = ReadValue(root, key, value);
  return v ? v->AsDword() : std::nullopt;
}

bool KeyExists(plat::reg::Root root, const std::string& key, plat::reg::View view) {
  plat::reg::Key k;
  return plat::reg::Key::Open(root, key, plat::reg::Access::Read, view, k) == plat::reg::kSuccess;
}

bool WriteString(plat::reg::Root root, const std::string& key, const std::string& value,
                 const std::string& data) {
  plat::reg::Key k;
  // The && runs SetValue only when Create succeeded; Create also opens an existing key, and the
  // write replaces any value of that name.
  return plat::reg::Key::Create(root, key, plat::reg::Access::Write, plat::reg::View::Bits64, k) ==
             plat::reg::kSuccess &&
         k.SetValue(value, plat::reg::Value::String(data)) == plat::reg::kSuccess;
}

}  // namespace plat::testing
