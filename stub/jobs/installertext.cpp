#include "stub/jobs/installertext.h"

#include <array>
#include <cstddef>
#include <vector>

#include "plat/ascii.h"
#include "plat/process.h"

namespace stubframework::jobs {

namespace {

struct ExitCodeRow {
  unsigned code;
  JobStatus status;
};

constexpr std::array<ExitCodeRow, 7> kExitCodes{{
    {1602, kJobUserCancelled},
    {1603, kJobInstallFailed},
    {1618, kJobAnotherInstall},
    {1638, kJobOtherVersion},
    {1641, kJobRestartRequired},
    {3010, kJobRestartRequired},
    {20000, kJobInstallerSpecific},
}};

}  // namespace

JobStatus MapInstallerExitCode(unsigned exitCode) {
  if (exitCode == 0) return kJobSuccess;
  for (const auto& row : kExitCodes)
    if (row.code == exitCode) return row.status;
  return kJobFailed;
}

std::optional<unsigned> WellKnownExitCode(int seenCode) {
  for (const auto& row : kExitCodes)
    if (plat::ExitStatusSeen(static_cast<int>(row.code)) == seenCode) return row.code;
  return std::nullopt;
}

std::string InstallerParameters(std::string_view passThrough, std::string_view pageText,
                                bool silent) {
  std::string text(passThrough);
  text += ' ';
  text += pageText;
  if (silent) text += " /qn";
  return text;
}

bool HasSwitch(const std::string& text, std::string_view name) {
  // The program's token is split by its own rule; a leading empty one keeps every word of the
  // text an argument.
  const std::vector<std::string> args = plat::SplitCommandLine("\"\" " + text);
  for (std::size_t i = 1; i < args.size(); ++i)
    if (plat::ascii::EqualsIgnoringCase(args[i], name)) return true;
  return false;
}

void RemoveSwitch(std::string& text, std::string_view name) {
  if (name.empty()) return;
  const std::string lowerName = plat::ascii::Lower(name);
  std::size_t from = 0;
  for (;;) {
    // Lower-casing keeps every byte's place, so positions in the copy are positions in `text`.
    const std::size_t at = plat::ascii::Lower(text).find(lowerName, from);
    if (at == std::string::npos) return;
    if (at > 0 && text[at - 1] != ' ') {
      from = at + 1;  // inside a word ("/opt/lib" holds "/l"): not a switch
      continue;
    }
    std::size_t end = text.find(' ', at + name.size());
    if (end == std::string::npos) end = text.size();
    text.erase(at, end - at);
    from = at;
  }
}

}  // namespace stubframework::jobs
