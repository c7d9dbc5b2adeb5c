#include "plat/process.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string_view>
#include <cerrno>
#include <cstdlib>
#include <chrono>
#include <thread>
#include <utility>

extern char** environ;

namespace plat {

namespace {

// RAII for the spawn attributes and file actions.
class SpawnAttributes {
 public:
  SpawnAttributes() { posix_spawnattr_init(&attributes_); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes_); }
  SpawnAttributes(const SpawnAttributes&) = delete;
  SpawnAttributes& operator=(const SpawnAttributes&) = delete;
  posix_spawnattr_t* get() { return &attributes_; }

 private:
  posix_spawnattr_t attributes_;
};

class SpawnActions {
 public:
  SpawnActions() { posix_spawn_file_actions_init(&actions_); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions_); }
  SpawnActions(const SpawnActions&) = delete;
  SpawnActions& operator=(const SpawnActions&) = delete;
  posix_spawn_file_actions_t* get() { return &actions_; }

 private:
  posix_spawn_file_actions_t actions_;
};

int ExitCodeFromStatus(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

bool IsExecutableFile(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

// The program's full path: as given when it has a slash, else the first match on PATH.
std::string FindProgram(const std::string& name) {
  if (name.find('/') != std::string::npos) return IsExecutableFile(name) ? name : std::string();
  const char* env = std::getenv("PATH");
  std::string path = env ? env : "/usr/local/bin:/usr/bin:/bin";
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find(':', start);
    if (end == std::string::npos) end = path.size();
    std::string dir = path.substr(start, end - start);
    std::string candidate = (dir.empty() ? "." : dir) + "/" + name;
    if (IsExecutableFile(candidate)) return candidate;
    start = end + 1;
  }
  return {};
}

}  // namespace

Process::Process(Process&& other) noexcept
    : pid_(std::exchange(other.pid_, -1)),
      reaped_(std::exchange(other.reaped_, false)),
      exitCode_(std::exchange(other.exitCode_, std::nullopt)) {}

Process& Process::operator=(Process&& other) noexcept {
  if (this != &other) {
    ReleaseChild();
    pid_ = std::exchange(other.pid_, -1);
    reaped_ = std::exchange(other.reaped_, false);
    exitCode_ = std::exchange(other.exitCode_, std::nullopt);
  }
  return *this;
}

Process::~Process() { ReleaseChild(); }

void Process::ReleaseChild() {
  if (pid_ <= 0 || reaped_) return;
  // The child runs on by itself; a small thread collects its status so that no zombie is left.
  int pid = pid_;
  if (waitpid(pid, nullptr, WNOHANG) != 0) return;
  std::thread([pid] { while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {} }).detach();
}

Process Process::Start(const std::vector<std::string>& argv, const std::string& workdir) {
  return Spawn(argv, workdir, environ, false);
}

Process Process::StartWithoutStreams(const std::vector<std::string>& argv) {
  return Spawn(argv, {}, environ, true);
}

namespace {
constexpr char kCommandLineVariable[] = "PLAT_COMMAND_LINE";
}

Process Process::StartWithCommandLine(const std::string& program, const std::string& commandLine,
                                      const std::string& workdir) {
  std::vector<std::string> argv = SplitCommandLine(commandLine);
  if (argv.empty()) argv.emplace_back();
  argv[0] = program;
  // Our environment without an inherited command line, then this one.
  const std::string prefix = std::string(kCommandLineVariable) + "=";
  std::vector<char*> environment;
  for (char** entry = environ; *entry; ++entry) {
    if (std::string_view(*entry).rfind(prefix, 0) != 0) environment.push_back(*entry);
  }
  std::string variable = prefix + commandLine;
  environment.push_back(variable.data());
  environment.push_back(nullptr);
  return Spawn(argv, workdir, environment.data(), false);
}

Process Process::Spawn(const std::vector<std::string>& argv, const std::string& workdir,
                       char* const* environment, bool nullStreams) {
  Process process;
  if (argv.empty() || argv[0].empty()) return process;
  std::vector<char*> args;
  args.reserve(argv.size() + 1);
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);

  SpawnActions actions;
  if (!workdir.empty() && posix_spawn_file_actions_addchdir_np(actions.get(), workdir.c_str()) != 0)
    return process;
  // A new program starts clean, as on Windows: only the standard streams are inherited, no
  // signal is blocked and every signal has its default action.
  if (posix_spawn_file_actions_addclosefrom_np(actions.get(), STDERR_FILENO + 1) != 0)
    return process;
  if (nullStreams) {
    for (int stream : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO})
      if (posix_spawn_file_actions_addopen(actions.get(), stream, "/dev/null",
                                           stream == STDIN_FILENO ? O_RDONLY : O_WRONLY, 0) != 0)
        return process;
  }
  SpawnAttributes attributes;
  sigset_t noSignals;
  sigset_t allSignals;
  sigemptyset(&noSignals);
  sigfillset(&allSignals);
  posix_spawnattr_setsigmask(attributes.get(), &noSignals);
  posix_spawnattr_setsigdefault(attributes.get(), &allSignals);
  posix_spawnattr_setflags(attributes.get(), POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0].c_str(), actions.get(), attributes.get(), args.data(), environment) != 0)
    return process;
  process.pid_ = pid;
  return process;
}

std::optional<int> Process::Wait() {
  if (pid_ <= 0 || reaped_) return exitCode_;
  int status = 0;
  pid_t result;
  while ((result = waitpid(pid_, &status, 0)) < 0 && errno == EINTR) {}
  if (result != pid_) return std::nullopt;
  reaped_ = true;
  exitCode_ = ExitCodeFromStatus(status);
  return exitCode_;
}

std::optional<int> Process::TryWait() {
  if (pid_ <= 0 || reaped_) return exitCode_;
  int status = 0;
  if (waitpid(pid_, &status, WNOHANG) != pid_) return std::nullopt;
  reaped_ = true;
  exitCode_ = ExitCodeFromStatus(status);
  return exitCode_;
}

int RunAndWait(const std::vector<std::string>& argv, const std::string& workdir) {
  Process process = Process::Start(argv, workdir);
  if (!process.valid()) return -1;
  return process.Wait().value_or(-1);
}

int RunShell(const std::string& command) { return RunAndWait({"/bin/sh", "-c", command}); }

bool OpenDocument(const std::string& pathOrUrl) {
  std::string opener = FindProgram("xdg-open");
  if (opener.empty()) return false;
  return Process::Start({opener, pathOrUrl}).valid();
}

bool StartElevated(const std::vector<std::string>& argv) {
  if (argv.empty()) return false;
  // Already an administrator: run it as it is, as "runas" does then.
  if (geteuid() == 0) return Process::Start(argv).valid();
  std::string pkexec = FindProgram("pkexec");
  std::string program = FindProgram(argv[0]);
  if (pkexec.empty() || program.empty()) return false;
  // pkexec wants the program's full path.
  std::vector<std::string> args{pkexec, program};
  args.insert(args.end(), argv.begin() + 1, argv.end());
  return Process::Start(args).valid();
}

// CommandLineToArgvW's rules:
// - The program name (first argument) ends at the next double quote when it starts with one,
//   else at the first space or tab; backslashes mean nothing in it. Whatever follows a closing
//   quote starts the next argument.
// - Later arguments: 2n backslashes before a quote give n backslashes and the quote toggles the
//   quoted state; 2n+1 give n backslashes and a literal quote; other backslashes are literal.
// - In a run of quotes, every third quote counted from the one that opened the quoted state
//   gives a literal quote and leaves it; a run that ends on the second closes it ("" inside
//   quotes is a literal quote that ends the quoted part).
// An empty command line gives no arguments (Windows would give the running program's path).
std::vector<std::string> SplitCommandLine(const std::string& commandLine) {
  std::vector<std::string> args;
  const std::string& s = commandLine;
  if (s.empty()) return args;
  auto isBlank = [](char c) { return c == ' ' || c == '\t'; };

  std::size_t i = 0;
  std::string program;
  if (s[0] == '"') {
    ++i;
    while (i < s.size() && s[i] != '"') program += s[i++];
    if (i < s.size()) ++i;  // the closing quote
  } else {
    while (i < s.size() && !isBlank(s[i])) program += s[i++];
  }
  args.push_back(std::move(program));

  while (i < s.size() && isBlank(s[i])) ++i;
  if (i >= s.size()) return args;

  std::string current;
  int quotes = 0;  // 0: outside quotes, 1: inside, 2: just closed within a run of quotes
  std::size_t backslashes = 0;
  bool inArgument = true;
  while (i < s.size()) {
    char c = s[i];
    if (isBlank(c) && quotes == 0) {
      current.append(backslashes, '\\');
      backslashes = 0;
      if (inArgument) args.push_back(std::move(current));
      current.clear();
      inArgument = false;
      ++i;
      continue;
    }
    inArgument = true;
    if (c == '\\') {
      ++backslashes;
      ++i;
      continue;
    }
    if (c != '"') {
      current.append(backslashes, '\\');
      backslashes = 0;
      current += c;
      ++i;
      continue;
    }
    current.append(backslashes / 2, '\\');
    if (backslashes % 2 == 1) current += '"';
    else ++quotes;
    backslashes = 0;
    ++i;
    while (i < s.size() && s[i] == '"') {
      if (++quotes == 3) {
        current += '"';
        quotes = 0;
      }
      ++i;
    }
    if (quotes == 2) quotes = 0;
  }
  current.append(backslashes, '\\');
  if (inArgument) args.push_back(std::move(current));
  return args;
}

namespace {

bool NeedsQuotes(const std::string& arg) {
  return arg.empty() || arg.find_first_of(" \t\"") != std::string::npos;
}

std::string QuoteArgument(const std::string& arg) {
  if (!NeedsQuotes(arg)) return arg;
  std::string out = "\"";
  std::size_t backslashes = 0;
  for (char c : arg) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    if (c == '"') out.append(backslashes * 2 + 1, '\\');
    else out.append(backslashes, '\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, '\\');
  out += '"';
  return out;
}

}  // namespace

// The program name cannot hold a double quote (nothing escapes one there); it is quoted when
// it is empty or has blanks.
std::string JoinCommandLine(const std::vector<std::string>& args) {
  std::string line;
  for (std::size_t n = 0; n < args.size(); ++n) {
    if (n > 0) {
      line += ' ';
      line += QuoteArgument(args[n]);
    } else if (args[0].empty() || args[0].find_first_of(" \t") != std::string::npos) {
      line += '"' + args[0] + '"';
    } else {
      line += args[0];
    }
  }
  return line;
}

namespace {

// name="value": letters, "=", a quote, no quote inside, a quote at the end.
bool IsQuotedAssignment(const std::string& arg) {
  const std::size_t equals = arg.find("=\"");
  if (equals == 0 || equals == std::string::npos || arg.size() < equals + 3 || arg.back() != '"')
    return false;
  for (std::size_t i = 0; i < equals; ++i) {
    const char c = arg[i];
    if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'))) return false;
  }
  return arg.find('"', equals + 2) == arg.size() - 1;
}

}  // namespace

std::string OwnCommandLine(int argc, char** argv) {
  const std::vector<std::string> args(argv, argv + argc);
  if (const char* given = std::getenv(kCommandLineVariable)) {
    const std::string text = given;
    unsetenv(kCommandLineVariable);
    const std::vector<std::string> split = SplitCommandLine(text);
    if (!args.empty() && split.size() == args.size() &&
        std::equal(split.begin() + 1, split.end(), args.begin() + 1)) {
      return text;
    }
  }
  std::string line = JoinCommandLine(args.empty() ? args : std::vector<std::string>{args[0]});
  for (std::size_t i = 1; i < args.size(); ++i) {
    line += ' ';
    line += IsQuotedAssignment(args[i]) ? args[i] : QuoteArgument(args[i]);
  }
  return line;
}

int CurrentProcessId() { return static_cast<int>(getpid()); }

void WaitForProcessExit(int pid) {
  if (pid <= 0) return;  // 0 and negative ids name process groups, not a process
  // A pidfd becomes readable when the process ends, whoever its parent is.
  const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, static_cast<pid_t>(pid), 0));
  if (pidfd >= 0) {
    pollfd entry{pidfd, POLLIN, 0};
    while (poll(&entry, 1, -1) < 0 && errno == EINTR) {}
    close(pidfd);
    return;
  }
  if (errno == ESRCH) return;
  // Kernels without pidfds: look every 100 ms whether the process is still there.
  while (kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
}

std::string RunningProgramImage() { return "/proc/self/exe"; }

}  // namespace plat
