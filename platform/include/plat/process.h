// Starting processes, waiting for them, opening documents.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace plat {

// A started child process; waits for nothing on destruction (a detached start, as on Windows).
class Process {
 public:
  Process() = default;
  Process(Process&& other) noexcept;
  Process& operator=(Process&& other) noexcept;
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process();

  // argv[0] is the program (a path, or a name looked up in PATH). `workdir` empty: inherit.
  static Process Start(const std::vector<std::string>& argv, const std::string& workdir = {});
  // Starts `program` as Windows starts one with a command line of its own: the arguments are
  // the tokens of `commandLine` after its program token (SplitCommandLine), and the program
  // reads the text itself back with OwnCommandLine (it travels in the environment variable
  // PLAT_COMMAND_LINE).
  static Process StartWithCommandLine(const std::string& program, const std::string& commandLine,
                                      const std::string& workdir = {});
  // Start with the standard streams on /dev/null: a child that nobody watches, whose
  // output must not land in ours.
  static Process StartWithoutStreams(const std::vector<std::string>& argv);

  bool valid() const { return pid_ > 0; }
  int pid() const { return pid_; }
  // Waits for the end; the exit code, or 128 + signal number, or nullopt when not started.
  std::optional<int> Wait();
  // Non-blocking: the exit code when the process has ended.
  std::optional<int> TryWait();

 private:
  static Process Spawn(const std::vector<std::string>& argv, const std::string& workdir,
                       char* const* environment, bool nullStreams);
  void ReleaseChild();

  int pid_ = -1;
  bool reaped_ = false;
  std::optional<int> exitCode_;  // kept once reaped, so that a second wait gives it again
};

// What a waiting parent sees of a process's exit code: Windows keeps 32 bits, this system the
// low 8 (956436 arrives as 20).
constexpr int ExitStatusSeen(int exitCode) { return exitCode & 0xFF; }

// This process's id.
int CurrentProcessId();

// Waits without a time limit until the process `pid` has ended; it need not be our child (a
// copy that waits for the process that started it). Returns at once when there is no such
// process, also for a pid that is not positive. The wait cannot be cancelled.
void WaitForProcessExit(int pid);

// A path that reads the running program's own file, even after that file was deleted or
// replaced on disk (a copy of the program can still copy itself then).
std::string RunningProgramImage();

// Starts and waits: the exit code, or -1 when the process could not be started.
int RunAndWait(const std::vector<std::string>& argv, const std::string& workdir = {});

// "/bin/sh -c command": the stand-in for "cmd.exe /c". Returns the exit code or -1.
int RunShell(const std::string& command);

// ShellExecute "open": a document or an address with the desktop's handler (xdg-open).
bool OpenDocument(const std::string& pathOrUrl);

// ShellExecute "runas": the program with administrator rights (pkexec). Does not wait.
bool StartElevated(const std::vector<std::string>& argv);

// This process's command line as one text (Windows' GetCommandLine), from its argv: the text its
// starter gave to StartWithCommandLine while the arguments are still that text's split (the
// variable is then removed, so that programs started later do not see it); otherwise the
// arguments joined by JoinCommandLine, except that an argument of the form name="value" (a
// name of letters, one pair of quotes around the rest) stands as it is, as it would in a
// command line typed on Windows. The main thread calls this once at start.
std::string OwnCommandLine(int argc, char** argv);

// Windows' command-line splitting rule (CommandLineToArgvW) as a pure function.
std::vector<std::string> SplitCommandLine(const std::string& commandLine);
// The inverse: quotes each argument so that SplitCommandLine gives it back.
std::string JoinCommandLine(const std::vector<std::string>& args);

}  // namespace plat
