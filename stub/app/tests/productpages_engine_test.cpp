// The product program `webstub` with its own pages on the real engine (under Xvfb), started
// silently ("/QN") against the maker's services on 127.0.0.1: the pages run the whole flow with
// their defaults and end the run with its status.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "makerservice.h"
#include "pagejob.h"
#include "sandbox.h"
#include "stub/core/registry.h"
#include "stubrun.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kBase = "HKEY_CURRENT_USER\\SOFTWARE\\Tessaly\\stubframework\\Figmora\\20";
constexpr const char* kRunOnce = "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";

bool HasDisplay() { return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"); }

std::string Value(const std::string& key, const std::string& name) {
  return stubframework::utils::ReadRegValue(key, name).value_or("<none>");
}

struct SilentCase {
  const char* name;
  const char* package;   // file name under /packages/
  const char* status;    // the run's final status under the base key
  const char* installed; // a file the suite puts in its folder; nullptr: nothing installed
};

void PrintTo(const SilentCase& test, std::ostream* out) { *out << test.name; }

class SilentRunBase : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    if (!fs::exists(fs::path(PUBLISH_DIR) / "Figmora.zip")) GTEST_SKIP() << "needs sample_publish";
    fs::permissions(sandbox_.path("run"), fs::perms::owner_all);
    fs::create_directories(serviceFolder_);
    stubtest::CopyProgram(WEBSTUB_PATH, program_);
  }

  // Points the stub's settings at the service.
  void UseService(const std::string& base, const std::string& package) {
    const std::pair<const char*, std::string> settings[] = {
        {"analytics_url", base},
        {"token_url", base + "/v1/token"},
        {"package_url", base + "/packages/" + package},
        // No stub published there: the self-update check finds nothing to fetch, whichever
        // build of the stub runs.
        {"stub_update_url", base + "/packages/unpublished-webstub"},
        {"product_page_url", base + "/figmora"},
    };
    for (const auto& [name, value] : settings) {
      ASSERT_TRUE(stubframework::utils::WriteRegValue(kBase, name, value, true)) << name;
    }
  }

  plat::testing::Sandbox sandbox_;
  const std::string program_ = sandbox_.path("home/Downloads/webstub");
  const std::string serviceFolder_ = sandbox_.path("service");
};

class SilentRun : public SilentRunBase, public ::testing::WithParamInterface<SilentCase> {};
class SilentRunRestart : public SilentRunBase {};

TEST_P(SilentRun, RunsTheWholeFlowAndEndsWithItsStatus) {
  const SilentCase& test = GetParam();
  stubtest::MakerService service(MAKERSERVICES_PATH, PUBLISH_DIR, serviceFolder_);
  ASSERT_FALSE(service.base().empty()) << stubtest::ReadFile(serviceFolder_ + "/service.out");
  UseService(service.base(), test.package);

  EXPECT_EQ(stubtest::Run({program_, "/QN"}), 0);

  const std::string log = stubtest::AllLogCopies(sandbox_.path("tmp"));
  EXPECT_EQ(Value(kBase, "status"), test.status) << log;
  EXPECT_NE(log.find("EMIsSilentLaunchStub Result: launch silently"), std::string::npos) << log;
  EXPECT_NE(log.find("EMIsNeedSelfUpdate Result: not need update"), std::string::npos) << log;
  EXPECT_NE(log.find("EMHideWindow"), std::string::npos) << log;
  EXPECT_EQ(log.find("pageFault"), std::string::npos) << log;
  // The flow ended: no autostart entry, no resume record.
  EXPECT_EQ(Value(kRunOnce, "Figmora_20"), "<none>");
  EXPECT_EQ(Value(std::string(kBase) + "\\ResumeRecord", "phase"), "<none>");

  const fs::path folder = sandbox_.path("home/.local/opt/Figmora");
  const bool installed = test.installed != nullptr;
  if (installed) EXPECT_TRUE(fs::exists(folder / test.installed)) << log;
  else EXPECT_FALSE(fs::exists(folder)) << log;
  EXPECT_EQ(fs::exists(sandbox_.path("home/Desktop/Figmora.desktop")), installed) << log;
  const std::string requests = service.Requests();
  EXPECT_NE(requests.find(std::string("\"/packages/") + test.package), std::string::npos) << requests;
  // A failed run sends the error report with its log; a finished one does not.
  EXPECT_EQ(service.ReportCount(), installed ? 0 : 1) << requests;
}

// An installer that asks for a restart: the run ends completed with its resume record and the
// autostart entry, and the run that the entry starts after the restart finishes the flow.
TEST_F(SilentRunRestart, TheRunAfterTheRestartFinishesTheInstallation) {
  stubtest::MakerService service(MAKERSERVICES_PATH, PUBLISH_DIR, serviceFolder_);
  ASSERT_FALSE(service.base().empty()) << stubtest::ReadFile(serviceFolder_ + "/service.out");
  UseService(service.base(), "FigmoraSetup.exe");

  EXPECT_EQ(stubtest::Run({program_, "/QN", "passthrough=\"EXITCODE=3010\""}), 0);
  const std::string record = std::string(kBase) + "\\ResumeRecord";
  EXPECT_EQ(Value(kBase, "status"), "1");
  EXPECT_EQ(Value(record, "phase"), "restart");
  EXPECT_EQ(Value(kRunOnce, "Figmora_20"), "\"" + program_ + "\" RESUME=INSTALLING");

  EXPECT_EQ(stubtest::Run({program_, "/QN", "RESUME=INSTALLING"}), 0);
  const std::string log = stubtest::AllLogCopies(sandbox_.path("tmp"));
  EXPECT_NE(log.find("EMStartRegApps"), std::string::npos) << log;
  EXPECT_EQ(Value(kBase, "status"), "1") << log;
  EXPECT_EQ(Value(record, "phase"), "<none>");
  EXPECT_EQ(Value(kRunOnce, "Figmora_20"), "<none>");
  EXPECT_TRUE(fs::exists(sandbox_.path("home/.local/opt/Figmora/Figmora")));
  // The resumed run installs nothing again.
  EXPECT_EQ(log.find("EMInstall params", log.find("RESUME=INSTALLING")), std::string::npos) << log;
}

// A newer stub published at the self-update address: the pages fetch it and close, and the
// launcher hands the run over to it (here the stub whose pages record their check and close) and
// takes its place.
TEST_F(SilentRunBase, ANewerPublishedStubTakesTheRunOverAndReplacesTheLauncher) {
  const std::string packages = sandbox_.path("packages");
  fs::create_directories(packages);
  fs::copy_file(WEBSTUB_PAGECHECK_PATH, packages + "/webstub");
  ASSERT_TRUE(stubtest::Publish(BIN_DIR, SOURCE_DIR, packages + "/webstub"));
  stubtest::MakerService service(MAKERSERVICES_PATH, packages, serviceFolder_);
  ASSERT_FALSE(service.base().empty()) << stubtest::ReadFile(serviceFolder_ + "/service.out");
  UseService(service.base(), "Figmora.zip");
  ASSERT_TRUE(stubframework::utils::WriteRegValue(kBase, "stub_update_url",
                                                  service.base() + "/packages/webstub", true));

  EXPECT_EQ(stubtest::Run({program_, "/QN"}), 0);

  // The two runs' log copies may share their name (a second apart at most): the service's
  // record shows that the new stub was fetched.
  const std::string log = stubtest::AllLogCopies(sandbox_.path("tmp"));
  const std::string requests = service.Requests();
  bool fetched = false;
  for (std::size_t at = 0, end; !fetched && at < requests.size(); at = end + 1) {
    end = requests.find('\n', at);
    if (end == std::string::npos) end = requests.size();
    const std::string line = requests.substr(at, end - at);
    fetched = line.find("\"path\": \"/packages/webstub") != std::string::npos &&
              line.find(".meta") == std::string::npos && line.find(".sig") == std::string::npos &&
              line.find("\"verb\": \"GET\"") != std::string::npos;
  }
  EXPECT_TRUE(fetched) << requests;
  EXPECT_EQ(Value(kBase, "update_stub_name"), "webstub_update.exe");
  EXPECT_EQ(Value("HKEY_CURRENT_USER\\SOFTWARE\\StubTest\\Result", "problemCount"), "0")
      << "the new stub did not run\n" << log;
  // The replacer copies the new stub over the launcher once the launcher has ended.
  const std::string published = stubtest::ReadFile(WEBSTUB_PAGECHECK_PATH);
  bool replaced = false;
  for (int poll = 0; poll < 400 && !replaced; ++poll) {
    replaced = stubtest::ReadFile(program_) == published;
    if (!replaced) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(replaced) << "the launcher was not replaced";
}

// Every page shown through the preview in both languages (a script added to the pages checks
// the texts), with the page names and control ids that tests and screenshots rely on.
TEST(ProductPages, EveryPageShowsInBothLanguagesWithTheAgreedNamesAndIds) {
  if (!HasDisplay()) GTEST_SKIP() << "needs a display (run under xvfb-run)";
  plat::testing::Sandbox sandbox;
  fs::permissions(sandbox.path("run"), fs::perms::owner_all);
  stubtest::SetAnalyticsService("off");
  const std::string program = sandbox.path("home/webstub");
  stubtest::CopyProgram(WEBSTUB_PAGECHECK_PATH, program);

  EXPECT_EQ(stubtest::Run({program, "update=0"}), 0);

  const std::string result = "HKEY_CURRENT_USER\\SOFTWARE\\StubTest\\Result";
  const std::string problems = Value(result, "problemCount");
  EXPECT_EQ(problems, "0") << stubtest::AllLogCopies(sandbox.path("tmp"));
  for (int i = 0; problems != "<none>" && i < std::stoi(problems); ++i) {
    ADD_FAILURE() << Value(result, "problem" + std::to_string(i));
  }
  EXPECT_EQ(Value(result, "pages"),
            "loading,selfupdate,welcome,syscheck,options,download,install,finish,restart,"
            "error-download,error-network,error-space,error-readonly,error-signature,error-install");
  for (const char* id : {"btn-next", "btn-back", "btn-install", "btn-browse", "btn-pause", "btn-resume",
                         "btn-retry", "btn-other-folder", "btn-send-report", "btn-launch", "btn-webpage",
                         "btn-restart-now", "btn-restart-later", "btn-close", "lang", "folder",
                         "opt-shortcut"}) {
    EXPECT_EQ(Value(result + "\\ids", id), "1") << id;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Packages, SilentRun,
    ::testing::Values(SilentCase{"Zip", "Figmora.zip", "1", "Figmora"},
                      SilentCase{"Executable", "FigmoraSetup.exe", "1", "Figmora"},
                      SilentCase{"InstallerDatabase", "Figmora.msi", "1", "brushes/default.brushes"},
                      SilentCase{"MissingPackage", "Missing.zip", "2", nullptr}),
    [](const ::testing::TestParamInfo<SilentCase>& param) { return param.param.name; });

}  // namespace
