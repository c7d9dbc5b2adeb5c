// The stub program with its window on the real engine (under Xvfb): a program built with the
// test pages of tests/pages, whose first page leaves its trace in the log and closes the window.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "plat/process.h"
#include "sandbox.h"
#include "stub/core/registry.h"
#include "stubrun.h"

namespace {

namespace fs = std::filesystem;

// The key whose "status" value the tests check; the same path SetAnalyticsService writes under,
// given here with its root spelled out.
constexpr const char* kBase = "HKEY_CURRENT_USER\\SOFTWARE\\Tessaly\\stubframework\\Figmora\\20";

// What a command prints.
std::string Output(const std::string& command) {
  std::string text;
  // If the pipe cannot be opened the result is just empty, and the command's exit status is thrown
  // away by pclose.
  if (std::FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[256];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
    pclose(pipe);
  }
  return text;
}

// Either variable counts, X11 or Wayland; its value is not checked.
bool HasDisplay() { return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"); }

class WebstubWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp also skips the test body, so no test here runs without a display.
    if (!HasDisplay()) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    // The session's runtime folder is private, as the system makes it; the instance lock and
    // the activation socket live there.
    fs::permissions(sandbox_.path("run"), fs::perms::owner_all);
    stubtest::SetAnalyticsService("off");
    // No cutPackage here: the page package stays whole, so the window can load its pages.
    stubtest::CopyProgram(WEBSTUB_TESTPAGES_PATH, program_);
  }
  std::string Temp() const { return sandbox_.path("tmp"); }

  // Whether a running copy's log (in its own folder of the temporary folder) holds `text`.
  bool RunningLogHas(const std::string& text) const {
    std::error_code ec;
    for (const auto& folder : fs::directory_iterator(Temp(), ec)) {
      // Finished runs' log copies are skipped; only installer_log_* files in the running copies'
      // own folders count.
      if (folder.path().filename() == "Figmora_log") continue;
      for (const auto& file : fs::directory_iterator(folder.path(), ec)) {
        // rfind at position 0 is a prefix test on the file name.
        if (file.path().filename().string().rfind("installer_log_", 0) == 0 &&
            stubtest::ReadFile(file.path().string()).find(text) != std::string::npos) {
          return true;
        }
      }
    }
    return false;
  }

  plat::testing::Sandbox sandbox_;
  // Declared after sandbox_, so the sandbox exists when its path is taken; swapping the two
  // members would break this initializer.
  const std::string program_ = sandbox_.path("home/Get Figmora/webstub");
};

TEST_F(WebstubWindow, ARunShowsThePagesAndLeavesOnlyItsLogCopy) {
  EXPECT_EQ(stubtest::Run({program_}), 0);
  const std::string log = stubtest::AllLogCopies(Temp());
  // The recorded command line starts with a space, before run=1.
  EXPECT_EQ(stubtest::Recorded(log, "Command line"), " run=1 shortcut=\"" + program_ + "\"") << log;
  const std::string pagesRecord = "DEBUG] EMSetProperty shown " + Temp() + "/";
  EXPECT_NE(log.find(pagesRecord), std::string::npos) << log;
  for (const char* record : {"DEBUG] ZSWindowSize: 320\n", "DEBUG] ZSClose\n"}) {
    EXPECT_NE(log.find(record), std::string::npos) << record << "\n" << log;
  }
  // A "Property" record would mean the run took the failed-run path.
  EXPECT_EQ(log.find("] Property "), std::string::npos) << "not a failed run";
  // A successful run leaves no status value in the registry.
  EXPECT_EQ(stubframework::utils::ReadRegValue(kBase, "status"), std::nullopt);
  EXPECT_EQ(stubtest::LeftInTemp(Temp()), std::vector<std::string>{});
}

TEST_F(WebstubWindow, DecliningToLeaveKeepsTheWindowAndAnErrorBoxClosesIt) {
  // The answers are used in order: "no" to the leave question, "ok" to the error box, as the order
  // checked below expects.
  setenv("PLAT_MSGBOX_ANSWERS", "no,ok", 1);
  EXPECT_EQ(stubtest::Run({program_, "RESUME=DOWNLOADING"}), 0);
  // Cleared straight after the run; EXPECT_EQ does not return on failure, so this still runs and
  // later tests see no scripted answers.
  unsetenv("PLAT_MSGBOX_ANSWERS");
  const std::string log = stubtest::AllLogCopies(Temp());
  const std::size_t declined = log.find("DEBUG] EMMessageBoxExit: Leave the installation? Figmora\n");
  const std::size_t stillOpen = log.find("DEBUG] EMSetProperty still open, afterDeclining\n");
  const std::size_t failed = log.find("DEBUG] EMMessageBoxError: Something failed. Figmora\n");
  const std::size_t closed = log.find("DEBUG] ZSClose\n");
  ASSERT_NE(declined, std::string::npos) << log;
  // A missing record gives npos, the largest value, so that comparison fails.
  EXPECT_LT(declined, stillOpen) << log;
  EXPECT_LT(stillOpen, failed) << log;
  EXPECT_LT(failed, closed) << log;
  // sizeof counts the terminating NUL, 15 for the 14 characters, so the search starts just past
  // the newline; a second ZSClose would fail.
  EXPECT_EQ(log.find("ZSClose", closed + sizeof "DEBUG] ZSClose"), std::string::npos) << log;
}

TEST_F(WebstubWindow, ASecondStartBringsTheFirstWindowForwardAndEnds) {
  // The first run's page stays open ("/QN") until the user closes the window.
  plat::Process first = plat::Process::Start({program_, "/QN"});
  ASSERT_TRUE(first.valid());
  bool shown = false;
  // Polls up to 600 times at 50 ms, about 30 seconds, for the first run's page.
  for (int i = 0; i < 600 && !shown; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    shown = RunningLogHas("EMSetProperty shown");
  }
  ASSERT_TRUE(shown) << "the first run's page never loaded";

  EXPECT_EQ(stubtest::Run({program_}), 0);
  const std::string window = Output("xdotool search --classname HTMLUI");
  // Exactly one HTMLUI window, one output line: the second start opened none of its own.
  EXPECT_EQ(std::count(window.begin(), window.end(), '\n'), 1) << window;
  // Sends alt+F4 to the first listed window id, which lets the first run end.
  Output("xdotool windowfocus --sync " + window.substr(0, window.find('\n')) +
         " key --clearmodifiers alt+F4");
  EXPECT_EQ(first.Wait(), 0);
  const std::vector<std::string> copies = stubtest::LogCopies(Temp());
  ASSERT_EQ(copies.size(), 1u) << "the second run copy made no run of its own";
  EXPECT_NE(stubtest::ReadFile(copies[0]).find("DEBUG] Activation request\n"), std::string::npos)
      << stubtest::ReadFile(copies[0]);
  EXPECT_TRUE(stubtest::LeftInTemp(Temp()).empty()) << "both launchers removed their folders";
}

}  // namespace
