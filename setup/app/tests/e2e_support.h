// Runs the real wizsetup program as a child process inside the test's sandbox and reads what it
// left behind: files, registry values, desktop entries.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plat/registry.h"
#include "regread.h"
#include "sandbox.h"
#include "testfiles.h"

namespace e2e {

inline constexpr char kProduct[] = "Ampliora Zovadiz 7";
inline constexpr char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
inline constexpr char kProductKey[] = "Software\\Quillmark\\";

struct RunResult {
  int exitCode = -1;
  std::vector<std::string> errLines;  // the standard error output, line by line
  std::string out;                    // the standard output
};

struct RunOptions {
  std::string workdir;                     // empty: the sandbox root
  std::map<std::string, std::string> env;  // extra variables for this run

  static RunOptions InFolder(const std::string& folder) { return {folder, {}}; }
  static RunOptions WithEnv(std::map<std::string, std::string> variables) {
    return {{}, std::move(variables)};
  }
};

// Runs `program` with `args` in the sandbox `root`, no terminal on standard input, and waits.
RunResult RunIn(const std::string& root, const std::string& program,
              const std::vector<std::string>& args, const RunOptions& options = {});

// The built setup program.
std::string Wizsetup();

using plat::testing::KeyExists;
using plat::testing::ReadDword;
using plat::testing::ReadString;

bool FileExists(const std::string& path);
bool IsExecutable(const std::string& path);
using plat::testing::ReadFile;
std::uintmax_t FileSize(const std::string& path);
// Every file below `folder`, relative to it, sorted.
std::vector<std::string> FilesBelow(const std::string& folder);

// Polls `done` every 50 ms for at most `seconds`; its last answer.
bool WaitUntil(const std::function<bool()>& done, int seconds = 60);

// A fresh sandbox and no display, as on a build server; the variables that steer message boxes
// are cleared too.
class WizsetupTest : public ::testing::Test {
 protected:
  WizsetupTest();
  ~WizsetupTest() override;

  RunResult RunSetup(const std::vector<std::string>& args, const RunOptions& options = {}) {
    return RunIn(sandbox_.root(), Wizsetup(), args, options);
  }
  RunResult RunProgram(const std::string& program, const std::vector<std::string>& args,
                       const RunOptions& options = {}) {
    return RunIn(sandbox_.root(), program, args, options);
  }
  // The program files folder of this sandbox with the product's folder; that of the 32-bit
  // programs for the 32-bit build.
  std::string DefaultInstallDir(bool build32 = false) const;
  std::string Path(const std::string& rel) const { return sandbox_.path(rel); }

  plat::testing::Sandbox sandbox_;

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace e2e
