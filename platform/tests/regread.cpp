#include "regread.h"

#include <fstream>
#include <sstream>

namespace plat::testing {

namespace {

std::optional<plat::reg::Value> QueryValue(plat::reg::Root root, const std::string& key,
                                           const std::string& value) {
  plat::reg::Key k;
  if (plat::reg::Key::Open(root, key, plat::reg::Access::Read, plat::reg::View::Bits64, k) !=
      plat::reg::kSuccess)
    return std::nullopt;
  plat::reg::Value v;
  if (k.QueryValue(value, v) != plat::reg::kSuccess) return std::nullopt;
  return v;
}

}  // namespace

std::optional<std::string> ReadString(plat::reg::Root root, const std::string& key,
                                      const std::string& value) {
  auto v = QueryValue(root, key, value);
  return v ? v->AsString() : std::nullopt;
}

std::optional<std::uint32_t> ReadDword(plat::reg::Root root, const std::string& key,
                                       const std::string& value) {
  auto v = QueryValue(root, key, value);
  return v ? v->AsDword() : std::nullopt;
}

bool KeyExists(plat::reg::Root root, const std::string& key) {
  plat::reg::Key k;
  return plat::reg::Key::Open(root, key, plat::reg::Access::Read, plat::reg::View::Bits64, k) ==
         plat::reg::kSuccess;
}

bool WriteString(plat::reg::Root root, const std::string& key, const std::string& value,
                 const std::string& data) {
  plat::reg::Key k;
  return plat::reg::Key::Create(root, key, plat::reg::Access::Write, plat::reg::View::Bits64, k) ==
             plat::reg::kSuccess &&
         k.SetValue(value, plat::reg::Value::String(data)) == plat::reg::kSuccess;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream content;
  content << in.rdbuf();
  return content.str();
}

}  // namespace plat::testing
