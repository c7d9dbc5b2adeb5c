// Where the registry's state lives and who may write it, read from the environment.
#pragma once

#include <string>

namespace plat::reg::detail {

// $MACHINE_ROOT without trailing separators ("" for "/").
std::string MachineRootPrefix();
// $HOME, or the account's home folder when unset.
std::string HomeFolder();
// The program files folder that the registry reports as "ProgramFilesDir".
std::string ProgramFilesFolder();

}  // namespace plat::reg::detail
