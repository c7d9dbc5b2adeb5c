// Small helpers for tests that check what a program left in the registry and on disk, and that
// set up the registry values a program reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "plat/registry.h"

namespace plat::testing {

// The value (in the 64-bit view unless asked otherwise), or nullopt when the key or value is
// missing or of another type.
std::optional<plat::reg::Value> ReadValue(plat::reg::Root root, const std::string& key,
                                          const std::string& value,
                                          plat::reg::View view = plat::reg::View::Bits64);
std::optional<std::string> ReadString(plat::reg::Root root, const std::string& key,
                                      const std::string& value,
                                      plat::reg::View view = plat::reg::View::Bits64);
std::optional<std::uint32_t> ReadDword(plat::reg::Root root, const std::string& key,
                                       const std::string& value);
bool KeyExists(plat::reg::Root root, const std::string& key,
               plat::reg::View view = plat::reg::View::Bits64);
// Writes a string value in the 64-bit view, creating the key; false when that fails.
bool WriteString(plat::reg::Root root, const std::string& key, const std::string& value,
                 const std::string& data);

}  // namespace plat::testing
