/*
 * Reads the setup command line one argument at a time and stops at the first one it cannot read,
 * leaving the reason in `problem`. Switches are compared upper-cased, so /qn and /QN match, and
 * any other argument starting with '/' or '-' is an unknown switch. Assignments split at the first
 * '='. The name is upper-cased and checked, the value keeps its case, and a repeated name keeps
 * its last value. ExitCodeMeansInstalled later decides whether a given EXITCODE still installs.
 */
#include "setupoptions.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>

namespace figmora {
namespace {

std::string Upper(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return text;
}

// "/l" followed only by log-mode letters and "*" ("/l", "/lv", "/L*v", "/log").
bool IsLogSwitch(const std::string& upper) {
  if (upper == "/LOG") return true;
  // After "/L", only letters, '*', '+' and '!' may follow: "/L*V" and "/LV" pass, and "/L5" does
  // not.
  if (upper.size() < 2 || upper.compare(0, 2, "/L") != 0) return false;
  return std::all_of(upper.begin() + 2, upper.end(),
                     [](char c) { return c == '*' || c == '+' || c == '!' || std::isalpha(static_cast<unsigned char>(c)); });
}

// The name arrives upper-cased. It must start with a letter or '_' and may then hold letters,
// digits, '_' and '.'.
bool IsPropertyName(const std::string& name) {
  if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
  return std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_' || c == '.'; });
}

// strtol must use the whole text and report no overflow, though leading blanks and a sign are
// still accepted. Example: "3010" gives 3010, while "30x" and "" give nothing.
std::optional<long> ParseCode(const std::string& text) {
  if (text.empty()) return std::nullopt;
  errno = 0;
  char* end = nullptr;
  const long value = std::strtol(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0') return std::nullopt;
  return value;
}

}  // namespace

std::optional<SetupOptions> ParseSetupOptions(const std::vector<std::string>& args, std::string& problem) {
  SetupOptions options;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    const std::string upper = Upper(arg);
    if (upper == "/?" || upper == "/HELP" || upper == "--HELP" || upper == "-H") {
      options.help = true;
    } else if (upper == "/QN" || upper == "/QUIET" || upper == "/Q") {
      options.quiet = true;
    } else if (IsLogSwitch(upper)) {
      // The file name is the next argument, consumed here. A log switch at the end, or one
      // followed by an empty argument, is an error.
      if (i + 1 >= args.size() || args[i + 1].empty()) {
        problem = arg + " needs a file name after it";
        return std::nullopt;
      }
      options.logPath = args[++i];
    } else if (!arg.empty() && (arg[0] == '/' || arg[0] == '-')) {
      problem = "unknown switch " + arg;
      return std::nullopt;
    } else if (const auto equals = arg.find('='); equals != std::string::npos) {
      const std::string name = Upper(arg.substr(0, equals));
      const std::string value = arg.substr(equals + 1);
      if (!IsPropertyName(name)) {
        problem = "not a property assignment: " + arg;
        return std::nullopt;
      }
      if (name == "INSTALLDIR") {
        options.installDir = value;
      } else if (name == "LAUNCHONEXIT") {
        options.launchOnExit = value;
      } else if (name == "EXITCODE") {
        options.exitCode = ParseCode(value);
        if (!options.exitCode) {
          problem = "EXITCODE needs a whole number, not \"" + value + "\"";
          return std::nullopt;
        }
      } else {
        options.otherProperties[name] = value;
      }
    } else {
      problem = "unexpected argument \"" + arg + "\"";
      return std::nullopt;
    }
  }
  return options;
}

// Only 0, 3010 and 1641 count as installed.
bool ExitCodeMeansInstalled(long code) {
  return code == kExitSuccess || code == kExitRestartRequired || code == kExitRestartInitiated;
}

}  // namespace figmora
