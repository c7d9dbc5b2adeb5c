// The command line of the sample suite's setup program, in the forms an installer of this kind
// takes: switches ("/qn", "/log FILE", "/L*v FILE") and property assignments ("NAME=VALUE").
// Plain functions on values; any thread may call them.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace figmora {

// Exit codes, in the numbers of the system's installer service.
inline constexpr int kExitSuccess = 0;
inline constexpr int kExitInstallFailure = 1603;
inline constexpr int kExitLogFailure = 1622;
inline constexpr int kExitInvalidCommandLine = 1639;
inline constexpr int kExitRestartInitiated = 1641;
inline constexpr int kExitRestartRequired = 3010;

struct SetupOptions {
  bool help = false;
  bool quiet = false;                 // "/qn": nothing on standard output
  std::string logPath;                // "/log FILE", "/l FILE", "/L*v FILE", ... ("" none)
  std::string installDir;             // INSTALLDIR= ("" the default folder)
  std::string launchOnExit;           // LAUNCHONEXIT=, recorded only
  std::optional<long> exitCode;       // EXITCODE=
  std::map<std::string, std::string> otherProperties;  // accepted and logged
};

// Reads `args` (without the program). On a command line it cannot read, returns nothing and
// says why in `problem`.
std::optional<SetupOptions> ParseSetupOptions(const std::vector<std::string>& args, std::string& problem);

// Whether an EXITCODE= value stands for a finished installation (the files are then installed
// before the program ends with it); any other value ends the run without installing.
bool ExitCodeMeansInstalled(long code);

}  // namespace figmora
