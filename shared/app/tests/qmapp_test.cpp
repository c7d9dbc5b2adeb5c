/*
 * Drives the application base class through a subclass whose start hook returns false. The tests
 * cover the interface-mode choice, the version shown to users, the cached distribution code, the
 * help start-page lookup and message output to stderr. Two tests launch a console probe in a
 * shell, once with no display variables and once under a virtual display, and compare what it
 * writes to stderr. The fixture clears the language state and the remembered install folder before
 * each test, so no test sees another's choices.
 */
#include "shared/app/qmapp.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "plat/process.h"
#include "plat/registry.h"
#include "sandbox.h"
#include "shared/app/distributioncode.h"
#include "shared/lang/lang.h"
#include "shared/products/installfolder.h"

namespace {

namespace fs = std::filesystem;

// The setup program's identity; never enters the toolkit's main loop.
class TestQmApp : public qmApp {
 public:
  // Product 12 is in the set that carries a distribution code, and product 13 is not; the
  // distribution-code test below relies on both.
  explicit TestQmApp(int productId = 12) : productId_(productId) {
    SetVendorName("Quillmark");
    SetAppName("Ampliora Zovadiz 7");
    SetUiMode(qmUiMode::Console);
  }
  bool OnStart() override { return false; }
  int GetProductId() const override { return productId_; }
  wxString GetVersion() const override { return "7.1.0"; }
  wxString GetExecutablePath() const override {
    // An empty override falls back to the real executable, which is the unstamped test binary
    // itself.
    return executable_.empty() ? qmApp::GetExecutablePath() : executable_;
  }

  wxString executable_;

 private:
  int productId_;
};

class QmAppTest : public ::testing::Test {
 protected:
  QmAppTest() {
    scTesting::ResetLanguageState();
    scTesting::ForgetCurrentInstallFolder();
  }
  // Resets the language again on exit, so a language set in one test does not reach the next.
  ~QmAppTest() override { scTesting::ResetLanguageState(); }

  static void Touch(const fs::path& file) {
    fs::create_directories(file.parent_path());
    std::ofstream(file) << "<html></html>";
  }

  plat::testing::Sandbox sandbox_;
};

TEST(UiMode, ConsoleOnlyForSilentRunsWithoutDisplay) {
  // Console results only when the first flag is true and the second false; every other pair gives
  // Gui.
  EXPECT_EQ(qmChooseUiMode(true, false), qmUiMode::Console);
  EXPECT_EQ(qmChooseUiMode(true, true), qmUiMode::Gui);
  EXPECT_EQ(qmChooseUiMode(false, false), qmUiMode::Gui);
  EXPECT_EQ(qmChooseUiMode(false, true), qmUiMode::Gui);
}

TEST(DisplayVersion, DropsOneTrailingZero) {
  struct Case {
    const char* version;
    const char* display;
  };
  // Only a final ".0" component goes, so "7.0.0" keeps its inner ".0". "7.10" is unchanged because
  // its zero belongs to "10".
  for (const Case& c : {Case{"7.0", "7"}, Case{"7.1", "7.1"}, Case{"7.1.0", "7.1"},
                        Case{"7.0.0", "7.0"}, Case{"7.10", "7.10"}, Case{"", ""}}) {
    EXPECT_EQ(qmDisplayVersion(c.version), c.display) << c.version;
  }
}

TEST_F(QmAppTest, DisplayVersionDefaultsToTheApplicationsVersion) {
  TestQmApp app;
  // With no argument, GetVersion's "7.1.0" is shortened.
  EXPECT_EQ(app.GetDisplayVersion(), "7.1");
  EXPECT_EQ(app.GetDisplayVersion("7.0"), "7");
}

// The first call reads and keeps the code, so later path changes have no effect. A product outside
// the carrying set gets 'B' even from a stamped file.
TEST_F(QmAppTest, DistributionCodeComesFromTheProgramFileOnce) {
  TestQmApp app;
  app.executable_ = STAMPED_PROBE;
  EXPECT_EQ(app.GetDistributionCode(), 'M');
  app.executable_ = sandbox_.path("missing");
  EXPECT_EQ(app.GetDistributionCode(), 'M');  // kept from the first read

  TestQmApp unstamped;
  EXPECT_EQ(unstamped.GetDistributionCode(), 'B');  // the test program itself

  TestQmApp otherProduct(13);
  otherProduct.executable_ = STAMPED_PROBE;
  EXPECT_EQ(otherProduct.GetDistributionCode(), 'B');
}

// From lowest to highest preference, the order is Help/index.html, content/index_zh.html,
// modules/index_zh.html, then zh/index.html.
TEST_F(QmAppTest, HelpStartPagePrefersTheLanguageFolder) {
  TestQmApp app;
  scSetLanguage(4);  // zh_TW
  const fs::path base = sandbox_.path("install");
  Touch(base / "Help" / "index.html");
  wxString result = "unchanged";
  ASSERT_TRUE(app.FindHelpFile(base.string(), result));
  EXPECT_EQ(result, (base / "Help" / "index.html").string());

  // Each page added is preferred over the ones before.
  for (const fs::path& preferred : {base / "Help" / "content" / "index_zh.html",
                                    base / "Help" / "modules" / "index_zh.html",
                                    base / "Help" / "zh" / "index.html"}) {
    Touch(preferred);
    ASSERT_TRUE(app.FindHelpFile(base.string(), result));
    EXPECT_EQ(result, preferred.string());
  }
}

TEST_F(QmAppTest, HelpStartPageNotFoundLeavesTheResult) {
  TestQmApp app;
  wxString result = "unchanged";
  EXPECT_FALSE(app.FindHelpFile(sandbox_.path("nothing"), result));
  EXPECT_EQ(result, "unchanged");
}

// With an empty base folder, the lookup takes the folder from "InstallationDir" under the user's
// vendor and application key.
TEST_F(QmAppTest, HelpStartPageInTheRecordedInstallationFolder) {
  TestQmApp app;
  const fs::path base = sandbox_.path("installed");
  Touch(base / "Help" / "index.html");
  plat::reg::Key key;
  ASSERT_EQ(plat::reg::Key::Create(plat::reg::Root::CurrentUser,
                                   "Software\\Quillmark\\Ampliora Zovadiz 7",
                                   plat::reg::Access::Write, plat::reg::View::Default, key),
            plat::reg::kSuccess);
  ASSERT_EQ(key.SetValue("InstallationDir", plat::reg::Value::String(base.string())),
            plat::reg::kSuccess);
  wxString result;
  ASSERT_TRUE(app.FindHelpFile("", result));
  EXPECT_EQ(result, (base / "Help" / "index.html").string());
}

TEST_F(QmAppTest, MessageOutputWritesOneLinePerMessage) {
  FILE* stream = std::tmpfile();
  ASSERT_NE(stream, nullptr);
  {
    // With no application instance, output writes nothing, as the expected text lacks "lost".
    qmMessageOutputStderr withoutApp(stream);
    withoutApp.Output("lost");
  }
  {
    TestQmApp app;
    wxApp::SetInstance(&app);
    qmMessageOutputStderr out(stream);
    out.Output("[1/3] Starting installation...");
    // This message already ends in a newline, and the expected text shows that no second one is
    // added.
    out.Output(wxString::FromUTF8("第二行\n"));
    wxApp::SetInstance(nullptr);
  }
  std::rewind(stream);
  char buffer[256] = {};
  const size_t n = std::fread(buffer, 1, sizeof buffer - 1, stream);
  std::fclose(stream);
  EXPECT_EQ(std::string(buffer, n), "[1/3] Starting installation...\n第二行\n");
}

// The expected probe output begins with "migrated=yes", the value written here under the former
// vendor's product key.
TEST_F(QmAppTest, ConsoleModeRunsWithoutADisplayAfterTheMigrations) {
  plat::reg::Key old;
  ASSERT_EQ(plat::reg::Key::Create(plat::reg::Root::CurrentUser,
                                   "Software\\Harrowdale\\Ampliora Zovadiz 7",
                                   plat::reg::Access::Write, plat::reg::View::Default, old),
            plat::reg::kSuccess);
  ASSERT_EQ(old.SetValue("Migrated", plat::reg::Value::String("yes")), plat::reg::kSuccess);
  old.Close();

  const std::string errors = sandbox_.path("stderr.txt");
  // Unsetting DISPLAY and WAYLAND_DISPLAY leaves the probe without a display. Its stderr goes to a
  // file so it can be compared.
  const int code = plat::RunShell("env -u DISPLAY -u WAYLAND_DISPLAY LC_ALL=C LANG=C '" +
                                  std::string(CONSOLE_PROBE) + "' 2>'" + errors + "'");
  std::ifstream in(errors);
  const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // A process exit status keeps only the low eight bits, so -1 shows as 255.
  EXPECT_EQ(code, 255) << output;  // the start returned false: exit code -1
  EXPECT_EQ(output, "migrated=yes\nlanguage=zh_CN\ncancel=取消\nversion=7.1\ndisplay=0\n");
}

TEST_F(QmAppTest, GuiModeStartsTheToolkitOnADisplay) {
  if (plat::RunShell("command -v xvfb-run >/dev/null") != 0) GTEST_SKIP() << "no xvfb-run";
  const std::string errors = sandbox_.path("stderr.txt");
  // The "-a" option lets xvfb-run pick a free display number, and "--gui" is passed on to the
  // probe.
  const int code = plat::RunShell("xvfb-run -a '" + std::string(CONSOLE_PROBE) + "' --gui 2>'" +
                                  errors + "'");
  std::ifstream in(errors);
  const std::string output((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(code, 255) << output;
  // Only the translated cancel label is checked here.
  EXPECT_NE(output.find("cancel=取消\n"), std::string::npos) << output;
}

}  // namespace
