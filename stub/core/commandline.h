// The stub's command line: the raw text, its split by Windows' rule, and the keys the stub
// understands ("run=1", "shortcut=", "update=0", "newVersionExitCode=", "parentProcessID=",
// "RESUME=...", "/QN", and the "passthrough"/"passthro" values read from the raw text).
//
// Threads: made once at start on the main thread and never changed; any thread may read it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace stubframework::core {

class CommandLine {
 public:
  // From the raw command-line text (as Windows hands it to a process).
  explicit CommandLine(std::string raw);
  // This process's own, from its argv (plat::OwnCommandLine): the text its starter gave, or
  // argv joined so that splitting it gives argv back, quoted name="value" arguments as typed.
  // Once, at start.
  static CommandLine FromArgv(int argc, char** argv);

  const std::string& raw() const { return raw_; }
  const std::vector<std::string>& args() const { return args_; }  // args()[0] is the program

  bool isRunCopy() const;                         // "run=1" after the first
  std::optional<std::string> shortcut() const;    // "shortcut=" anywhere, case-sensitive
  bool skipSelfUpdate() const;                    // "update=0" after the first
  bool silent() const;                            // "/QN" anywhere, upper-cased
  std::string newVersionExitCode() const;         // "" when absent
  std::string parentProcessId() const;            // "" when absent
  int resumeMode() const;                         // 0, 1 (DOWNLOADING) or 2 (INSTALLING)
  std::string passThrough() const;                // see PassThroughFrom
  // The text after the program's token as it stands in the raw text, its leading blank
  // included ("" when nothing follows). For a quoted program path this is the text from the
  // path's length plus 2; after an unquoted path nothing of the first argument is lost.
  std::string tail() const;

 private:
  std::string raw_;
  std::vector<std::string> args_;
};

// The value of `key` + "=\"" up to the next double quote in `raw` (case-sensitive); nullopt
// without a closing quote or without the key.
std::optional<std::string> QuotedValue(const std::string& raw, const std::string& key);
// Decimal text as a number; 0 for text that is not one (the numbers of the command line and of
// the stub's registry values read so).
std::int32_t DecimalOrZero(const std::string& text);
// "passthrough" value, then " " + "passthro" value when that is present and not empty.
std::string PassThroughFrom(const std::string& raw);

}  // namespace stubframework::core
