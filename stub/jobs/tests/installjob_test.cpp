// The install job with real installers: a small shell program that records its arguments, a
// ".zip" holding it as setup.exe, and an installer database built with wixl, installed through
// the platform's installer service.
#include <dirent.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "jobfixture.h"
#include "plat/folders.h"
#include "plat/process.h"
#include "stub/core/registry.h"
#include "stub/core/tests/zipwriter.h"
#include "stub/jobs/installertext.h"
#include "stub/jobs/installjob.h"
#include "stub/jobs/installmethods.h"
#include "stub/jobs/jobrunner.h"

namespace stubframework::jobs::testing {
namespace {

namespace fs = std::filesystem;
using htmlui::Variant;
using plat::testing::ReadFile;
using plat::testing::WriteFile;

// The installer: writes its arguments, one a line, to the file given as OUT=..., waits SLEEP=
// seconds, copies "silent" into OUT when it was given /qn, and ends with EXIT=.
constexpr const char* kFakeInstaller = R"(#!/bin/sh
out=/dev/null; code=0; pause=0; silent=no
for a in "$@"; do
  case "$a" in
    OUT=*) out="${a#OUT=}" ;;
    EXIT=*) code="${a#EXIT=}" ;;
    SLEEP=*) pause="${a#SLEEP=}" ;;
    /qn|/QN) silent=yes ;;
  esac
done
sleep "$pause"
{ for a in "$@"; do printf '%s\n' "$a"; done; echo "silent=$silent"; } > "$out"
exit "$code"
)";

// Splits the installer's output file into its lines: one argument per line, then the closing
// "silent=" line, with the newlines dropped.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Only an exact whole-line match counts, so an argument is found only if the installer received it
// unchanged as a single word.
bool Contains(const std::vector<std::string>& lines, const std::string& line) {
  return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Extends the shared job fixture with signed packages, install parameters and a runner that
// collects the files the job hands to the error report.
class InstallJobTest : public JobTest {
 protected:
  // A package written and (unless told otherwise) signed with the test's key.
  std::string Package(const std::string& name, const std::string& content, bool sign = true) {
    const std::string path = Path(name);
    WriteFile(path, content);
    // The signature goes beside the package under kSignatureSuffix. An unsigned package simply has
    // no such file, and the job is expected to refuse it.
    if (sign) WriteFile(path + kSignatureSuffix, SignatureOf(content));
    return path;
  }

  // seconds becomes expectedSeconds. With 1 expected second, the first test sees installTotal
  // stored as "1".
  InstallJobParams Params(const std::string& package, const std::string& parameters,
                          std::int64_t seconds = 0) {
    InstallJobParams params;
    params.packagePath = package;
    params.parameters = parameters;
    params.expectedSeconds = seconds;
    params.callback = page_;
    // A 1 ms report pace makes progress calls appear even for an installer that runs well under a
    // second.
    params.reportPace = std::chrono::milliseconds(1);
    // The job checks packages against the test's public key, which matches the signatures that
    // Package writes.
    params.signingKey = publicKey_;
    return params;
  }

  std::vector<PageCall> Run(InstallJobParams params) {
    // Every report file the job hands over is collected in reported_, so tests can check what the
    // error report would gather.
    context_.addReportFile = [this](const std::string& path) { reported_.push_back(path); };
    // The job runs on this thread, and the calls are read right after it returns.
    InstallJob(context_, std::move(params));
    return page_->calls();
  }

  // The resume record sits under the product's base key. The launch-on-exit test writes its folder
  // and guid values before each run.
  std::string ResumeKey() const { return product_.baseKey() + "\\ResumeManager"; }

  std::vector<std::string> reported_;
};

TEST_F(InstallJobTest, ProgramRunsWithPlaceholdersAndReportsProgressThenOneFinalZero) {
  const std::string package = Package("Figmora.exe", kFakeInstaller);
  const std::string desktop = plat::GetFolder(plat::Folder::Desktop);
  fs::create_directories(desktop);
  // This desktop file is the one named in desktopFile below, and it must be gone once the install
  // succeeds.
  WriteFile(desktop + "/Figmora Setup.desktop", "link");
  // $LOGFILE$ and $STUBPATH$ are replaced before the installer starts. LOG= must begin with the
  // product's "_log" folder in Temp followed by "log_", and STUB= must carry stubPath with its
  // spaces kept in one argument.
  auto params = Params(package,
                       "OUT=" + Path("out.txt") + " SLEEP=0.4 LOG=$LOGFILE$ STUB=$STUBPATH$", 1);
  params.stubPath = "/home/me/Downloads/Figmora Setup.exe";
  params.desktopFile = "Figmora Setup.desktop";
  const auto calls = Run(std::move(params));

  const auto finals = FinalCalls(calls);
  // Exactly one call is not a progress call, and it must also be the very last call.
  ASSERT_EQ(finals.size(), 1u);
  EXPECT_EQ(finals[0].status, kJobSuccess);
  EXPECT_EQ(calls.back().status, kJobSuccess) << "the final call comes last";
  EXPECT_GT(calls.size(), 1u) << "progress calls while the installer ran";
  // The call just before the final one has current equal to total, so the bar was filled before
  // success was reported.
  EXPECT_EQ(calls[calls.size() - 2].current, calls[calls.size() - 2].total) << "the bar was full";

  const auto args = Lines(ReadFile(Path("out.txt")));
  const std::string logPath =
      plat::GetFolder(plat::Folder::Temp) + "/" + product_.productId() + "_log/";
  const auto log = std::find_if(args.begin(), args.end(),
                                [](const std::string& a) { return a.rfind("LOG=", 0) == 0; });
  ASSERT_NE(log, args.end());
  EXPECT_EQ(log->rfind("LOG=" + logPath + "log_", 0), 0u) << *log;
  EXPECT_TRUE(Contains(args, "STUB=/home/me/Downloads/Figmora Setup.exe"));
  // No /qn was in the parameters, so the installer ran without being made silent.
  EXPECT_TRUE(Contains(args, "silent=no"));
  EXPECT_FALSE(fs::exists(desktop + "/Figmora Setup.desktop"));
  // current stays "0" and total is the 1 given as expected seconds.
  EXPECT_EQ(product_.properties().Get("installCurrent"), "0");
  EXPECT_EQ(product_.properties().Get("installTotal"), "1");
  EXPECT_NE(LogText().find("Install \"" + package + "\" "), std::string::npos);
}

TEST_F(InstallJobTest, InstallersLogFilesGoToTheErrorReport) {
  const std::string package = Package("Figmora.exe", kFakeInstaller);
  // The installer writes its log where $LOGFILE$ says.
  const auto calls = Run(Params(package, "OUT=$LOGFILE$"));
  // OUT=$LOGFILE$ makes the installer write its argument list into the job's log file, so that
  // file has content to report.
  ASSERT_EQ(FinalCalls(calls).size(), 1u);
  // Only the log file that $LOGFILE$ named is reported, and it holds what the installer wrote
  // there.
  ASSERT_EQ(reported_.size(), 1u);
  EXPECT_NE(ReadFile(reported_[0]).find("silent=no"), std::string::npos);
}

TEST_F(InstallJobTest, ExitCodesOfARealProcessBecomeStatuses) {
  const std::string package = Package("Figmora.exe", kFakeInstaller);
  const struct {
    int code;
    int status;
  } cases[] = {{0, 0},     {1602, 9}, {1603, 4}, {1618, 10}, {1638, 15},
               {1641, 11}, {3010, 11}, {20000, 19}, {5, 1}};
  for (const auto& c : cases) {
    // A fresh recorder for each case, so each run's calls are read on their own.
    page_ = std::make_shared<RecordingFunction>();
    // 1618 ends with 10, the number the page also hears while a job runs: the last call is
    // the final one.
    const auto calls = Run(Params(package, "EXIT=" + std::to_string(c.code)));
    ASSERT_FALSE(calls.empty()) << c.code;
    EXPECT_EQ(calls.back().status, c.status) << c.code;
  }
  const std::string log = LogText();
  // The log prints these numbers in hexadecimal: 0xbc2 is 3010, and 0xb is 11, the status the
  // table gives for 1641 and 3010.
  EXPECT_NE(log.find("TransferInstallError HRESULT: bc2"), std::string::npos) << log;
  EXPECT_NE(log.find("EXIT=3010, return 3010"), std::string::npos) << log;
  EXPECT_NE(log.find("Install fail, install path : " + package + ", install result : b"),
            std::string::npos);
}

TEST_F(InstallJobTest, PackagesThatCannotBeInstalled) {
  const std::string script = kFakeInstaller;
  const std::string out = Path("out.txt");
  const struct {
    const char* name;
    std::string package;
    int status;
    const char* logLine;
  } cases[] = {
      {"unsigned program", Package("a.exe", script, false), 4, "Package signature check failed: "},
      {"signed for other content", Package("b.exe", script + "#"), 4, "Package signature check failed: "},
      {"unsigned zip", Package("c.zip", stubtest::BuildZip({{"setup.exe", script}}), false), 4,
       "Package signature check failed: "},
      {"zip without setup.exe", Package("d.zip", stubtest::BuildZip({{"x/readme", "r"}})), 2,
       "Can not find setup.exe, unzip path : "},
      {"other type", Package("e.cab", "MSCF"), 2, "Install fail, install path : "},
  };
  // The signed-for-other-content package is changed after signing.
  WriteFile(Path("b.exe"), script);
  // Counts the Temp entries before the runs, so an unpacked folder left behind by any case would
  // show up in the bound below.
  const auto tempBefore = std::distance(fs::directory_iterator(plat::GetFolder(plat::Folder::Temp)),
                                        fs::directory_iterator());
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    page_ = std::make_shared<RecordingFunction>();
    // Every case passes OUT= to the installer. Because out.txt never appears, none of these
    // packages started it.
    const auto calls = Run(Params(c.package, "OUT=" + out));
    ASSERT_EQ(FinalCalls(calls).size(), 1u);
    EXPECT_EQ(calls.back().status, c.status);
    EXPECT_NE(LogText().find(c.logLine), std::string::npos);
    EXPECT_FALSE(fs::exists(out)) << "nothing ran";
  }
  // Nothing unpacked stays (the log folder of the installers is the only new entry).
  EXPECT_LE(std::distance(fs::directory_iterator(plat::GetFolder(plat::Folder::Temp)),
                          fs::directory_iterator()),
            tempBefore + 1);
}

// The extension is upper-case ".ZIP" and setup.exe sits in a subfolder. The job must still treat
// the package as a zip and find setup.exe below its top level.
TEST_F(InstallJobTest, ZipPackageRunsItsSetupAndRemovesWhatItUnpacked) {
  const std::string package =
      Package("Figmora.ZIP", stubtest::BuildZip({{"Figmora/readme", "r"}, {"Figmora/setup.exe", kFakeInstaller}}));
  // Exit code 3010 from the unpacked setup.exe must end as kJobRestartRequired, and the parameters
  // must reach it unchanged.
  const auto calls = Run(Params(package, "OUT=" + Path("out.txt") + " EXIT=3010", 1));
  ASSERT_EQ(FinalCalls(calls).size(), 1u);
  EXPECT_EQ(calls.back().status, kJobRestartRequired);
  ASSERT_TRUE(fs::exists(Path("out.txt")));
  const auto args = Lines(ReadFile(Path("out.txt")));
  EXPECT_TRUE(Contains(args, "EXIT=3010"));
  // Looks inside every Temp entry for the unpacked setup.exe, so the name of the unpack folder
  // need not be known.
  for (const auto& entry : fs::directory_iterator(plat::GetFolder(plat::Folder::Temp)))
    EXPECT_FALSE(fs::exists(entry.path() / "Figmora" / "setup.exe")) << entry.path();
}

TEST_F(InstallJobTest, LaunchOnExitCarriesTheIdentifierKeptInTheResumeRecord) {
  const std::string package = Package("Figmora.exe", kFakeInstaller);
  const std::string launch = "LAUNCHONEXIT=\\Tessaly\\Figmora\\$GUID$\\Run";
  // Each pass first writes an earlier identifier into the resume record. A fresh run must replace
  // it with a new 36-character identifier, while a resumed run must keep it.
  for (const bool resume : {false, true}) {
    SCOPED_TRACE(resume ? "resumed" : "fresh");
    page_ = std::make_shared<RecordingFunction>();
    const std::string earlier = "0c2d7e4a-1b2c-4d5e-8f90-123456789abc";
    ASSERT_TRUE(utils::WriteRegValue(ResumeKey(), "folder", "/opt/Figmora", false));
    ASSERT_TRUE(utils::WriteRegValue(ResumeKey(), "guid", earlier, false));
    // $GUID$ inside LAUNCHONEXIT is replaced by the identifier. The result is stored as
    // launchOnExit and passed to the installer, and X=1 passes through unchanged.
    auto params = Params(package, "OUT=" + Path("out.txt") + " " + launch + " X=1");
    params.resume = resume;
    Run(std::move(params));
    const auto guid = utils::ReadRegValue(ResumeKey(), "guid");
    ASSERT_TRUE(guid);
    EXPECT_EQ(guid->size(), 36u);
    EXPECT_EQ(*guid == earlier, resume) << "the interrupted installation's identifier is kept";
    const std::string value = "\\Tessaly\\Figmora\\" + *guid + "\\Run";
    EXPECT_EQ(utils::ReadRegValue(ResumeKey(), "launchOnExit"), value);
    const auto args = Lines(ReadFile(Path("out.txt")));
    EXPECT_TRUE(Contains(args, "LAUNCHONEXIT=" + value)) << ReadFile(Path("out.txt"));
    EXPECT_TRUE(Contains(args, "X=1"));
  }
}

// An installer database with two files, built with wixl.
std::string BuildMsi(const std::string& folder) {
  fs::create_directories(folder);
  WriteFile(folder + "/a.txt", "alpha");
  // The second file is 200000 bytes, the size checked after the install.
  WriteFile(folder + "/b.txt", std::string(200000, 'b'));
  const std::string wxs = folder + "/p.wxs";
  // Source paths in the WiX text are relative, which is why wixl runs below with folder as its
  // working directory. Id and Guid "*" leave the identifiers to wixl.
  WriteFile(wxs,
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<Wix xmlns=\"http://schemas.microsoft.com/wix/2006/wi\">\n"
            "<Product Id=\"*\" Name=\"Figmora\" Language=\"1033\" Version=\"20.1.0\" "
            "Manufacturer=\"Tessaly\" UpgradeCode=\"12345678-1234-1234-1234-123456789012\">\n"
            "<Package InstallerVersion=\"200\" Compressed=\"yes\"/>\n"
            "<Media Id=\"1\" Cabinet=\"one.cab\" EmbedCab=\"yes\"/>\n"
            "<Directory Id=\"TARGETDIR\" Name=\"SourceDir\"><Directory Id=\"ProgramFilesFolder\">"
            "<Directory Id=\"INSTALLDIR\" Name=\"Figmora\">\n"
            "<Component Id=\"C1\" Guid=\"*\"><File Id=\"F1\" Source=\"a.txt\" Name=\"a.txt\" KeyPath=\"yes\"/></Component>\n"
            "<Component Id=\"C2\" Guid=\"*\"><File Id=\"F2\" Source=\"b.txt\" Name=\"b.txt\" KeyPath=\"yes\"/></Component>\n"
            "</Directory></Directory></Directory>\n"
            "<Feature Id=\"Main\" Level=\"1\"><ComponentRef Id=\"C1\"/><ComponentRef Id=\"C2\"/></Feature>\n"
            "</Product>\n</Wix>\n");
  const std::string msi = folder + "/Figmora.msi";
  // EXPECT is used rather than ASSERT because gtest's ASSERT macros need a void function. A failed
  // build still returns the path, so the install step fails instead.
  EXPECT_EQ(0, plat::RunAndWait({"wixl", "-o", msi, wxs}, folder));
  return msi;
}

TEST_F(InstallJobTest, InstallerDatabaseIsInstalledThroughTheInstallerService) {
  // Skips the test when the shell's command -v cannot find wixl.
  if (plat::RunAndWait({"sh", "-c", "command -v wixl >/dev/null"}) != 0) GTEST_SKIP() << "no wixl";
  const std::string built = BuildMsi(Path("msi"));
  const std::string package = Package("Figmora.msi", ReadFile(built));
  const std::string chosen = Path("chosen/Figmora");
  // The parameters start with a space and hold /l*v $LOGFILE$, a quoted INSTALLDIR with a trailing
  // slash, and upper-case /QN. The logged line checked below must show none of /l*v, $LOGFILE$ or
  // /qn in any case.
  const auto calls =
      Run(Params(package, " /l*v $LOGFILE$ INSTALLDIR=\"" + chosen + "/\" /QN"));
  const auto finals = FinalCalls(calls);
  ASSERT_EQ(finals.size(), 1u);
  EXPECT_EQ(finals[0].status, kJobSuccess) << LogText();
  EXPECT_EQ(ReadFile(chosen + "/a.txt"), "alpha");
  EXPECT_EQ(ReadFile(chosen + "/b.txt").size(), 200000u);
  const std::string log = LogText();
  const std::size_t line = log.find("InstallMsi " + package + ", parameter: ");
  ASSERT_NE(line, std::string::npos) << log;
  // Cuts out the single log line starting at "InstallMsi", up to its newline, so the switch checks
  // look only at what was passed to the service.
  const std::string passed = log.substr(line, log.find('\n', line) - line);
  EXPECT_EQ(passed.find("/qn"), std::string::npos) << passed;
  EXPECT_EQ(passed.find("/QN"), std::string::npos) << passed;
  EXPECT_EQ(passed.find("$LOGFILE$"), std::string::npos) << passed;
  EXPECT_EQ(passed.find("/l*v"), std::string::npos) << passed;
  // The service's verbose log is the installer log that the error report collects.
  ASSERT_EQ(reported_.size(), 1u);
  EXPECT_FALSE(ReadFile(reported_[0]).empty());
}

// The children of this process that have ended and were not reaped.
int ZombieChildren() {
  // Walks every /proc entry, counting those in state Z whose parent is this process. Entries that
  // vanish or cannot be read are skipped.
  int zombies = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // The process name in parentheses may itself contain spaces or ')', so the fields are read
    // after the last ')'.
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos) continue;
    // close + 2 steps past the ')' and the space after it, so the state letter and the parent pid
    // are the first two fields read.
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    int parent = 0;
    rest >> state >> parent;
    if (state == 'Z' && parent == getpid()) ++zombies;
  }
  return zombies;
}

TEST_F(InstallJobTest, ShutdownStopsTheWaitButNotTheInstaller) {
  const std::string package = Package("Figmora.exe", kFakeInstaller);
  // Shutdown is already set when the job starts. The job must end as cancelled while the
  // installer, told to sleep 0.3 s, is still working.
  std::atomic<bool> shutdown{true};
  context_.shutdown = &shutdown;
  const auto calls = Run(Params(package, "OUT=" + Path("out.txt") + " SLEEP=0.3"));
  ASSERT_EQ(FinalCalls(calls).size(), 1u);
  EXPECT_EQ(calls.back().status, kJobCancelled);
  // The installer finishes its work on its own, and is reaped (bounded waits, not timings).
  for (int i = 0; i < 600 && !fs::exists(Path("out.txt")); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(fs::exists(Path("out.txt")));
  int zombies = ZombieChildren();
  // Polls the zombie count up to 200 times at 50 ms, because the ended installer may be reaped
  // some time after the job returns.
  for (int i = 0; i < 200 && zombies != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    zombies = ZombieChildren();
  }
  EXPECT_EQ(zombies, 0);
}

// The page's "install" as the bridge calls it, in a stub started silently with pass-through
// arguments.
TEST_F(InstallJobTest, InstallMethodBuildsTheParameterTextOfASilentStub) {
  // The stub's own command line carries /QN and shortcut=. These must turn into /qn for the
  // installer (so it reports silent=yes) and into the $STUBPATH$ value.
  core::CommandLine silentLine{"webstub.exe run=1 /QN shortcut=\"/home/me/Figmora Setup.exe\""};
  htmlui::Application app{log_, product_, silentLine};
  htmlui::ExternalMethods table{app};
  RegisterInstallMethods(table);
  htmlui::HtmlExternal bridge;
  bridge.Attach(table);
  // The pass-through PT=1 must arrive as its own argument.
  product_.SetPassThrough("PT=1");
  // The method checks signatures against the built-in key: the package is signed with the
  // development key whose private half the repository keeps.
  const std::string package = Path("Figmora.exe");
  WriteFile(package, kFakeInstaller);
  // Signed with the built pkgsign tool and the development key, because this method checks
  // packages against the built-in key rather than the test's key.
  ASSERT_EQ(plat::RunAndWait({BIN_DIR "/pkgsign", "sign", SOURCE_DIR "/stub/keys/dev-signing.pem", package}), 0);

  // The arguments are given in script order: an empty string, the package, the parameter text, 0
  // and the page function. The log line checked below prints 0, the text and the package in that
  // order.
  const auto result = table.methods().at("install").function(
      table, 1,
      htmlui::FromScriptOrder({Variant::String(""), Variant::String(package),
                               Variant::String("OUT=" + Path("out.txt") + " STUB=$STUBPATH$"),
                               Variant::Int(0), Variant::Function(page_)}),
      nullptr);
  ASSERT_EQ(result, htmlui::S_OK);
  // The method returns S_OK after starting the job. WaitForFinal then blocks until a call other
  // than a progress call arrives.
  ASSERT_TRUE(page_->WaitForFinal());
  ProgramJobs().Running();  // joins the ended job
  EXPECT_EQ(page_->calls().back().status, kJobSuccess) << LogText();
  const auto args = Lines(ReadFile(Path("out.txt")));
  EXPECT_TRUE(Contains(args, "PT=1"));
  EXPECT_TRUE(Contains(args, "/qn"));
  EXPECT_TRUE(Contains(args, "silent=yes"));
  EXPECT_TRUE(Contains(args, "STUB=/home/me/Figmora Setup.exe"));
  // The logged parameters still hold $STUBPATH$, so the log records the page's text before the
  // placeholders are replaced.
  EXPECT_NE(LogText().find("EMInstall params 0, OUT=" + Path("out.txt") + " STUB=$STUBPATH$, " + package),
            std::string::npos);
  EXPECT_NE(LogText().find("EMInstall -- Finish"), std::string::npos);
}

}  // namespace
}  // namespace stubframework::jobs::testing
