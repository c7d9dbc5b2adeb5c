// The installer's side of the install job in pure terms: the parameter text it is given, the
// switches looked for and removed in it, and what its exit code means to the page. Functions
// without state; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "stub/jobs/jobstatus.h"

namespace stubframework::jobs {

// Statuses of the install job beyond those of the download job.
inline constexpr JobStatus kJobInstallFailed = kJobNetworkFailure;  // 4: not started or failed
inline constexpr JobStatus kJobUserCancelled = static_cast<JobStatus>(9);
inline constexpr JobStatus kJobAnotherInstall = static_cast<JobStatus>(10);
inline constexpr JobStatus kJobRestartRequired = static_cast<JobStatus>(11);
inline constexpr JobStatus kJobOtherVersion = static_cast<JobStatus>(15);
inline constexpr JobStatus kJobInstallerSpecific = static_cast<JobStatus>(19);

// The status for an installer's exit code: 0 stays 0, the installers' well-known codes (1602,
// 1603, 1618, 1638, 1641, 3010, 20000) have their own, anything else is 1.
JobStatus MapInstallerExitCode(unsigned exitCode);

// A process's exit code as this system lets a parent see it (its low 8 bits): the well-known
// code that arrives as `seenCode`, or nullopt when it stands for none of them.
std::optional<unsigned> WellKnownExitCode(int seenCode);

// The installer's parameter text: the pass-through arguments, a space, the page's text, and
// " /qn" when the stub itself runs silently.
std::string InstallerParameters(std::string_view passThrough, std::string_view pageText,
                                bool silent);

// Whether one argument of `text` (split by the Windows rule) is `name`, ignoring case.
bool HasSwitch(const std::string& text, std::string_view name);

// Removes every occurrence of `name` (ignoring case) together with what follows it up to the
// next space, so that a switch with letters or a value attached goes as a whole.
void RemoveSwitch(std::string& text, std::string_view name);

}  // namespace stubframework::jobs
