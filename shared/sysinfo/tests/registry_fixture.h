// Writes registry keys and string values into the sandbox's hives.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "plat/registry.h"

// ASSERT_EQ inside a helper returns only from the helper, but the test is still marked as failed.
// The path is streamed into the failure message.
inline void WriteRegKey(plat::reg::Root root, const std::string& path) {
  plat::reg::Key key;
  ASSERT_EQ(plat::reg::Key::Create(root, path, plat::reg::Access::Write, plat::reg::View::Default, key),
            plat::reg::kSuccess)
      << path;
}

// An empty name sets the key's unnamed default value, which the browser tests use for client
// commands.
inline void WriteRegString(plat::reg::Root root, const std::string& path, const std::string& name,
                           const std::string& text) {
  plat::reg::Key key;
  ASSERT_EQ(plat::reg::Key::Create(root, path, plat::reg::Access::Write, plat::reg::View::Default, key),
            plat::reg::kSuccess)
      << path;
  ASSERT_EQ(key.SetValue(name, plat::reg::Value::String(text)), plat::reg::kSuccess);
}
