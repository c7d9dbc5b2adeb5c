// Whole-tree operations on registry keys that the registry layer does not offer itself.
#pragma once

#include <string_view>

#include "plat/registry.h"

namespace sc {

// Copies every value and subkey of `from` into `to`, recursively; existing values of the same
// names are overwritten. Stops at the first failure and returns its status.
plat::reg::Status CopyRegistryTree(const plat::reg::Key& from, plat::reg::Key& to);

// Renames the subkey `oldName` of `parent` to `newName` (a copy, then the removal of the old
// tree). Fails without touching anything when `newName` exists already.
plat::reg::Status RenameSubKey(plat::reg::Key& parent, std::string_view oldName,
                               std::string_view newName);

// True when `parent` has a subkey of that (relative) name.
bool HasSubKey(const plat::reg::Key& parent, std::string_view name);

}  // namespace sc
