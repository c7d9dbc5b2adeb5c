// The install job: the background work behind the page's "install". It checks the package's
// signature, prepares the installer's log files and parameter text (placeholders, the
// installation identifier kept in the resume record), runs the package by its type (an
// installer database through the installer service, a program, or a ".zip" holding
// "setup.exe"), keeps "installCurrent"/"installTotal" moving, and reports to the page: progress
// calls (status 10) while it runs and exactly one final call with its status.
//
// Threads: InstallJob runs on the job's own thread (through the JobRunner) with one progress
// reporter thread beside it (see jobreport.h). The installer service calls the progress handler
// on the job's thread; it writes only the property store, which has its own lock.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "stub/jobs/jobcontext.h"
#include "stub/jobs/jobstatus.h"

namespace stubframework::htmlui {
class ScriptFunction;
}

namespace stubframework::jobs {

inline constexpr const char* kInstallerXmlLogName = "log.txt.xml";

struct InstallJobParams {
  std::string desktopFile;  // a file name on the user's desktop, deleted after success; may be ""
  std::string packagePath;
  std::string parameters;           // the whole parameter text (InstallerParameters)
  std::int64_t expectedSeconds = 0;  // paces the progress of programs and ".zip" packages
  std::shared_ptr<htmlui::ScriptFunction> callback;  // released when the job ends

  // From the stub's command line.
  std::string stubPath;  // the "shortcut=" value (the launcher's file); "" without one
  bool resume = false;   // "RESUME=DOWNLOADING" or "RESUME=INSTALLING" was given

  std::chrono::milliseconds reportPace{10};  // between two progress calls
  std::string signingKey;  // PEM of the maker's public key; empty: the built-in one
};

// The whole job; returns when the final call has been made.
void InstallJob(JobContext& context, InstallJobParams params);

// Runs the program with the parameter text and waits for it, moving "installCurrent" one step
// every 100 ms towards "installTotal" (set to `expectedSeconds` × 10 when that is above 0). When
// the program ends the counters meet. A shutdown of the jobs ends the wait (status 5); the
// program runs on and is reaped by the system's process handling, never left a zombie.
JobStatus InstallExe(JobContext& context, const std::string& installer,
                     const std::string& parameters, std::int64_t expectedSeconds);

// Unpacks the ".zip" package (unless the download did that already) and runs its "setup.exe"
// with InstallExe; the unpacked folder is deleted afterwards.
JobStatus InstallZip(JobContext& context, const std::string& packagePath,
                     const std::string& parameters, std::int64_t expectedSeconds);

// Installs an installer database through the installer service with its verbose log at
// `logPath`: "/qn" in the parameter text chooses no internal UI, the log switches meant for
// programs ("/l...", "$LOGFILE$") are removed, and the service's progress messages move the
// counters.
JobStatus InstallMsi(JobContext& context, const std::string& packagePath, std::string parameters,
                     const std::string& logPath);

// Reads the fields of an installer progress message ("1: 2 2: 4096 3: 0 4: 0"); fields that are
// absent read as 0.
struct ProgressFields {
  std::int64_t field[5] = {0, 0, 0, 0, 0};  // [1] to [4]
};
ProgressFields ParseProgressFields(const std::string& text);

}  // namespace stubframework::jobs
