// The stub program's roles end to end, with copies of the real program in a sandbox. Copies
// whose page package is cut short run without a display: their run copy takes the path of a
// failed run (no window, status 2, the properties in the log, the log copy kept).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <thread>

#include "plat/process.h"
#include "sandbox.h"
#include "stub/core/commandline.h"
#include "stub/core/registry.h"
#include "recordingserver.h"
#include "stubrun.h"

namespace {

namespace fs = std::filesystem;
using stubtest::ReadFile;

constexpr const char* kBase = "HKEY_CURRENT_USER\\SOFTWARE\\Tessaly\\stubframework\\Figmora\\20";

struct ProgramRun {
  int exitCode = -1;
  std::string output;
};

ProgramRun RunWithOutput(const std::string& commandLine) {
  ProgramRun run;
  std::FILE* pipe = popen((commandLine + " 2>&1").c_str(), "r");
  if (!pipe) return run;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) run.output.append(buffer, n);
  const int status = pclose(pipe);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// A file made now, unlike the downloaded program, which the tests date back a day.
bool IsNew(const std::string& path) {
  std::error_code ec;
  const auto written = fs::last_write_time(path, ec);
  return !ec && written > fs::file_time_type::clock::now() - std::chrono::hours(1);
}

// For what a process that runs on without us leaves: waits (boundedly) for it.
template <typename Condition>
bool Eventually(Condition condition) {
  for (int i = 0; i < 600 && !condition(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return condition();
}

// The id of a process that has ended.
int EndedProcessId() {
  plat::Process process = plat::Process::Start({"sh", "-c", "exit 0"});
  const int pid = process.pid();
  process.Wait();
  return pid;
}

class Webstub : public ::testing::Test {
 protected:
  // The session's runtime folder is private, as the system makes it; the instance lock lives there.
  void SetUp() override {
    fs::permissions(sandbox_.path("run"), fs::perms::owner_all);
    stubtest::SetAnalyticsService("off");
  }
  std::string Temp() const { return sandbox_.path("tmp"); }
  // A copy of the program in the user's downloads, its package cut unless said otherwise.
  std::string Downloaded(bool cutPackage = true) {
    const std::string path = sandbox_.path("home/My Downloads/webstub");
    stubtest::CopyProgram(WEBSTUB_PATH, path, cutPackage);
    return path;
  }

  plat::testing::Sandbox sandbox_;
};

TEST_F(Webstub, Help) {
  const ProgramRun run = RunWithOutput(std::string(WEBSTUB_PATH) + " --help");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_NE(run.output.find("Usage: webstub"), std::string::npos);
  EXPECT_NE(run.output.find("run=1"), std::string::npos);
  EXPECT_TRUE(stubtest::LeftInTemp(Temp()).empty());
}

TEST_F(Webstub, ADotLocalBesideTheProgramEndsItAtOnceWithOne) {
  for (bool folder : {false, true}) {
    const std::string program = Downloaded(false);
    const std::string local = program + ".local";
    if (folder) fs::create_directory(local);
    else std::ofstream(local) << "";
    for (const char* role : {"", "run=1"}) {
      EXPECT_EQ(stubtest::Run({program, role}), 1) << role;
    }
    EXPECT_EQ(stubtest::Run({program, "newVersionExitCode=5", "parentProcessID=1",
                             "shortcut=" + sandbox_.path("victim")}), 1);
    EXPECT_TRUE(stubtest::LeftInTemp(Temp()).empty());
    EXPECT_TRUE(stubtest::LogCopies(Temp()).empty());
    fs::remove_all(local);
  }
}

TEST_F(Webstub, TheReplacerNeedsBothKeys) {
  const std::string launcher = sandbox_.path("home/Get Figmora");
  const std::string ended = std::to_string(EndedProcessId());
  const struct {
    std::vector<std::string> args;
    int exitCode;
    bool replaced;
  } cases[] = {
      {{"newVersionExitCode=5", "run=1"}, 0, false},
      {{"parentProcessID=" + ended, "run=1"}, 0, false},
      {{"newVersionExitCode=5", "parentProcessID=" + ended}, 5, true},
      {{"newVersionExitCode=abc", "parentProcessID=" + ended}, 0, true},
      {{"newVersionExitCode=261", "parentProcessID=" + ended}, 261 & 0xFF, true},
  };
  for (const auto& c : cases) {
    const std::string program = Downloaded();
    std::ofstream(launcher) << "old launcher";
    std::vector<std::string> argv{program};
    argv.insert(argv.end(), c.args.begin(), c.args.end());
    argv.push_back("shortcut=" + launcher);
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    EXPECT_EQ(stubtest::Run(argv), c.exitCode);
    EXPECT_EQ(ReadFile(launcher) == ReadFile(program), c.replaced);
    EXPECT_EQ(ReadFile(launcher) == "old launcher", !c.replaced);
  }
}

TEST_F(Webstub, TheReplacerWithoutTheLaunchersFileMakesNone) {
  const std::string program = Downloaded();
  const std::string launcher = sandbox_.path("home/gone");
  EXPECT_EQ(stubtest::Run({program, "newVersionExitCode=5", "parentProcessID=" +
                                                                  std::to_string(EndedProcessId()),
                           "shortcut=" + launcher}),
            5);
  EXPECT_FALSE(fs::exists(launcher));
}

TEST_F(Webstub, TheReplacerWaitsForTheLauncherToEnd) {
  const std::string program = Downloaded();
  const std::string launcher = sandbox_.path("home/Get Figmora");
  std::ofstream(launcher) << "old launcher";
  // Stands in for the launcher until the test ends it.
  plat::Process standIn = plat::Process::Start({"sleep", "600"});
  ASSERT_TRUE(standIn.valid());
  plat::Process replacer = plat::Process::Start(
      {program, "newVersionExitCode=7", "parentProcessID=" + std::to_string(standIn.pid()),
       "shortcut=" + launcher});
  ASSERT_TRUE(replacer.valid());
  EXPECT_EQ(replacer.TryWait(), std::nullopt) << "ended while the launcher runs";
  EXPECT_NE(ReadFile(launcher), ReadFile(program));
  kill(standIn.pid(), SIGKILL);
  standIn.Wait();
  EXPECT_EQ(replacer.Wait(), 7);
  EXPECT_EQ(ReadFile(launcher), ReadFile(program));
  EXPECT_TRUE(fs::status(launcher).permissions() == fs::status(program).permissions());
}

TEST_F(Webstub, ARunCopyWithoutPagesRecordsAFailedRun) {
  const std::string program = Downloaded();
  EXPECT_EQ(stubtest::Run({program, "run=1"}), 0);
  EXPECT_EQ(stubframework::utils::ReadRegValue(kBase, "status"), "2");
  const std::vector<std::string> copies = stubtest::LogCopies(Temp());
  ASSERT_EQ(copies.size(), 1u);
  EXPECT_TRUE(std::regex_match(fs::path(copies[0]).filename().string(),
                               std::regex(R"(installer_log_\d{14}\.txt)")));
  const std::string log = ReadFile(copies[0]);
  for (const char* record : {"Load Resource from pe failed.", "DEBUG] Property lang: en\n\n",
                             "DEBUG] Property osbits: ", "DEBUG] Property downloadTotal: 1\n"}) {
    EXPECT_NE(log.find(record), std::string::npos) << record << "\n" << log;
  }
  EXPECT_EQ(log.find("Property resourceLocation"), std::string::npos);
  EXPECT_TRUE(stubtest::LeftInTemp(Temp()).empty()) << "the log's and the pages' folders go";
}

// The run's reports reach the maker's analytics service in their order: the start, the end
// with the final status, and for a failed run the error report with the run's log.
TEST_F(Webstub, AFailedRunReportsItsStartItsEndAndItsLog) {
  telemetrytest::NoProxyFromTheMachine noProxy;
  telemetrytest::RecordingServer service;
  stubtest::SetAnalyticsService(service.Base());
  const std::string program = Downloaded();
  EXPECT_EQ(stubtest::Run({program, "run=1"}), 0);
  const auto requests = service.Requests(3);
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].verb, "POST");
  EXPECT_NE(requests[0].body.find("started"), std::string::npos) << requests[0].body;
  EXPECT_EQ(requests[1].verb, "POST");
  EXPECT_NE(requests[1].body.find("error occurred"), std::string::npos) << requests[1].body;
  EXPECT_EQ(requests[2].verb, "PUT");
  EXPECT_TRUE(std::regex_match(requests[2].target,
                               std::regex(R"(/v1/reportError\?token=[0-9A-F-]{36}&machineId=[PV]-[0-9A-Fa-f-]{36})")))
      << requests[2].target;
  // One entry, the closed log under its own name.
  EXPECT_EQ(requests[2].body.rfind("PK\x03\x04", 0), 0u);
  EXPECT_NE(requests[2].body.find("installer_log_"), std::string::npos);
  // The ids the reports carried are the run's: the same in all three.
  const std::regex token("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}");
  std::smatch first;
  ASSERT_TRUE(std::regex_search(requests[0].body, first, token)) << requests[0].body;
  EXPECT_NE(requests[1].body.find(first.str()), std::string::npos);
  EXPECT_NE(requests[2].target.find(first.str()), std::string::npos);
}

TEST_F(Webstub, TheLauncherRunsACopyInAFreshFolderWithItsTail) {
  const std::string program = Downloaded();
  EXPECT_EQ(stubtest::Run({program, "RESUME=INSTALLING", "passthrough=\"/a b\""}), 0);
  const std::string log = stubtest::AllLogCopies(Temp());
  // The run copy's command line is the launcher's text alone, quoted values as they were.
  const std::string recorded = stubtest::Recorded(log, "Command line");
  EXPECT_EQ(recorded, " RESUME=INSTALLING passthrough=\"/a b\" run=1 shortcut=\"" + program + "\"");
  const stubframework::core::CommandLine runCopy(recorded);
  EXPECT_EQ(runCopy.passThrough(), "/a b");
  EXPECT_EQ(runCopy.resumeMode(), 2);
  EXPECT_TRUE(runCopy.isRunCopy());
  EXPECT_EQ(runCopy.shortcut(), program);
  const fs::path copy = stubtest::Recorded(log, "Program");
  EXPECT_EQ(copy.parent_path().parent_path(), fs::path(Temp()));
  EXPECT_TRUE(std::regex_match(copy.parent_path().filename().string(), std::regex("[0-9a-f]+")));
  EXPECT_EQ(copy.filename(), "webstub");
  EXPECT_TRUE(stubtest::LeftInTemp(Temp()).empty()) << "the launcher removes its folder";
}

TEST_F(Webstub, TheLauncherHandsOverOnlyToTheStoredStubInItsFolder) {
  const struct {
    const char* storedName;  // nullptr: none stored
    bool handedOver;
  } cases[] = {
      {"webstub", true},
      {"newstub", false},  // not in the launcher's folder
      {nullptr, false},
      {"../stray", false},  // only a plain file name counts
  };
  // A program where a name with folders would lead.
  stubtest::CopyProgram(WEBSTUB_PATH, Temp() + "/stray", true);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.storedName ? c.storedName : "none");
    fs::remove_all(fs::path(Temp()) / "Figmora_log");
    const std::string program = Downloaded();
    fs::last_write_time(program, fs::file_time_type::clock::now() - std::chrono::hours(24));
    // A run copy ends with the hand-over code when an earlier run stored it.
    ASSERT_TRUE(stubframework::utils::WriteRegValue(kBase, "selfupdate_code", "956436", false));
    stubframework::utils::DeleteRegValue(kBase, "update_stub_name");
    if (c.storedName) {
      ASSERT_TRUE(stubframework::utils::WriteRegValue(kBase, "update_stub_name", c.storedName, false));
    }
    EXPECT_EQ(stubtest::Run({program}), 0);
    EXPECT_EQ(stubtest::LeftInTemp(Temp()), std::vector<std::string>{"stray"});
    if (c.handedOver) {
      // The first run copy, then the new stub as run copy; the replacer, which the launcher
      // does not wait for, puts itself in place of the launcher's file once that ended.
      EXPECT_TRUE(Eventually([&] { return IsNew(program); }));
      EXPECT_EQ(ReadFile(program).size(), fs::file_size(WEBSTUB_PATH) - 64);
      // The two run copies' logs are named by the second they started in: the later one,
      // which must not update itself, may have taken the name.
      const std::string log = stubtest::AllLogCopies(Temp());
      EXPECT_NE(log.find("] Command line:  run=1 update=0 shortcut=\"" + program + "\"\n"),
                std::string::npos)
          << log;
    } else {
      EXPECT_FALSE(IsNew(program));
      const std::string log = stubtest::AllLogCopies(Temp());
      EXPECT_EQ(log.find("update=0"), std::string::npos) << log;
    }
  }
}

}  // namespace
