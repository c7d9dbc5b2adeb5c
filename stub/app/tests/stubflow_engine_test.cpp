// The stub end to end: the product `webstub` with its own pages in its window on the real engine
// (under Xvfb), against the maker's services (makerservices.py) on 127.0.0.1 serving the
// published sample packages, each test in a sandbox of its own. The interactive and resumed runs
// use the same pages with a test watch added (flow/pagewatch.js) that reports the page shown and
// the focused control, so that the keyboard can drive them.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <ostream>
#include <thread>

#include "flow/flowdriver.h"
#include "flow/servicerecords.h"
#include "makerservice.h"
#include "pagejob.h"
#include "plat/runonce.h"
#include "plat/shelllink.h"
#include "regread.h"
#include "sandbox.h"
#include "smallfs.h"
#include "stub/core/registry.h"
#include "stubrun.h"
#include "testfiles.h"

namespace {

namespace fs = std::filesystem;
using stubframework::utils::ReadRegValue;
using stubtest::AnalyticsStatuses;
using stubtest::ForPath;
using stubtest::GroupRun;
using stubtest::RangeEnd;
using stubtest::RangeStart;
using Records = stubtest::ServiceRecords;

constexpr const char* kBase = "HKEY_CURRENT_USER\\SOFTWARE\\Tessaly\\stubframework\\Figmora\\20";
constexpr const char* kRunOnce = "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
constexpr const char* kResumeEntry = "Figmora_20";
constexpr std::size_t kMiB = 1 << 20;

template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& param) {
  return param.param.name;
}

bool HasDisplay() { return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"); }

std::string PublishedFile(const std::string& name) { return std::string(PUBLISH_DIR) + "/" + name; }

// What an installation of each package form leaves: files below the folder, each either equal
// to a file of the sample's build or only present ("").
struct InstalledFile {
  const char* path;
  std::string sameAs;
};
const std::vector<InstalledFile> kSetupFiles{{"Figmora", ""}, {"README.txt", ""}, {"version.txt", ""}};
const std::vector<InstalledFile> kSuiteFiles{
    {"Licence.txt", std::string(SOURCE_DIR) + "/stub/sample/content/Licence.txt"},
    {"templates/poster.txt", std::string(SOURCE_DIR) + "/stub/sample/content/templates/poster.txt"},
    {"brushes/default.brushes", std::string(SAMPLE_DIR) + "/default.brushes"}};

std::vector<InstalledFile> operator+(std::vector<InstalledFile> a, const std::vector<InstalledFile>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

// A sandbox with the product program in it, a package folder for the services and the stub's
// settings pointing at them.
class StubFlow : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    fs::permissions(sandbox_.path("run"), fs::perms::owner_all);
    stubtest::CopyProgram(WEBSTUB_PATH, program_);
    fs::create_directories(Packages());
  }

  // A failed test shows what the runs logged: the logs of the runs that ended and of those
  // that were killed.
  void TearDown() override {
    if (!HasFailure()) return;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(Temp(), ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().filename().string().rfind("installer_log_", 0) == 0)
        std::cout << "--- " << it->path().string() << "\n" << plat::testing::ReadFile(it->path());
    }
  }

  std::string Packages() const { return sandbox_.path("packages"); }
  std::string Temp() const { return sandbox_.path("tmp"); }
  // The services' record, console output and error reports.
  std::string ServiceFolder() const { return sandbox_.path("services"); }

  // Offers a published sample (the file with its meta and signature) in the package folder.
  void Offer(const std::string& name) {
    for (const char* suffix : {"", ".meta", ".sig"}) {
      fs::copy_file(PublishedFile(name + suffix), Packages() + "/" + name + suffix,
                    fs::copy_options::overwrite_existing);
    }
  }
  // Publishes `program` as the stub of the self-update: itself, its meta and its signature.
  void OfferStub(const std::string& program) {
    const std::string published = Packages() + "/webstub";
    fs::copy_file(program, published, fs::copy_options::overwrite_existing);
    ASSERT_TRUE(stubtest::Publish(BIN_DIR, SOURCE_DIR, published));
  }

  // Starts the services and points the stub's settings at them, for the package `package`.
  void StartServices(const std::string& package, const std::vector<std::string>& options = {}) {
    fs::create_directories(ServiceFolder());
    services_ = std::make_unique<stubtest::MakerService>(MAKER_SERVICES, Packages(), ServiceFolder(),
                                                         options);
    ASSERT_FALSE(services_->base().empty()) << plat::testing::ReadFile(ServiceFolder() + "/service.out");
    const std::string base = services_->base();
    const std::string key = "SOFTWARE\\Tessaly\\stubframework\\Figmora\\20";
    const auto set = [&](const char* name, const std::string& value) {
      ASSERT_TRUE(plat::testing::WriteString(plat::reg::Root::CurrentUser, key, name, value));
    };
    set("package_url", base + "/packages/" + package);
    set("stub_update_url", base + "/packages/webstub");
    set("product_page_url", base + "/figmora");
    set("analytics_url", base);
    set("token_url", base + "/v1/token");
  }

  // The records once the run's end report is there.
  Records RecordsAfterTheEndReport() const {
    return stubtest::RecordsOnce(*services_, [](const Records& records) {
      return AnalyticsStatuses(records).size() >= 2;
    });
  }

  // The folders of the sandbox's home and machine that hold every one of `files`.
  std::vector<std::string> FoldersHolding(const std::vector<InstalledFile>& files) const {
    std::vector<std::string> folders;
    for (const char* top : {"home", "machine"}) {
      std::error_code ec;
      for (fs::recursive_directory_iterator it(sandbox_.path(top), ec), end; !ec && it != end;
           it.increment(ec)) {
        if (!it->is_directory()) continue;
        const bool holdsAll = std::all_of(files.begin(), files.end(), [&](const InstalledFile& f) {
          return fs::is_regular_file(it->path() / f.path);
        });
        if (holdsAll) folders.push_back(it->path().string());
      }
    }
    return folders;
  }

  // The one folder holding `files`, each with the content expected.
  void ExpectInstalled(const std::vector<InstalledFile>& files, const std::string& where = {}) const {
    const std::vector<std::string> folders = FoldersHolding(files);
    ASSERT_EQ(folders.size(), 1u) << "installations found: " << ::testing::PrintToString(folders);
    if (!where.empty()) {
      EXPECT_EQ(fs::path(folders[0]), fs::path(where));
    }
    for (const InstalledFile& file : files) {
      if (file.sameAs.empty()) continue;
      EXPECT_TRUE(plat::testing::ReadFile(folders[0] + "/" + file.path) ==
                  plat::testing::ReadFile(file.sameAs))
          << file.path;
    }
  }
  void ExpectNothingInstalled() const {
    EXPECT_EQ(FoldersHolding({{"version.txt", ""}}), std::vector<std::string>{});
    EXPECT_EQ(FoldersHolding({{"Licence.txt", ""}}), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(sandbox_.path("home/.local/share/applications/Figmora.desktop")));
  }

  // The maker's settings ask for tokens: every package request carries one that the token
  // service issued.
  static void ExpectIssuedTokens(const Records& records, const std::string& package) {
    std::vector<std::string> issued;
    for (const auto& record : ForPath(records, "/v1/token"))
      issued.push_back(record.value("tokenizedUrl", ""));
    for (const auto& record : ForPath(records, "/packages/" + package)) {
      ASSERT_TRUE(record.contains("token")) << record.dump();
      EXPECT_NE(std::find_if(issued.begin(), issued.end(),
                             [&](const std::string& url) {
                               return url.find(record.value("token", "")) != std::string::npos;
                             }),
                issued.end())
          << record.dump();
    }
  }

  // A run left no resume entry behind.
  static void ExpectNoResumeEntry() {
    EXPECT_FALSE(fs::exists(plat::AutostartEntryPath(kResumeEntry)));
    EXPECT_EQ(ReadRegValue(kRunOnce, kResumeEntry), std::nullopt);
  }

  plat::testing::Sandbox sandbox_;
  const std::string program_ = sandbox_.path("home/Downloads/webstub");
  std::unique_ptr<stubtest::MakerService> services_;
};

// --- 1. silent installs of each package form ---

struct PackageCase {
  const char* name;
  const char* package;
  std::vector<InstalledFile> files;
};
void PrintTo(const PackageCase& c, std::ostream* out) { *out << c.name; }

class SilentInstalls : public StubFlow, public ::testing::WithParamInterface<PackageCase> {};

TEST_P(SilentInstalls, InstallTheSuiteAndReportStartAndEnd) {
  const PackageCase& c = GetParam();
  Offer(c.package);
  Offer("webstub");  // the stub that runs: no update to offer
  StartServices(c.package);

  GroupRun run({program_, "/QN"});
  EXPECT_EQ(run.Wait(), 0);

  ExpectInstalled(c.files);
  EXPECT_EQ(ReadRegValue(kBase, "status"), "1");
  const Records records = RecordsAfterTheEndReport();
  EXPECT_EQ(AnalyticsStatuses(records), (std::vector<std::string>{"started", "completed"}));
  const Records fetched = ForPath(records, std::string("/packages/") + c.package);
  ASSERT_FALSE(fetched.empty());
  const std::size_t size = fs::file_size(PublishedFile(c.package));
  EXPECT_TRUE(std::any_of(fetched.begin(), fetched.end(),
                          [&](const auto& record) { return RangeEnd(record) == size; }))
      << "the package was fetched to its end";
  ExpectIssuedTokens(records, c.package);
  EXPECT_TRUE(ForPath(records, "/v1/reportError").empty());
  ExpectNoResumeEntry();
}

INSTANTIATE_TEST_SUITE_P(
    Packages, SilentInstalls,
    ::testing::Values(PackageCase{"Zip", "Figmora.zip", kSetupFiles + kSuiteFiles},
                      PackageCase{"SetupProgram", "FigmoraSetup.exe", kSetupFiles},
                      PackageCase{"InstallerDatabase", "Figmora.msi", kSuiteFiles}),
    CaseName<PackageCase>);

// --- 2. the interactive flow, by keyboard alone ---

class WatchedFlow : public StubFlow {
 protected:
  void SetUp() override {
    StubFlow::SetUp();
    if (IsSkipped()) return;
    stubtest::CopyProgram(WEBSTUB_WATCHED_PATH, program_);
    OfferStub(WEBSTUB_WATCHED_PATH);  // the stub that runs: no update to offer
  }
};

TEST_F(WatchedFlow, TheKeyboardAloneLeadsThroughAnInstallIntoAChosenFolder) {
  Offer("Figmora.zip");
  StartServices("Figmora.zip");
  // The maker's default leaves the shortcut box empty: the keyboard ticks it.
  ASSERT_TRUE(plat::testing::WriteString(plat::reg::Root::CurrentUser,
                                         "SOFTWARE\\Tessaly\\stubframework\\Figmora\\20",
                                         "desktop_shortcut", "0"));
  const std::string folder = sandbox_.path("home/Apps/Figmora");

  GroupRun run({program_});
  ASSERT_EQ(stubtest::WaitForPage(run, {"welcome"}), "welcome") << stubtest::ReadPageWatch().page;
  stubtest::Keyboard keyboard;
  ASSERT_TRUE(keyboard.found());
  ASSERT_TRUE(keyboard.FocusById("lang"));
  ASSERT_TRUE(keyboard.Key("Down"));  // English to Simplified Chinese
  ASSERT_TRUE(keyboard.Press("btn-next"));
  // A machine short of something gets the system check first; going on is the user's choice.
  if (stubtest::WaitForPage(run, {"options", "syscheck"}) == "syscheck") {
    ASSERT_TRUE(keyboard.Press("btn-next"));
  }
  ASSERT_EQ(stubtest::WaitForPage(run, {"options"}), "options") << stubtest::ReadPageWatch().page;
  ASSERT_TRUE(keyboard.FocusById("opt-shortcut"));
  ASSERT_TRUE(keyboard.Key("space"));
  ASSERT_TRUE(keyboard.FocusById("folder"));
  ASSERT_TRUE(keyboard.Key("ctrl+a"));
  ASSERT_TRUE(keyboard.Type(folder));
  ASSERT_TRUE(keyboard.Press("btn-install"));
  ASSERT_EQ(stubtest::WaitForPage(run, {"finish"}, 300), "finish") << stubtest::ReadPageWatch().page;
  ASSERT_TRUE(keyboard.Press("btn-close"));
  EXPECT_EQ(run.Wait(), 0);

  const std::vector<std::string> pages = stubtest::ReadPageWatch().pages;
  for (const char* page : {"welcome", "options", "download", "install", "finish"}) {
    EXPECT_NE(std::find(pages.begin(), pages.end(), page), pages.end())
        << page << " in " << ::testing::PrintToString(pages);
  }
  ExpectInstalled(kSetupFiles + kSuiteFiles, folder);
  EXPECT_EQ(ReadRegValue(kBase, "status"), "1");
  const Records records = RecordsAfterTheEndReport();
  EXPECT_EQ(AnalyticsStatuses(records), (std::vector<std::string>{"started", "completed"}));
  const Records reports = ForPath(records, "/v1/logAnalytics");
  ASSERT_FALSE(reports.empty());
  EXPECT_NE(reports.back().value("xml", "").find("<installLanguage>Simplified Chinese</installLanguage>"),
            std::string::npos)
      << reports.back().value("xml", "");
  EXPECT_TRUE(fs::exists(sandbox_.path("home/Desktop/Figmora.") + plat::ShellLinkExtension()))
      << "the desktop shortcut that the keyboard ticked";
  ExpectNoResumeEntry();
}

// --- 3. a download killed mid-way and finished after the "reboot" ---

// The blocks of `file` that hold the package's bytes, counted from the start.
std::size_t GoodBlocks(const std::string& file, const std::string& package) {
  const std::string content = plat::testing::ReadFile(file);
  std::size_t blocks = 0;
  while ((blocks + 1) * kMiB <= std::min(content.size(), package.size()) &&
         content.compare(blocks * kMiB, kMiB, package, blocks * kMiB, kMiB) == 0) {
    ++blocks;
  }
  return blocks;
}

TEST_F(WatchedFlow, AKilledDownloadIsFinishedAfterTheRebootFetchingOnlyTheRest) {
  const std::string package = plat::testing::ReadFile(PublishedFile("Figmora.zip"));
  ASSERT_GT(package.size(), 2 * kMiB);
  Offer("Figmora.zip");
  StartServices("Figmora.zip", {"--slow", std::to_string(kMiB)});

  // The first run: killed, launcher and run copy together, once the resume entry is armed and
  // a block of the package is in its file.
  {
    GroupRun first({program_, "/QN"});
    std::string download;
    for (int i = 0; i < 3000 && !first.Ended(); ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      if (!fs::exists(plat::AutostartEntryPath(kResumeEntry))) continue;
      if (download.empty()) {
        std::error_code ec;
        for (fs::recursive_directory_iterator it(sandbox_.root(), ec), end; !ec && it != end;
             it.increment(ec)) {
          if (it->path().filename() == "Figmora.zip" &&
              it->path().parent_path() != fs::path(Packages()))
            download = it->path().string();
        }
      }
      if (!download.empty() && GoodBlocks(download, package) >= 1) break;
    }
    first.KillGroup();  // before any check, so that a failed one leaves no run behind
    ASSERT_FALSE(download.empty()) << "no download in the sandbox";
    ASSERT_GE(GoodBlocks(download, package), 1u);
    ASSERT_LT(GoodBlocks(download, package) * kMiB, package.size()) << "killed mid-way";
  }
  EXPECT_EQ(ReadRegValue(kRunOnce, kResumeEntry), "\"" + program_ + "\" RESUME=DOWNLOADING");
  const std::vector<std::string> command = stubtest::AutostartCommand(kResumeEntry);
  ASSERT_GE(command.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(command.end() - 2, command.end()),
            (std::vector<std::string>{program_, "RESUME=DOWNLOADING"}));

  // The "reboot": the desktop runs the entry at the next login. The resumed run may show its
  // finish page and wait for the user to close it.
  GroupRun resumed(command);
  if (stubtest::WaitForPage(resumed, {"finish"}, 300) == "finish" && !resumed.Ended()) {
    stubtest::Keyboard keyboard;
    EXPECT_TRUE(keyboard.Press("btn-close"));
  }
  EXPECT_EQ(resumed.Wait(), 0);

  ExpectInstalled(kSetupFiles + kSuiteFiles);
  EXPECT_EQ(ReadRegValue(kBase, "status"), "1");
  ExpectNoResumeEntry();
  const Records records = stubtest::RecordsOnce(*services_, [](const Records& all) {
    return AnalyticsStatuses(all).size() >= 3;  // started (twice), completed
  });
  // The one request that reached the package's end was a range from a block boundary past the
  // blocks that the killed run had fetched.
  std::vector<std::size_t> finishedFrom;
  for (const auto& record : ForPath(records, "/packages/Figmora.zip")) {
    if (RangeEnd(record) == package.size())
      finishedFrom.push_back(RangeStart(record));
  }
  ASSERT_EQ(finishedFrom.size(), 1u) << ::testing::PrintToString(finishedFrom);
  EXPECT_GE(finishedFrom[0], kMiB);
  EXPECT_EQ(finishedFrom[0] % kMiB, 0u);
}

// --- 4. the self-update hand-over ---

TEST_F(StubFlow, ANewerSignedStubTakesOverAndReplacesTheLaunchersFile) {
  Offer("Figmora.zip");
  OfferStub(WEBSTUB_WATCHED_PATH);  // differs from the running stub by the test watch
  StartServices("Figmora.zip");

  GroupRun run({program_, "/QN"});
  EXPECT_EQ(run.Wait(40), 0);
  // The replacer overwrites the launcher's file once the launcher has ended.
  const std::string newer = plat::testing::ReadFile(WEBSTUB_WATCHED_PATH);
  std::error_code ec;
  for (int i = 0; i < 3000 && fs::file_size(program_, ec) != newer.size(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(plat::testing::ReadFile(program_) == newer) << "the launcher's file is replaced";

  // The newer stub (the one with the watch) ran the flow without offering an update again.
  const std::vector<std::string> pages = stubtest::ReadPageWatch().pages;
  EXPECT_EQ(std::find(pages.begin(), pages.end(), "selfupdate"), pages.end())
      << ::testing::PrintToString(pages);
  ExpectInstalled(kSetupFiles + kSuiteFiles);
  EXPECT_EQ(ReadRegValue(kBase, "status"), "1");
  const Records records = stubtest::RecordsOnce(*services_, [](const Records& all) {
    return !ForPath(all, "/packages/webstub").empty();
  });
  const Records stubs = ForPath(records, "/packages/webstub");
  ASSERT_FALSE(stubs.empty());
  EXPECT_EQ(RangeEnd(stubs.back()), newer.size());
  // No launcher's folder is left (the pages keep the package in a folder of their own).
  std::vector<std::string> left = stubtest::LeftInTemp(Temp());
  std::erase(left, "Figmora");
  EXPECT_EQ(left, std::vector<std::string>{});
}

// --- 5. a failed install sends the error report ---

TEST_F(StubFlow, AFailedInstallSendsTheErrorReportWithTheLogs) {
  Offer("FigmoraSetup.exe");
  Offer("webstub");
  StartServices("FigmoraSetup.exe");

  GroupRun run({program_, "/QN", "passthrough=\"EXITCODE=1603\""});
  EXPECT_EQ(run.Wait(), 0);

  ExpectNothingInstalled();
  EXPECT_EQ(ReadRegValue(kBase, "status"), "2");
  const Records records = stubtest::RecordsOnce(*services_, [](const Records& all) {
    return !ForPath(all, "/v1/reportError").empty();
  });
  EXPECT_EQ(AnalyticsStatuses(records),
            (std::vector<std::string>{"started", "error occurred"}));
  const Records reports = ForPath(records, "/v1/reportError");
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_TRUE(fs::is_regular_file(ServiceFolder() + "/" + reports[0].value("report", "")));
  const std::vector<std::string> entries = reports[0].value("entries", std::vector<std::string>{});
  const auto has = [&](const std::string& prefix) {
    return std::any_of(entries.begin(), entries.end(),
                       [&](const std::string& name) { return name.rfind(prefix, 0) == 0; });
  };
  EXPECT_TRUE(has("installer_log_")) << "the stub's log: " << ::testing::PrintToString(entries);
  EXPECT_TRUE(has("log_")) << "the installer's log: " << ::testing::PrintToString(entries);
}

// --- 6. bad input: the run fails, says so and installs nothing ---

enum class Fault { PackageDown, SignatureFails, ReadOnlyFolder };
struct FaultCase {
  const char* name;
  Fault fault;
};
void PrintTo(const FaultCase& c, std::ostream* out) { *out << c.name; }

class BadInput : public StubFlow, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(BadInput, EndsTheRunWithTheFailureStatusAndInstallsNothing) {
  const FaultCase& c = GetParam();
  Offer("Figmora.zip");
  Offer("webstub");
  std::vector<std::string> options;
  std::unique_ptr<plat::testing::SmallFileSystem> readOnly;
  switch (c.fault) {
    case Fault::PackageDown:
      options = {"--down", "/packages/Figmora.zip"};
      break;
    case Fault::SignatureFails:  // the signature of another package
      fs::copy_file(PublishedFile("Figmora.msi.sig"), Packages() + "/Figmora.zip.sig",
                    fs::copy_options::overwrite_existing);
      break;
    case Fault::ReadOnlyFolder:
      if (geteuid() != 0) GTEST_SKIP() << "mounting a read-only volume needs root";
      // Where the suite goes by default (~/.local/opt) is a read-only volume.
      readOnly = std::make_unique<plat::testing::SmallFileSystem>(sandbox_.path("home/.local/opt"),
                                                                  1 << 20, /*readOnly=*/true);
      if (!readOnly->mounted()) GTEST_SKIP() << "this machine does not let root mount a tmpfs";
      break;
  }
  StartServices("Figmora.zip", options);

  GroupRun run({program_, "/QN"});
  EXPECT_EQ(run.Wait(), 0);

  ExpectNothingInstalled();
  EXPECT_EQ(ReadRegValue(kBase, "status"), "2");
  EXPECT_EQ(AnalyticsStatuses(RecordsAfterTheEndReport()),
            (std::vector<std::string>{"started", "error occurred"}));
  ExpectNoResumeEntry();
}

INSTANTIATE_TEST_SUITE_P(Faults, BadInput,
                         ::testing::Values(FaultCase{"PackageDown", Fault::PackageDown},
                                           FaultCase{"SignatureFails", Fault::SignatureFails},
                                           FaultCase{"ReadOnlyFolder", Fault::ReadOnlyFolder}),
                         CaseName<FaultCase>);

}  // namespace
