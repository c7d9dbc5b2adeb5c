// Who may write machine-wide state: root, or the owner of a relocated MACHINE_ROOT.
// Shared by the registry's machine hive and the program files folder so both agree.
#pragma once

#include <string>

namespace plat::detail {

// MACHINE_ROOT without a trailing separator; "" stands for "/".
std::string MachineRootPrefix();

// True when this process runs as root or owns the machine root folder.
bool HasMachineRights();

}  // namespace plat::detail
