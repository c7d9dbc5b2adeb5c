#include "stub/core/commandline.h"

#include <charconv>

#include <utility>

#include "plat/ascii.h"
#include "plat/process.h"
#include "stub/core/resume.h"

namespace stubframework::core {
namespace {

bool StartsWith(const std::string& text, const std::string& prefix) {
  return text.compare(0, prefix.size(), prefix) == 0;
}

// Where the program's token of a raw command line ends, by the splitting rule: after the
// closing quote of a quoted path, else at the first blank.
std::size_t ProgramTokenEnd(const std::string& raw) {
  if (!raw.empty() && raw[0] == '"') {
    const std::size_t close = raw.find('"', 1);
    return close == std::string::npos ? raw.size() : close + 1;
  }
  const std::size_t blank = raw.find_first_of(" \t");
  return blank == std::string::npos ? raw.size() : blank;
}

}  // namespace

CommandLine::CommandLine(std::string raw) : raw_(std::move(raw)), args_(plat::SplitCommandLine(raw_)) {
  if (args_.empty()) args_.emplace_back();  // args()[0] always exists
}

CommandLine CommandLine::FromArgv(int argc, char** argv) {
  return CommandLine(plat::OwnCommandLine(argc, argv));
}

namespace {

// The value after `key` of the first argument (from `first` on) that begins with it.
std::optional<std::string> PrefixedValue(const std::vector<std::string>& args, std::size_t first,
                                         const std::string& key) {
  for (std::size_t i = first; i < args.size(); ++i) {
    if (StartsWith(args[i], key)) return args[i].substr(key.size());
  }
  return std::nullopt;
}

bool HasWholeArgument(const std::vector<std::string>& args, std::size_t first, const char* word) {
  for (std::size_t i = first; i < args.size(); ++i) {
    if (plat::ascii::EqualsIgnoringCase(args[i], word)) return true;
  }
  return false;
}

}  // namespace

bool CommandLine::isRunCopy() const { return HasWholeArgument(args_, 1, "run=1"); }

std::optional<std::string> CommandLine::shortcut() const {
  return PrefixedValue(args_, 0, "shortcut=");
}

bool CommandLine::skipSelfUpdate() const { return HasWholeArgument(args_, 1, "update=0"); }

bool CommandLine::silent() const { return HasWholeArgument(args_, 0, "/QN"); }

std::string CommandLine::newVersionExitCode() const {
  return PrefixedValue(args_, 1, "newVersionExitCode=").value_or("");
}

std::string CommandLine::parentProcessId() const {
  return PrefixedValue(args_, 1, "parentProcessID=").value_or("");
}

int CommandLine::resumeMode() const { return utils::ResumeModeFromArgs(args_); }

std::string CommandLine::passThrough() const { return PassThroughFrom(raw_); }

std::string CommandLine::tail() const {
  // What follows the program's token, as it stands in the raw text (its leading blank
  // included). Counting the program's length plus two instead, as a quoted path would need,
  // would cut the first character of the arguments after an unquoted path.
  return raw_.substr(ProgramTokenEnd(raw_));
}

std::optional<std::string> QuotedValue(const std::string& raw, const std::string& key) {
  const std::string opening = key + "=\"";
  const std::size_t start = raw.find(opening);
  if (start == std::string::npos) return std::nullopt;
  const std::size_t valueStart = start + opening.size();
  const std::size_t close = raw.find('"', valueStart);
  if (close == std::string::npos) return std::nullopt;
  return raw.substr(valueStart, close - valueStart);
}

std::string PassThroughFrom(const std::string& raw) {
  std::string text = QuotedValue(raw, "passthrough").value_or("");
  const std::string shorter = QuotedValue(raw, "passthro").value_or("");
  if (!shorter.empty()) text += " " + shorter;
  return text;
}

std::int32_t DecimalOrZero(const std::string& text) {
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  (void)end;
  return error == std::errc() ? value : 0;
}

}  // namespace stubframework::core
