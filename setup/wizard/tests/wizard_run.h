// Runs the real setup program with its wizard on the test's display, driven by the wizard's
// test script, inside a fresh sandbox, and reads what it left behind.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "plat/registry.h"
#include "regread.h"
#include "sandbox.h"
#include "testfiles.h"

namespace wizard_test {

inline constexpr char kProduct[] = "Ampliora Zovadiz 7";
inline constexpr char kProductKey[] = "Software\\Quillmark\\Ampliora Zovadiz 7";
inline constexpr char kUninstallKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Ampliora Zovadiz 7";

struct WizardResult {
  int exitCode = -1;
  std::string errors;                  // the standard error output
  std::vector<std::string> questions;  // message boxes: "caption | text | answer"
  std::vector<std::string> pages;      // one block of "dump" output per dump command
};

class WizardTest : public ::testing::Test {
 protected:
  // Runs `program` (the built setup program by default) with the test script (in which DUMP
  // stands for the dump file) and the message box answers, and waits for it.
  WizardResult Run(const std::string& script, const std::string& answers = "",
                   const std::vector<std::string>& args = {}, const std::string& program = "");
  // The same with a shell command run beside the program (DUMP stands for the dump file there
  // too), such as xdotool typing into the wizard.
  WizardResult RunBeside(const std::string& beside, const std::string& script,
                         const std::string& answers);
  // What `Run` reports for a program that has handed over to another process: read when that
  // one is done.
  WizardResult Collect(int exitCode);

  std::string Path(const std::string& rel) const { return sandbox_.path(rel); }
  std::string DumpFile() const { return sandbox_.path("dump.txt"); }

  plat::testing::Sandbox sandbox_;
};

// The built setup program.
std::string Wizsetup();

using plat::testing::KeyExists;
using plat::testing::ReadString;
void WriteString(plat::reg::Root root, const std::string& key, const std::string& value,
                 const std::string& data);

using plat::testing::ReadFile;
void WriteFile(const std::string& path, const std::string& content);
// Every file below `folder`, relative to it, sorted.
std::vector<std::string> FilesBelow(const std::string& folder);
// Polls `done` every 50 ms for at most `seconds`; its last answer.
bool WaitUntil(const std::function<bool()>& done, int seconds = 60);

// The line of a dump block that starts with `prefix`, or "" when there is none.
std::string LineStartingWith(const std::string& block, const std::string& prefix);

}  // namespace wizard_test
