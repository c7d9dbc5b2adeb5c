// The relaunch decision: which of the three roles this process has. A launcher copies the
// program into a fresh temporary folder, runs the copy there and waits; the copy (the run copy)
// shows the pages; after a self-update the launcher hands over to the new program, which as the
// replacer overwrites the launcher's file once the launcher has ended.
//
// Threads: the main thread, before anything else of the run exists.
#pragma once

#include <optional>
#include <string>

#include "stub/core/commandline.h"

namespace stubframework::app {

// The exit code of a run copy that asks its launcher for the hand-over to a new program.
inline constexpr int kHandOverExitCode = 956436;

struct RelaunchDecision {
  bool runCopy = false;  // go on as the run copy
  int exitCode = 0;      // otherwise end with this code
};

// `ownPath`: the running program's file.
RelaunchDecision DecideRole(const core::CommandLine& commandLine, const std::string& ownPath);

// Starts `folder` + `fileName` in `folder` with `argumentText` alone as its command line; waits
// for its end when asked. The exit code after
// the wait, 0 without waiting or when it could not be started.
int StartProgram(const std::string& folder, const std::string& fileName,
                 const std::string& argumentText, bool wait);

// The replacer's work: waits for the launcher `parentProcessId`, then puts the running program
// in place of `launcherFile`. The exit code it ends with: `exitCodeText` as a decimal number, 0
// when it is none.
int ReplaceLauncher(const std::string& launcherFile, const std::string& parentProcessId,
                    const std::string& exitCodeText);

// The launcher's work; its exit code (always 0).
int RunLauncher(const core::CommandLine& commandLine, const std::string& ownPath);

}  // namespace stubframework::app
