// Fixture for the configuration store's tests: a fresh sandbox (so fresh registry hives), an
// application object with the setup program's identity, and direct registry helpers.
#pragma once

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "plat/registry.h"
#include "sandbox.h"
#include "shared/app/tests/testapp.h"

namespace sc::testing {

using plat::reg::Root;
using plat::reg::View;

// Creates the key path as needed and sets one value. A failing ASSERT returns only from this
// helper, so the calling test keeps running and cannot assume the value was written.
inline void PutValue(Root root, const std::string& path, const std::string& name,
                     const plat::reg::Value& value, View view = View::Default) {
  plat::reg::Key key;
  ASSERT_EQ(plat::reg::Key::Create(root, path, plat::reg::Access::Write, view, key),
            plat::reg::kSuccess)
      << path;
  ASSERT_EQ(key.SetValue(name, value), plat::reg::kSuccess) << path << " " << name;
}

// Creates a key with no values, in the default view.
inline void PutKey(Root root, const std::string& path) {
  plat::reg::Key key;
  ASSERT_EQ(plat::reg::Key::Create(root, path, plat::reg::Access::Write, View::Default, key),
            plat::reg::kSuccess)
      << path;
}

inline void PutString(Root root, const std::string& path, const std::string& name,
                      const std::string& value, View view = View::Default) {
  PutValue(root, path, name, plat::reg::Value::String(value), view);
}

// Yields nullopt both when the key cannot be opened for reading and when the value is missing, so
// callers cannot tell the two apart.
inline std::optional<plat::reg::Value> GetValue(Root root, const std::string& path,
                                                const std::string& name,
                                                View view = View::Default) {
  plat::reg::Key key;
  plat::reg::Value value;
  if (plat::reg::Key::Open(root, path, plat::reg::Access::Read, view, key) != plat::reg::kSuccess ||
      key.QueryValue(name, value) != plat::reg::kSuccess)
    return std::nullopt;
  return value;
}

inline std::optional<std::string> GetString(Root root, const std::string& path,
                                            const std::string& name, View view = View::Default) {
  const auto value = GetValue(root, path, name, view);
  return value ? value->AsString() : std::nullopt;
}

// Opening the key for reading is the existence test; any failure to open counts as missing, not
// only absence.
inline bool KeyExists(Root root, const std::string& path, View view = View::Default) {
  plat::reg::Key key;
  return plat::reg::Key::Open(root, path, plat::reg::Access::Read, view, key) ==
         plat::reg::kSuccess;
}

// Members are built in declaration order, so the sandbox is in place before the app object starts
// and is torn down after it ends.
class RegistryTest : public ::testing::Test {
 protected:
  plat::testing::Sandbox sandbox_;
  qm::testing::TestApp app_;
};

}  // namespace sc::testing
