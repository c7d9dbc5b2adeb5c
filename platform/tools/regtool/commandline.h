// regtool's command line: the help texts, the key names, the switches of each command, and the
// questions it asks on the terminal.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plat/registry.h"

namespace regtool {

// The overview printed by --help.
extern const char* const kUsage;

// The help on one command (lower case); nullptr for a command that does not exist.
const char* CommandHelp(const std::string& command);

struct KeyName {
  plat::reg::Root root;
  std::string sub;  // without trailing backslashes; "" for the root itself
};

// "HKLM\SOFTWARE\X" and the like; fails on remote names and unknown roots.
KeyName ParseKeyName(const std::string& text);

struct Options {
  std::vector<std::string> positional;
  std::optional<std::string> valueName;  // /v NAME, or "" for /ve
  bool allValues = false;                // /va
  bool force = false;                    // /f or /y
  bool recurse = false;                  // /s without an argument (query)
  std::optional<std::string> separator;  // /s SEP (add)
  std::optional<std::string> type;       // /t
  std::optional<std::string> data;       // /d
  plat::reg::View view = plat::reg::View::Default;
  bool help = false;
};

// The switches of `command` (lower case) among its arguments; fails on unknown, repeated and
// contradicting ones.
Options ParseOptions(const std::string& command, const std::vector<std::string>& args);

// Asks on the terminal; without one there is nobody to ask, and the answer is no (it fails
// with `refusal`).
bool Confirm(const std::string& question, const std::string& refusal);

}  // namespace regtool
