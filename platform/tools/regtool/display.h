// How regtool names keys and values to the user, on screen and in .reg files.
#pragma once

#include <string>
#include <vector>

#include "commandline.h"
#include "plat/registry.h"

namespace regtool {

// "(Default)" for the default value's empty name.
std::string DisplayName(const std::string& name);

// The key's values with their data, in the key's order, read in one pass.
std::vector<plat::reg::NamedValue> ValuesOf(const plat::reg::Key& key);

// The name a key is shown with: as the user gave it, with the stored case. The 32-bit view's
// redirection stays out of sight, as it does for a 32-bit program.
std::string ShownName(const plat::reg::Key& key, const KeyName& given);

}  // namespace regtool
