/*
 * Helpers for end-to-end tests that start the built setup program in a sandbox and inspect what it
 * left behind. RunIn builds one shell command: it changes folder, adds variables through env, and
 * starts the program with both outputs sent to files in the sandbox root. It then reads and
 * removes those files. The file helpers read the results. WizsetupTest clears the display and
 * message-box variables for each test and afterwards restores the ones that had values.
 */
#include "e2e_support.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "plat/folders.h"
#include "plat/process.h"

namespace fs = std::filesystem;

namespace e2e {

namespace {

// Single-quotes text for a POSIX shell. Each embedded quote closes the string, adds an escaped
// quote and reopens it, so it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) {
    if (c == '\'') quoted += "'\\''";
    else quoted += c;
  }
  return quoted + "'";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

RunResult RunIn(const std::string& root, const std::string& program,
                const std::vector<std::string>& args, const RunOptions& options) {
  const std::string workdir = options.workdir.empty() ? root : options.workdir;
  const std::string errFile = root + "/run.err";
  const std::string outFile = root + "/run.out";

  // exec replaces the shell with env, which in turn runs the program, so the shell's exit status
  // is the program's own.
  std::string command = "cd " + Quote(workdir) + " && exec env";
  for (const auto& [name, value] : options.env) command += " " + Quote(name + "=" + value);
  command += " " + Quote(program);
  for (const std::string& arg : args) command += " " + Quote(arg);
  // Standard input comes from /dev/null, so the program has no terminal. Each output goes to its
  // own file so it can be read separately.
  command += " </dev/null >" + Quote(outFile) + " 2>" + Quote(errFile);

  RunResult result;
  result.exitCode = plat::RunShell(command);
  result.errLines = Lines(ReadFile(errFile));
  result.out = ReadFile(outFile);
  // Removed after reading, so the files never show up when a test lists the sandbox root.
  fs::remove(errFile);
  fs::remove(outFile);
  return result;
}

std::string Wizsetup() { return WIZSETUP; }




bool FileExists(const std::string& path) { return fs::is_regular_file(path); }

bool IsExecutable(const std::string& path) {
  // Only the owner's execute bit is looked at.
  return (fs::status(path).permissions() & fs::perms::owner_exec) != fs::perms::none;
}


std::uintmax_t FileSize(const std::string& path) { return fs::file_size(path); }

std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  // An error, such as a missing folder, ends the walk with what was gathered so far. A missing
  // folder therefore gives an empty list.
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // Directories are left out, so an empty subfolder adds nothing to the list.
    if (!it->is_directory()) files.push_back(fs::relative(it->path(), folder).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

namespace {
// The two display variables are cleared so the run sees no display. The other three steer message
// boxes and are cleared so a test sets them only through RunOptions.
const char* const kClearedVariables[] = {"DISPLAY", "WAYLAND_DISPLAY", "PLAT_MSGBOX_ANSWERS",
                                         "PLAT_MSGBOX_ANSWERS_FILE", "PLAT_MSGBOX_LOG"};
}  // namespace

WizsetupTest::WizsetupTest() {
  for (const char* name : kClearedVariables) {
    const char* value = std::getenv(name);
    // Records whether each variable had a value, so the destructor knows which ones to set again.
    saved_[name] = value ? std::optional<std::string>(value) : std::nullopt;
    unsetenv(name);
  }
}

WizsetupTest::~WizsetupTest() {
  // Only variables that had a value are set again; ones that were unset stay unset.
  for (const auto& [name, value] : saved_) {
    if (value) setenv(name.c_str(), value->c_str(), 1);
  }
}

std::string WizsetupTest::DefaultInstallDir(bool build32) const {
  return plat::GetFolder(build32 ? plat::Folder::ProgramFilesX86 : plat::Folder::ProgramFiles) +
         "/" + kProduct;
}

bool WaitUntil(const std::function<bool()>& done, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    // done() is asked once more after the deadline, so a condition met during the last sleep still
    // counts.
    if (std::chrono::steady_clock::now() > deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

}  // namespace e2e
