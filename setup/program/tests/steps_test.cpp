// Folder, shortcut, registry and program steps on real folders and the registry stand-in.
#include <plat/folders.h>
#include <plat/shelllink.h>
#include <wx/log.h>

#include "enginefixture.h"
#include "setup/program/copystepbase.h"
#include "setup/program/progresslabel.h"
#include "setup/program/steps.h"
#include "shared/config/config.h"

namespace engine::testing {
namespace {

// Each test builds a fresh program from the product files with no steps yet, adds steps through it
// and checks the type names it ends up with.
class StepsTest : public EngineTest {
 protected:
  StepsTest() { program = MakeProgram(ProductFiles()); }

  // Adds the step to the program, so that it is wired and numbered.
  template <class T>
  T* Add(T* step) {
    program->AddStep(step);
    return step;
  }

  // Type names in program order, with the folder steps that AddStep inserted included.
  std::vector<std::string> StepTypes() const {
    std::vector<std::string> types;
    for (int i = 0; i < program->GetStepCount(); ++i)
      types.push_back(program->GetSteps()[i]->GetTypeName().utf8_string());
    return types;
  }

  std::unique_ptr<TestProgram> program;
};

// --- folder registration and removal ---

TEST_F(StepsTest, NewFolderIsRegisteredOnceBeforeItsFirstFile) {
  // Both files go into one missing folder: AddStep puts a single CreateDirectory in front of the
  // first and none for b.jpg.
  const wxString folder = wxString::FromUTF8(sandbox.path("new/deeper"));
  Add(new siDataFileCopyStep("Files\\App\\example.jpg", wxFileName(folder, "a.jpg")));
  Add(new siDataFileCopyStep("Files\\App\\example.jpg", wxFileName(folder, "b.jpg")));
  EXPECT_EQ(StepTypes(), (std::vector<std::string>{"CreateDirectory", "DataFileCopy", "DataFileCopy"}));
  // The folder step holds the full missing path, not one step for each missing level.
  EXPECT_EQ(dynamic_cast<siCreateDirStep*>(program->GetSteps()[0])->GetFolder(), folder);
}

TEST_F(StepsTest, ExistingFolderGetsNoFolderStep) {
  // The sandbox root exists, so only the copy step is added.
  Add(new siDataFileCopyStep("Files\\App\\example.jpg", wxFileName(wxString::FromUTF8(sandbox.root()), "a.jpg")));
  EXPECT_EQ(StepTypes(), (std::vector<std::string>{"DataFileCopy"}));
}

// Install creates every missing level; uninstall removes the folder and then each parent that has
// become empty.
TEST_F(StepsTest, CreatedFolderChainGoesWhenEmpty) {
  auto* step = Add(new siCreateDirStep(wxString::FromUTF8(sandbox.path("vendor/product/sub"))));
  EXPECT_TRUE(step->DoInstall());
  ASSERT_TRUE(Exists(sandbox.path("vendor/product/sub")));
  EXPECT_TRUE(step->Uninstall());
  EXPECT_FALSE(Exists(sandbox.path("vendor")));
  EXPECT_TRUE(Exists(sandbox.root()));  // holds the rest of the sandbox
}

// A file inside the folder keeps it in place, and uninstall still reports success.
TEST_F(StepsTest, FolderThatTheUserFilledStaysWithItsParents) {
  auto* step = Add(new siCreateDirStep(wxString::FromUTF8(sandbox.path("vendor/product"))));
  step->DoInstall();
  WriteFile(sandbox.path("vendor/product/.mine"), "user data");
  EXPECT_TRUE(step->Uninstall());
  EXPECT_EQ(ReadFile(sandbox.path("vendor/product/.mine")), "user data");
}

// The climb stops at the first parent that holds something else: product goes, while vendor stays
// for other.txt.
TEST_F(StepsTest, ParentWithOtherContentStops) {
  auto* step = Add(new siCreateDirStep(wxString::FromUTF8(sandbox.path("vendor/product"))));
  step->DoInstall();
  WriteFile(sandbox.path("vendor/other.txt"), "x");
  EXPECT_TRUE(step->Uninstall());
  EXPECT_FALSE(Exists(sandbox.path("vendor/product")));
  EXPECT_TRUE(Exists(sandbox.path("vendor/other.txt")));
}

TEST_F(StepsTest, FolderStepForAUsersFolderNeverEmptiesIt) {
  // A log that names the user's own folder: it is not empty, so nothing happens to it.
  WriteFile(sandbox.path("home/notes.txt"), "keep");
  auto* step = Add(new siCreateDirStep(wxString::FromUTF8(sandbox.path("home"))));
  EXPECT_TRUE(step->Uninstall());
  EXPECT_EQ(ReadFile(sandbox.path("home/notes.txt")), "keep");
}

// A folder that is already missing and an empty path both count as success.
TEST_F(StepsTest, FolderThatIsGoneAlreadyIsNoError) {
  auto* step = Add(new siCreateDirStep(wxString::FromUTF8(sandbox.path("never/made"))));
  EXPECT_TRUE(step->Uninstall());
  auto* empty = Add(new siCreateDirStep(wxString()));
  EXPECT_TRUE(empty->Uninstall());
}

// --- shortcuts ---

TEST_F(StepsTest, ShortcutIsADesktopEntryAndGoesAgain) {
  const std::string location = sandbox.path("menu/Quillmark");
  // The location folder is missing, so AddStep puts a folder step first; step 0 is installed
  // before the shortcut for the same reason.
  auto* step = Add(new siCreateShortcutStep(wxFileName(wxString::FromUTF8(setupPath)),
                                            wxString::FromUTF8(location), "Ampliora Zovadiz 7"));
  EXPECT_EQ(StepTypes(), (std::vector<std::string>{"CreateDirectory", "CreateShortcut"}));
  program->GetSteps()[0]->DoInstall();
  ASSERT_TRUE(step->DoInstall());
  // The file is the shortcut name plus the platform's shell-link extension, inside the location
  // folder.
  const std::string file = location + "/Ampliora Zovadiz 7." + plat::ShellLinkExtension();
  auto link = plat::LoadShellLink(file);
  ASSERT_TRUE(link.has_value());
  EXPECT_EQ(link->target, setupPath);
  EXPECT_EQ(link->workingDir, sandbox.root());

  EXPECT_TRUE(step->Uninstall());
  EXPECT_FALSE(Exists(file));
  // Deleted by the user already: still a success.
  EXPECT_TRUE(step->Uninstall());
}

// --- registry ---

class RegistryStepTest : public StepsTest {
 protected:
  // The current-user key that the checks below read the program store's values from.
  const std::string userKey = "Software\\Quillmark\\Ampliora Zovadiz 7";
};

// A value under a group: without KeepEmptyGroup the emptied group key is deleted on uninstall, and
// with it the key stays.
TEST_F(RegistryStepTest, ValueInTheProgramStoreAndItsGroup) {
  struct Case {
    bool keepEmptyGroup;
    bool groupRemains;
  };
  for (const Case& c : {Case{false, false}, Case{true, true}}) {
    auto* step = Add(new siRegistrySetValueStep("/Group/Name", "value", wxEmptyString, false));
    step->SetKeepEmptyGroup(c.keepEmptyGroup);
    ASSERT_TRUE(step->DoInstall());
    EXPECT_EQ(GetString(reg::Root::CurrentUser, userKey + "\\Group", "Name"), "value");
    EXPECT_TRUE(step->Uninstall());
    EXPECT_FALSE(GetString(reg::Root::CurrentUser, userKey + "\\Group", "Name").has_value());
    EXPECT_EQ(KeyExists(reg::Root::CurrentUser, userKey + "\\Group"), c.groupRemains)
        << c.keepEmptyGroup;
  }
}

TEST_F(RegistryStepTest, MachineWideValueGoesToTheMachineKeyAndLeavesIt) {
  // Machine-wide with no app name goes under the local-machine key in the 64-bit view, and
  // scIsInstalledForAllUsers is true only while that value exists.
  auto* step = Add(new siRegistrySetValueStep("/InstallationDir", "/opt/x", wxEmptyString, true));
  step->SetKeepEmptyGroup(true);
  ASSERT_TRUE(step->DoInstall());
  const std::string machineKey = "SOFTWARE\\Quillmark\\Ampliora Zovadiz 7";
  EXPECT_EQ(GetString(reg::Root::LocalMachine, machineKey, "InstallationDir", reg::View::Bits64), "/opt/x");
  EXPECT_TRUE(scIsInstalledForAllUsers("Quillmark", "Ampliora Zovadiz 7", ""));
  EXPECT_TRUE(step->Uninstall());
  EXPECT_FALSE(GetString(reg::Root::LocalMachine, machineKey, "InstallationDir").has_value());
  // KeepEmptyGroup keeps the product key itself after its value is gone.
  EXPECT_TRUE(KeyExists(reg::Root::LocalMachine, machineKey));
  EXPECT_FALSE(scIsInstalledForAllUsers("Quillmark", "Ampliora Zovadiz 7", ""));
}

TEST_F(RegistryStepTest, RecordedKeyTypeAndStoreNames) {
  struct Case {
    const char* app;
    bool machineWide;
    bool keepEmptyGroup;
    std::vector<std::pair<std::string, std::string>> keys;  // written record values
  };
  // A per-user value writes Key and Value; a machine-wide one adds KeyType=HKLM plus this
  // program's own app and vendor names even though no app was given; another app's value records
  // that app with this program's vendor.
  const std::vector<Case> cases = {
      {"", false, false, {{"Key", "/K"}, {"Value", "v"}}},
      {"", true, true, {{"KeyType", "HKLM"}, {"App", "Ampliora Zovadiz 7"}, {"Vendor", "Quillmark"},
                        {"KeepEmptyGroup", "1"}}},
      {"Other", false, false, {{"App", "Other"}, {"Vendor", "Quillmark"}}},
  };
  for (const Case& c : cases) {
    auto* step = Add(new siRegistrySetValueStep("/K", "v", c.app, c.machineWide));
    step->SetKeepEmptyGroup(c.keepEmptyGroup);
    step->RecordStep();
    for (const auto& [name, value] : c.keys) {
      wxString read;
      EXPECT_TRUE(step->ReadString(name, read)) << c.app << " " << name;
      EXPECT_EQ(read.utf8_string(), value) << c.app << " " << name;
    }
    wxString keyType;
    // KeyType is present exactly when the value is machine-wide.
    EXPECT_EQ(step->ReadString("KeyType", keyType), c.machineWide);
    // keep starts true, so ending false shows that ReadBool set it rather than leaving it
    // untouched.
    bool keep = true;
    step->ReadBool("KeepEmptyGroup", keep);
    EXPECT_EQ(keep, c.keepEmptyGroup);
  }
}

// Uninstalling a make-key step deletes its group along with everything under it, but a step for
// "/" leaves the store's other values in place.
TEST_F(RegistryStepTest, MakeKeyStepDeletesItsGroupButNeverTheRoot) {
  wxConfigBase* config = program->GetConfig();
  config->Write("/Made/Sub/Value", "x");
  config->Write("/Other", "y");
  auto* step = Add(new siRegistryMakeKeyStep("/Made"));
  EXPECT_TRUE(step->DoInstall());
  EXPECT_TRUE(step->Uninstall());
  EXPECT_FALSE(KeyExists(reg::Root::CurrentUser, userKey + "\\Made"));
  // A step for the root still reports success on uninstall.
  auto* root = Add(new siRegistryMakeKeyStep("/"));
  EXPECT_TRUE(root->Uninstall());
  EXPECT_EQ(GetString(reg::Root::CurrentUser, userKey, "Other"), "y");
}

// --- programs ---

TEST_F(StepsTest, RunProgramCases) {
  wxLogNull quiet;
  // A program that needs nothing of the sandbox, which may be gone before it runs.
  const std::string script = sandbox.path("tool.exe");
  // POSIX symlink to /bin/true, a program that exits at once with success.
  ASSERT_EQ(::symlink("/bin/true", script.c_str()), 0);
  WriteFile(sandbox.path("data.zzqqx"), "x");

  // A missing file and a file that is not a program both fail; only the runnable link succeeds.
  EXPECT_FALSE(siRunProgramStep(wxString::FromUTF8(sandbox.path("missing.exe"))).DoInstall());
  EXPECT_FALSE(siRunProgramStep(wxString::FromUTF8(sandbox.path("data.zzqqx"))).DoInstall());
  EXPECT_TRUE(siRunProgramStep(wxString::FromUTF8(script)).DoInstall());
  // Run-program steps are never recorded, and uninstalling one simply succeeds.
  EXPECT_FALSE(siRunProgramStep("x").IsRecorded());
  EXPECT_TRUE(siRunProgramStep("x").Uninstall());
}

TEST(DoRunProgramTest, StartsQuotedCommandsAndRefusesEmptyOnes) {
  plat::testing::Sandbox sandbox;
  wxLogNull quiet;
  const std::string marker = sandbox.path("ran with space");
  const std::string script = sandbox.path("my tool.exe");
  // The script writes its first argument into a file beside itself, so the marker shows that both
  // the quoted path with a space and the quoted argument arrived intact.
  WriteFile(script, "#!/bin/sh\nprintf '%s' \"$1\" > \"$(dirname \"$0\")/ran with space\"\n", true);
  EXPECT_TRUE(DoRunProgram("\"" + wxString::FromUTF8(script) + "\" \"an arg\"", true));
  EXPECT_EQ(ReadFile(marker), "an arg");
  // An empty command, an empty quoted path and a missing program all fail.
  EXPECT_FALSE(DoRunProgram("", true));
  EXPECT_FALSE(DoRunProgram("\"\"", true));
  EXPECT_FALSE(DoRunProgram("\"" + wxString::FromUTF8(sandbox.path("nothing.exe")) + "\"", true));
}

// --- descriptions ---

// Every character is 1 wide.
class FixedLabel : public siProgressLabel {
 public:
  explicit FixedLabel(int width) : width_(width) {}
  int GetClientWidth() const override { return width_; }
  // Width equals the character count, so a label 20 wide fits 20 characters.
  int GetTextWidth(const wxString& text) const override { return static_cast<int>(text.length()); }
  void SetText(const wxString& text) override { shown = text; }
  // The last text passed to SetText.
  wxString shown;

 private:
  int width_;
};

TEST(FitPathTest, FoldersGiveWayToDots) {
  const wxString path = "C:\\Program Files\\Ampliora Zovadiz 7\\example.jpg";
  struct Case {
    int width;
    const char* expected;
  };
  // The path is 47 characters: at 200 it fits whole; at 40 the first folder becomes ... for 37
  // characters; at 20 both folders go for 18; at 3 nothing fits, and the shortest form, drive and
  // file kept, is returned anyway.
  for (const Case& c : {Case{200, "C:\\Program Files\\Ampliora Zovadiz 7\\example.jpg"},
                        Case{40, "C:\\...\\Ampliora Zovadiz 7\\example.jpg"},
                        Case{20, "C:\\...\\example.jpg"}, Case{3, "C:\\...\\example.jpg"}}) {
    FixedLabel label(c.width);
    EXPECT_EQ(siFitPathToLabel("", path, &label), c.expected) << c.width;
  }
  // At width 5 the 11-character file name is already too long, and with no folder to drop it is
  // put into the format whole.
  FixedLabel narrow(5);
  EXPECT_EQ(siFitPathToLabel("Installing file '%s'", "example.jpg", &narrow),
            "Installing file 'example.jpg'");
  // With no label the path goes into the format unchanged.
  EXPECT_EQ(siFitPathToLabel("File '%s'", "/opt/a/b/c.txt", nullptr), "File '/opt/a/b/c.txt'");
  FixedLabel unixLabel(12);
  // The root slash stays: /.../c.txt is 10 characters and fits 12, while keeping product would
  // need 18.
  EXPECT_EQ(siFitPathToLabel("", "/opt/vendor/product/c.txt", &unixLabel), "/.../c.txt");
}

}  // namespace
}  // namespace engine::testing
