// The real setup program shown on the test's display and driven through its wizard.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "msgid_decoder.h"
#include "plat/folders.h"
#include "plat/shelllink.h"
#include "plat/sysinfo.h"
#include "shared/lang/lang.h"
#include "shared/lang/tests/tabletext.h"
#include "shared/products/weblinks.h"
#include "wizard_run.h"

namespace wizard_test {
namespace {

namespace fs = std::filesystem;

// Whether a user who owns none of it may run the program at `path`: every folder on the way
// must let others pass (a checkout inside a private temporary folder does not).
bool OthersCanRun(const fs::path& path) {
  // Checks the path itself and then each parent in turn; the loop stops on reaching the root,
  // which is not checked, and fs::status follows symbolic links.
  for (fs::path p = path; p != p.root_path(); p = p.parent_path()) {
    const auto perms = fs::status(p).permissions();
    if ((perms & fs::perms::others_exec) == fs::perms::none) return false;
  }
  return true;
}

using plat::reg::Root;
using Files = std::vector<std::string>;

// Language numbers as scTesting::TableTranslation takes them; every translated text these tests
// compare is in one of these two.
constexpr int kSimplified = 3;
constexpr int kTraditional = 4;

// The table's translation of an English text.
std::string Tr(const char* english, int language) {
  return scTesting::TableTranslation(english, language);
}

// An English message with one text argument, as the wizard says it in Simplified Chinese.
std::string Said(const char* english, const std::string& argument) {
  // Both the translated format and the argument pass through wxString, so the two UTF-8 texts are
  // combined as Unicode; Said("Can't write to folder '%s'", bad) gives the Simplified sentence
  // with the path in place.
  return wxString::Format(wxString::FromUTF8(Tr(english, kSimplified)), wxString::FromUTF8(argument))
      .utf8_string();
}

// The whole title line as a dump writes it, with product name and version put into the translated
// title format, ready to compare with LineStartingWith(page, "title").
std::string Title(int language) {
  return "title \"" +
         wxString::Format(wxString::FromUTF8(Tr("%s %s Setup", language)),
                          "Quillmark Ampliora Zovadiz", "7.1")
             .utf8_string() +
         "\"";
}

std::string LinkFile(const std::string& folder, const std::string& name) {
  // The extension comes from the platform, so the expected link file name matches on each.
  return folder + "/" + name + "." + plat::ShellLinkExtension();
}

// Everything up to the installation, with the folder typed in and the icon and group chosen.
std::string InstallScript(const std::string& folder, const std::string& group) {
  // Dumps the welcome page, the licence page before and after its first box is ticked, and the
  // progress page: four blocks, so a dump on the finished page is the fifth. The options page gets
  // the folder in its combo and its first check box turned off; the program group page gets the
  // group in its text box.
  return "page welcome; dump DUMP; next\n"
         "page eula; dump DUMP; check 1 on; dump DUMP; next\n"
         "page options; combo 1 " + folder + "; check 1 off; next\n"
         "page programgroup; text 1 " + group + "; next\n"
         "page progress; dump DUMP; next\n";
}

TEST_F(WizardTest, InstallationThroughEveryPage) {
  // Typed with a forbidden character and a trailing blank; installed without both.
  const std::string typed = Path("My Apps /Ampli?ora");
  const std::string folder = Path("My Apps/Ampliora");
  const WizardResult run = Run(InstallScript(typed, "Quillmark\\Imaging") +
                               "page finished; dump DUMP; check 1 off; next");
  // Every run in this file that ends through the wizard returns 255; the standard error text is
  // shown when it does not.
  ASSERT_EQ(run.exitCode, 255) << run.errors;
  EXPECT_TRUE(run.questions.empty());
  // Welcome, licence unticked, licence ticked, progress and finished, in that order.
  ASSERT_EQ(run.pages.size(), 5u);

  const std::string& welcome = run.pages[0];
  EXPECT_EQ(LineStartingWith(welcome, "title"), Title(kSimplified));
  // Back is disabled on the first page, while Next is shown, enabled and the default button.
  EXPECT_NE(LineStartingWith(welcome, "button back").find("enabled=0"), std::string::npos);
  EXPECT_NE(LineStartingWith(welcome, "button next").find("enabled=1 shown=1 default=1"),
            std::string::npos);
  // Chinese texts carry no mnemonics.
  EXPECT_EQ(welcome.find('&'), std::string::npos);
  // Next stays disabled until the licence box is ticked and is the default once it is.
  EXPECT_NE(LineStartingWith(run.pages[1], "button next").find("enabled=0"), std::string::npos);
  EXPECT_NE(LineStartingWith(run.pages[2], "button next").find("enabled=1 shown=1 default=1"),
            std::string::npos);
  // On the progress page Next carries the translated Install.
  EXPECT_NE(LineStartingWith(run.pages[3], "button next").find(Tr("Install", kSimplified)),
            std::string::npos);
  const std::string& finished = run.pages[4];
  // The finished page hides Back and Cancel, names Next Finish and shows its check box ticked; the
  // script unticks it before leaving.
  EXPECT_NE(LineStartingWith(finished, "button back").find("shown=0"), std::string::npos);
  EXPECT_NE(LineStartingWith(finished, "button cancel").find("shown=0"), std::string::npos);
  EXPECT_NE(LineStartingWith(finished, "button next").find(Tr("Finish", kSimplified)),
            std::string::npos);
  EXPECT_NE(LineStartingWith(finished, "control check").find("value=1"), std::string::npos);

  // Exactly these four files, listed by sorted relative name.
  EXPECT_EQ(FilesBelow(folder),
            (Files{"Ampliora Zovadiz 7.exe", "Uninstall.exe", "Uninstall.log", "example.jpg"}));
  EXPECT_FALSE(fs::exists(Path("My Apps /Ampli?ora")));
  // The desktop stays empty because InstallScript turns the options page's first check box off.
  EXPECT_EQ(FilesBelow(plat::GetFolder(plat::Folder::Desktop)), Files{});
  // The backslash in the typed group becomes a nested folder of the programs menu.
  const std::string group = plat::GetFolder(plat::Folder::Programs) + "/Quillmark/Imaging";
  const auto link = plat::LoadShellLink(LinkFile(group, kProduct));
  ASSERT_TRUE(link);
  EXPECT_EQ(link->target, folder + "/Ampliora Zovadiz 7.exe");

  // The registry keeps the cleaned folder, not the one typed.
  EXPECT_EQ(ReadString(Root::CurrentUser, kProductKey, "InstallationDir"), folder);
  EXPECT_TRUE(KeyExists(Root::CurrentUser, kUninstallKey));
  // Asked about updates when the finished page showed, whatever was ticked.
  EXPECT_NE(ReadString(Root::CurrentUser, kProductKey, "LastAskedCheckForUpdate").value_or(""), "");
}

TEST_F(WizardTest, InstallationThatCannotBeKeptEndsOnAFinishedPageThatSaysSo) {
  // A folder where the uninstall log must go: nothing could remove the installation again.
  const std::string folder = Path("Apps");
  // create_directories makes both Apps and a folder named Uninstall.log inside it before the run.
  fs::create_directories(folder + "/Uninstall.log");
  // "ok" answers the single error box that the failed log write raises.
  const WizardResult run =
      Run(InstallScript(folder, "Quillmark") + "page finished; dump DUMP; next", "ok");
  ASSERT_EQ(run.exitCode, 255) << run.errors;
  ASSERT_EQ(run.questions.size(), 1u);
  EXPECT_NE(run.questions[0].find(Said("The uninstall log could not be written to '%s'.",
                                       folder + "/Uninstall.log")),
            std::string::npos)
      << run.questions[0];

  // The finished page says that the product is not installed and offers none of its options.
  ASSERT_EQ(run.pages.size(), 5u);
  const std::string& finished = run.pages[4];
  const std::string failed = Tr("Setup could not install %s on your computer.", kSimplified);
  // Only the part before %s is searched for, since the product name put in its place is not
  // rebuilt here.
  EXPECT_NE(finished.find(failed.substr(0, failed.find("%s"))), std::string::npos) << finished;
  const std::string succeeded = Tr("Setup has finished installing %s on your computer.\n\nChoose "
                                   "the options you want below.",
                                   kSimplified);
  // Likewise, the start of the success text must be absent.
  EXPECT_EQ(finished.find(succeeded.substr(0, succeeded.find("%s"))), std::string::npos)
      << finished;
  std::istringstream lines(finished);
  int options = 0;
  // Every check box on the finished page must be unticked and hidden; the count keeps the loop
  // from passing when there are no check boxes at all.
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("control check", 0) != 0) continue;
    ++options;
    EXPECT_NE(line.find("value=0"), std::string::npos) << line;
    EXPECT_NE(line.find("shown=0"), std::string::npos) << line;
  }
  EXPECT_GT(options, 0) << finished;
  EXPECT_NE(LineStartingWith(finished, "button next").find(Tr("Finish", kSimplified)),
            std::string::npos);

  // Nothing is left that points at it, and nobody was asked about its updates.
  EXPECT_EQ(FilesBelow(folder), Files{});
  // The program group folder is gone, and the registry keeps neither the uninstall entry nor the
  // product's values. FilesBelow also gives an empty list for a missing folder.
  EXPECT_FALSE(fs::exists(plat::GetFolder(plat::Folder::Programs) + "/Quillmark"));
  EXPECT_FALSE(KeyExists(Root::CurrentUser, kUninstallKey));
  EXPECT_EQ(ReadString(Root::CurrentUser, kProductKey, "InstallationDir"), std::nullopt);
  EXPECT_EQ(ReadString(Root::CurrentUser, kProductKey, "LastAskedCheckForUpdate"), std::nullopt);
}

TEST_F(WizardTest, LanguageChangeRebuildsTheWizardInTraditionalChinese) {
  // "language zh_TW" switches the wizard, and the following "page welcome" waits for the rebuilt
  // welcome page before the second dump; "yes" answers the abort question at the end.
  const WizardResult run =
      Run("page welcome; dump DUMP; language zh_TW; page welcome; dump DUMP; cancel", "yes");
  ASSERT_EQ(run.exitCode, 255) << run.errors;
  ASSERT_EQ(run.pages.size(), 2u);
  EXPECT_EQ(LineStartingWith(run.pages[0], "title"), Title(kSimplified));
  // The language choice moves from its first entry to its second.
  EXPECT_NE(LineStartingWith(run.pages[0], "control choice").find("selection=0"), std::string::npos);
  EXPECT_EQ(LineStartingWith(run.pages[1], "title"), Title(kTraditional));
  EXPECT_NE(LineStartingWith(run.pages[1], "control choice").find("selection=1"), std::string::npos);
  EXPECT_NE(run.pages[1].find(Tr("Select your preferred language:", kTraditional)),
            std::string::npos);
  // The chosen language is saved under the shared key, not the product's key.
  EXPECT_EQ(ReadString(Root::CurrentUser, "Software\\Quillmark\\Common", "Language"), "zh_TW");
  // By the time Cancel is pressed, the abort question is already in Traditional Chinese.
  ASSERT_EQ(run.questions.size(), 1u);
  EXPECT_NE(run.questions[0].find(Tr("Are you sure you want to abort?", kTraditional)),
            std::string::npos);
}

TEST_F(WizardTest, CancelAsksAndNoKeepsThePage) {
  // Answers are used in order: "no" to the first cancel keeps the licence page, and "yes" to the
  // second ends the run.
  const WizardResult run =
      Run("page welcome; next; page eula; cancel; page eula; dump DUMP; cancel", "no,yes");
  ASSERT_EQ(run.exitCode, 255) << run.errors;
  ASSERT_EQ(run.questions.size(), 2u);
  // Each line of the question log ends with " | " and the answer given.
  EXPECT_NE(run.questions[0].find(" | no"), std::string::npos);
  EXPECT_NE(run.questions[1].find(" | yes"), std::string::npos);
  // Only the dump after the refused cancel is taken, and it is still on the licence page.
  ASSERT_EQ(run.pages.size(), 1u);
  EXPECT_EQ(LineStartingWith(run.pages[0], "page"), "page eula");
  // Nothing was installed, so no uninstall entry exists.
  EXPECT_FALSE(KeyExists(Root::CurrentUser, kUninstallKey));
}

// One malformed script step and the text expected on standard error for it.
struct MisshapenCommand {
  const char* command;
  const char* why;  // what the script says on standard error
};

// A command whose arguments do not fit it stops the script at once, so that a test never goes
// on with a mistyped step. Each script cancels afterwards, so that a run that went on ends too.
TEST_F(WizardTest, ACommandWhoseArgumentsDoNotFitEndsTheRun) {
  const MisshapenCommand cases[] = {
      {"next now", "the command takes no argument"},
      {"wait-page", "the command needs an argument"},
      {"check x on", "bad control number"},
      {"choose 1 first", "bad index"},
      {"check 1 maybe", "give on or off"},
      {"frobnicate 1", "unknown command"},
  };
  for (const auto& c : cases) {
    const std::string command = c.command;
    // Spare answers let the trailing cancel end a run that went on; an empty question log shows
    // the cancel never ran.
    const WizardResult run = Run("page welcome; " + command + "; cancel", "yes,yes");
    // 70 is the status this test expects when the program refuses a script step.
    EXPECT_EQ(run.exitCode, 70) << command;
    // The error gives the reason and quotes the step, for example: give on or off (at "check 1
    // maybe").
    const std::string said = std::string(c.why) + " (at \"" + command + "\")";
    EXPECT_NE(run.errors.find(said), std::string::npos) << command << ": " << run.errors;
    EXPECT_TRUE(run.questions.empty()) << c.command;
  }
}

TEST_F(WizardTest, ClosingTheFinishedPageAsksNothing) {
  // "no" is offered but never used: closing the finished page raises no question, and the
  // installation stays registered.
  const WizardResult run =
      Run(InstallScript(Path("Apps"), "Quillmark") + "page finished; close", "no");
  ASSERT_EQ(run.exitCode, 255) << run.errors;
  EXPECT_TRUE(run.questions.empty());
  EXPECT_TRUE(KeyExists(Root::CurrentUser, kUninstallKey));
}

TEST_F(WizardTest, FolderThatCannotBeWrittenKeepsThePageAndTheInput) {
  // A plain file named blocker means no folder can be made at blocker/Ampliora.
  WriteFile(Path("blocker"), "a file where a folder would go");
  const std::string bad = Path("blocker/Ampliora");
  // "ok" answers the write error and "yes" the final cancel; the dump is taken on the options page
  // that the error left open.
  const WizardResult run = Run("page welcome; next; page eula; check 1 on; next\n"
                               "page options; combo 1 " + bad + "; next; page options; dump DUMP\n"
                               "combo 1 " + Path("Apps") + "; next; page programgroup; cancel",
                               "ok,yes");
  ASSERT_EQ(run.exitCode, 255) << run.errors;
  ASSERT_EQ(run.questions.size(), 2u);
  const std::string& error = run.questions[0];
  EXPECT_NE(error.find(Said("Can't write to folder '%s'", bad)), std::string::npos) << error;
  EXPECT_NE(error.find(Tr("You don't have the required user rights, please contact your "
                          "administrator.",
                          kSimplified)),
            std::string::npos);
  ASSERT_EQ(run.pages.size(), 1u);
  // The combo still holds the rejected path exactly as typed.
  EXPECT_NE(LineStartingWith(run.pages[0], "control combo").find("value=\"" + bad + "\""),
            std::string::npos);
  // Nothing is left of the test, and the good folder was only tested, not kept.
  EXPECT_FALSE(fs::exists(Path("Apps")));
}

TEST_F(WizardTest, NamesWithASlashAreRefusedByTheirPages) {
  // Each page says why and stays with the name as typed; a good name then goes on.
  const WizardResult run = Run("page welcome; next; page eula; check 1 on; next\n"
                               "page options; combo 1 " + Path("Apps") + "; text 1 AZ/Viewer; next\n"
                               "page options; dump DUMP; text 1 AZ Viewer; next\n"
                               "page programgroup; text 1 Quillmark/Imaging; next\n"
                               "page programgroup; dump DUMP; cancel",
                               "ok,ok,yes");
  ASSERT_EQ(run.exitCode, 255) << run.errors;
  // Three answers are used: "ok" for each refused name and "yes" for the cancel that ends the run.
  ASSERT_EQ(run.questions.size(), 3u);
  // Said fills the Simplified message with the name as typed, so the slash must appear in it.
  EXPECT_NE(run.questions[0].find(Said("The desktop icon cannot be named '%s': a name may not "
                                      "contain '/' nor be '.' or '..'.",
                                      "AZ/Viewer")),
            std::string::npos)
      << run.questions[0];
  EXPECT_NE(run.questions[1].find(Said("The program group cannot be named '%s': a name may not "
                                      "contain '/' nor parts that are '.' or '..' (separate "
                                      "parts with '\\').",
                                      "Quillmark/Imaging")),
            std::string::npos)
      << run.questions[1];
  ASSERT_EQ(run.pages.size(), 2u);
  EXPECT_EQ(LineStartingWith(run.pages[0], "page"), "page options");
  // Each page keeps the refused name in its control.
  EXPECT_NE(run.pages[0].find("value=\"AZ/Viewer\""), std::string::npos) << run.pages[0];
  EXPECT_EQ(LineStartingWith(run.pages[1], "page"), "page programgroup");
  EXPECT_NE(run.pages[1].find("value=\"Quillmark/Imaging\""), std::string::npos) << run.pages[1];
  // Cancelling on the program group page, before any installation, leaves no Apps folder behind.
  EXPECT_FALSE(fs::exists(Path("Apps")));
}

// The shell function checks the dump file every 0.1 s, at most 600 times (about 60 s), for a line
// naming the page. Each batch of key presses waits on it, so no key is sent before its page is
// shown. xdotool takes the first visible window whose name matches and focuses it before pressing
// keys.
TEST_F(WizardTest, KeyboardAloneReachesTheControls) {
  // Real key presses from outside; the script only reports the pages it sees.
  const std::string keys =
      "until_dump() { n=0; until grep -q \"page $1\" DUMP 2>/dev/null; do "
      "n=$((n+1)); [ $n -lt 600 ] || exit 1; sleep 0.1; done; }; "
      "w=$(xdotool search --sync --onlyvisible --name Quillmark | head -n 1) && "
      "xdotool windowfocus --sync \"$w\" && "
      "xdotool key Tab Return && until_dump eula && "     // from the language choice to Next
      "xdotool key Tab space Return && until_dump options && "  // tick the licence, go on
      "xdotool key Escape";
  // The wizard's script only waits for each page and dumps it, which is what until_dump watches
  // for; Escape on the options page raises the abort question that "yes" answers.
  const WizardResult run = RunBeside(
      keys, "page welcome; wait-page eula; dump DUMP; wait-page options; dump DUMP", "yes");
  ASSERT_EQ(run.exitCode, 255) << run.errors;
  ASSERT_EQ(run.pages.size(), 2u);
  EXPECT_EQ(LineStartingWith(run.pages[0], "page"), "page eula");
  EXPECT_EQ(LineStartingWith(run.pages[1], "page"), "page options");
  ASSERT_EQ(run.questions.size(), 1u);
  EXPECT_NE(run.questions[0].find(Tr("Are you sure you want to abort?", kSimplified)),
            std::string::npos);
}

TEST_F(WizardTest, AllUsersWithoutRightsKeepsThePage) {
  // Changing owners and user ids needs root, so without it the test is skipped.
  if (geteuid() != 0) GTEST_SKIP() << "needs root to run the program as an ordinary user";
  // The test is also skipped when others cannot pass some folder on the way to the program.
  if (!OthersCanRun(Wizsetup()))
    GTEST_SKIP() << "an ordinary user cannot reach " << Wizsetup() << " in this checkout";
  // The program runs as nobody, who may use the sandbox and the display but owns no machine.
  const char* authority = std::getenv("XAUTHORITY");
  ASSERT_TRUE(authority) << "no X authority to hand on";
  // The authority file is copied into the sandbox so that it is handed over with everything else
  // and the ordinary user can read it.
  fs::copy_file(authority, Path("Xauthority"));
  // Hands each entry the iterator yields, except the machine folder's own entry, to id 65534;
  // lchown changes a symbolic link itself, not its target.
  for (const auto& entry : fs::recursive_directory_iterator(sandbox_.root())) {
    if (entry.path() == Path("machine")) continue;
    ASSERT_EQ(lchown(entry.path().c_str(), 65534, 65534), 0);
  }
  // The iterator does not yield the sandbox root, so the root is changed separately.
  ASSERT_EQ(chown(sandbox_.root().c_str(), 65534, 65534), 0);

  // setpriv switches to the ordinary ids and clears all groups, then env sets XAUTHORITY and
  // starts the program. Index 1 of the first radio group and Next are refused ("ok"); the dump
  // shows the choice kept, then index 0 goes on and "yes" answers the cancel.
  const WizardResult run = Run(
      "page welcome; next; page eula; check 1 on; next\n"
      "page options; radio 1 1; next; page options; dump DUMP; radio 1 0; next\n"
      "page programgroup; cancel",
      "ok,yes", {"--reuid=65534", "--regid=65534", "--clear-groups", "env",
                 "XAUTHORITY=" + Path("Xauthority"), Wizsetup()},
      "setpriv");
  ASSERT_EQ(run.exitCode, 255) << run.errors;
  ASSERT_EQ(run.questions.size(), 2u);
  EXPECT_NE(run.questions[0].find(Tr("You don't have the required user rights, please contact "
                                     "your administrator.",
                                     kSimplified)),
            std::string::npos)
      << run.questions[0];
  ASSERT_EQ(run.pages.size(), 1u);
  // The refused choice is still selected on the page that stayed open.
  EXPECT_NE(LineStartingWith(run.pages[0], "control radio").find("selection=1"), std::string::npos);
}

TEST_F(WizardTest, UninstallationRunsByItselfThenOpensTheFeedbackPage) {
  // A silent run with no script installs the product into its folder under the program files
  // folder.
  ASSERT_EQ(Run("", "", {"--silent"}).exitCode, 255);
  const std::string folder = plat::GetFolder(plat::Folder::ProgramFiles) + "/" + kProduct;
  ASSERT_TRUE(fs::exists(folder + "/Uninstall.exe"));

  // A browser that notes the address it is given.
  const std::string opened = Path("opened.txt");
  // The script writes its first argument, with no newline, to opened.txt.
  WriteFile(Path("browser.sh"), "#!/bin/sh\nprintf '%s' \"$1\" > '" + opened + "'\n");
  fs::permissions(Path("browser.sh"), fs::perms::owner_all);
  // These two values register the script as the default browser for the run.
  WriteString(Root::CurrentUser, "SOFTWARE\\Clients\\StartMenuInternet", "", "TestBrowser");
  WriteString(Root::LocalMachine,
              "SOFTWARE\\Clients\\StartMenuInternet\\TestBrowser\\shell\\open\\command", "",
              Path("browser.sh"));

  // The installed uninstaller hands over to a temporary copy, which shows the wizard.
  const WizardResult handover =
      Run("page feedback; dump DUMP; check 1 on; next", "yes", {}, folder + "/Uninstall.exe");
  // Run returns once the installed uninstaller exits, while its copy keeps going, so the test
  // waits for the browser's file and for the folder to vanish.
  ASSERT_EQ(handover.exitCode, 255) << handover.errors;
  ASSERT_TRUE(WaitUntil([&] { return fs::exists(opened); }));
  ASSERT_TRUE(WaitUntil([&] { return !fs::exists(folder); }));

  // Collect reads the error, question and dump files the copy wrote; the status is supplied by the
  // test, not taken from the copy.
  const WizardResult run = Collect(255);
  EXPECT_EQ(run.errors, "");
  ASSERT_EQ(run.pages.size(), 1u);
  const std::string& feedback = run.pages[0];
  EXPECT_EQ(LineStartingWith(feedback, "page"), "page feedback");
  EXPECT_NE(LineStartingWith(feedback, "button back").find("shown=0"), std::string::npos);
  EXPECT_NE(LineStartingWith(feedback, "button cancel").find("shown=0"), std::string::npos);
  EXPECT_NE(LineStartingWith(feedback, "button next").find(Tr("Finish", kSimplified)),
            std::string::npos);
  // The feedback box starts unticked; the script ticks it before Finish, and the browser call that
  // follows is checked below.
  EXPECT_NE(LineStartingWith(feedback, "control check").find("value=0"), std::string::npos);
  EXPECT_FALSE(KeyExists(Root::CurrentUser, kUninstallKey));

  const std::string address = ReadFile(opened);
  // The address must start with the visit page, the feedback name and version, and MsgID=; the
  // rest is the encoded message.
  const std::string prefix =
      std::string(scVisitServiceBase) + "visit.php?feedback=Ampliora_Zovadiz_7_7.1&MsgID=";
  ASSERT_EQ(address.rfind(prefix, 0), 0u) << address;
  const auto message = DecodeMsgId(address.substr(prefix.size()));
  ASSERT_TRUE(message) << address;
  // Left(20) cuts by characters rather than bytes, so each name is shortened as a wxString before
  // going back to UTF-8.
  const std::string user = wxString::FromUTF8(plat::UserName()).Left(20).utf8_string();
  const std::string host = wxString::FromUTF8(plat::ComputerName()).Left(20).utf8_string();
  // The message starts with the shortened user and host names, each on its own line, and holds
  // four newlines in all.
  EXPECT_EQ(message->rfind(user + "\n" + host + "\n", 0), 0u) << *message;
  EXPECT_EQ(std::count(message->begin(), message->end(), '\n'), 4) << *message;
}

}  // namespace
}  // namespace wizard_test
