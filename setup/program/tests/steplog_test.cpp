// The uninstall log: records written by the steps, their recreation by type name, and logs that
// are missing, damaged or name unknown types.
#include <wx/fileconf.h>

#include "enginefixture.h"
#include "setup/program/copystepbase.h"
#include "setup/program/steps.h"

namespace engine::testing {
namespace {

class StepLogTest : public EngineTest {
 protected:
  // Points the log at the given file, then closes it and reads the file back, so the text the
  // tests compare is whatever the log wrote there on closing; the program must have run or
  // recorded its steps before this is called.
  std::string LogText(InstallerProgramBase& program, const std::string& destination) {
    program.GetStepLog().SetDestination(wxString::FromUTF8(destination));
    program.CloseLog();
    return ReadFile(destination);
  }
};

// A full install into a folder that already exists is expected to leave exactly one record: the
// value that stores the installation folder, numbered 1 and kept with KeepEmptyGroup=1.
TEST_F(StepLogTest, OnlyTheInstallationDirValueGivesOneStepGroup) {
  const auto blob = MakePayload({{"Files\\Internal\\Eula.txt", {'x'}}});
  BareProgram program({blob.data(), blob.size()});
  ASSERT_TRUE(program.Init({}));
  // An existing folder: no folder step.
  program.SetInstallationFolder(wxString::FromUTF8(sandbox.root()));
  // PrepareInstall comes before RunAll; the expected text below therefore holds the sandbox root
  // as the recorded Value.
  program.PrepareInstall();
  RunAll(program);
  const std::string text = LogText(program, sandbox.path("out.log"));
  // The expected layout is a Globals group holding StepCount, then one group per record under
  // Uninstall/Steps named by its number, each starting with StepType.
  EXPECT_EQ(text,
            "[Globals]\nStepCount=1\n[Uninstall]\n[Uninstall/Steps]\n[Uninstall/Steps/1]\n"
            "StepType=SetPrefsValue\nKey=/InstallationDir\nValue=" + sandbox.root() +
                "\nKeepEmptyGroup=1\n");
}

// A step that is not recorded gets number 0 and leaves no gap, so the third step added becomes
// record 2 and not 3.
TEST_F(StepLogTest, UnrecordedStepsTakeNoNumber) {
  auto program = MakeProgram({{"Files\\Internal\\Eula.txt", {'x'}}});
  program->AddStep(new siRegistryMakeKeyStep("/A"));
  program->AddStep(new siRunProgramStep("/nonexistent"));
  program->AddStep(new siRegistryMakeKeyStep("/B"));
  EXPECT_EQ(program->GetSteps()[0]->GetNumber(), 1);
  EXPECT_EQ(program->GetSteps()[1]->GetNumber(), 0);
  EXPECT_EQ(program->GetSteps()[2]->GetNumber(), 2);
  program->PrepareInstall();
  RunAll(*program);
  const std::string text = LogText(*program, sandbox.path("out.log"));
  // The run-program step writes nothing to the log, not even its type name.
  EXPECT_EQ(text.find("RunProgram"), std::string::npos) << text;
  // The second recorded step lands in group 2 with its path stored as strPath.
  EXPECT_NE(text.find("[Uninstall/Steps/2]\nStepType=RegistryMakeKey\nstrPath=/B\n"),
            std::string::npos)
      << text;
}

// Records written through RecordStep are read back by a separate siStepLog, and each one is turned
// back into a step from the program's prototypes by its StepType.
TEST_F(StepLogTest, EveryRecordIsRecreatedByItsTypeName) {
  const std::string log = sandbox.path("types.log");
  {
    auto program = MakeProgram({{"Files\\Internal\\Eula.txt", {'x'}}});
    program->AddStep(new siCreateDirStep("/nowhere/a"));
    program->AddStep(new siCreateShortcutStep(wxFileName("/p/prog.exe"), "/nowhere/b", "Link"));
    program->AddStep(new siDataFileCopyStep("Files\\App\\x.txt", wxFileName("/nowhere/c/x.txt")));
    program->AddStep(new siLocalFileCopyStep(wxFileName("/s"), wxFileName("/nowhere/d/y")));
    program->AddStep(new siRegistryMakeKeyStep("/Key"));
    auto* value = new siRegistrySetValueStep("/Group/Name", "v", "OtherApp", true);
    value->SetUpdateFlag(true);
    program->AddStep(value);
    program->GetStepLog().SetDestination(wxString::FromUTF8(log));
    // Six steps were added, but the shortcut location and the targets of both copy steps lie in
    // missing folders, so AddStep put a CreateDirectory before each: 6 + 3 = 9 records, numbered 1
    // to 9, and no step is installed.
    for (int i = 0; i < program->GetStepCount(); ++i) program->GetSteps()[i]->RecordStep();
  }
  siStepLog reader;
  ASSERT_TRUE(reader.Open(wxString::FromUTF8(log)));
  // The shortcut registered its location folder first: nine records in all.
  ASSERT_EQ(reader.GetStepCount(), 9);
  auto program = MakeProgram({{"Files\\Internal\\Eula.txt", {'x'}}});
  std::vector<std::string> types;
  // Record numbers start at 1 and end at GetStepCount.
  for (int k = 1; k <= reader.GetStepCount(); ++k) {
    siStep* prototype = reader.CreateStep(k, program->GetPrototypes());
    ASSERT_NE(prototype, nullptr) << k;
    types.push_back(prototype->GetTypeName().utf8_string());
  }
  // The type names differ from the class names: siCreateDirStep records as CreateDirectory and
  // siRegistrySetValueStep as SetPrefsValue.
  EXPECT_EQ(types, (std::vector<std::string>{"CreateDirectory", "CreateDirectory", "CreateShortcut",
                                             "CreateDirectory", "DataFileCopy", "CreateDirectory",
                                             "LocalFileCopy", "RegistryMakeKey", "SetPrefsValue"}));
  // Numbers outside 1..count, here 0 and 9 + 1, give nullptr instead of a step.
  EXPECT_EQ(reader.CreateStep(0, program->GetPrototypes()), nullptr);
  EXPECT_EQ(reader.CreateStep(10, program->GetPrototypes()), nullptr);
}

TEST_F(StepLogTest, LoadedStepsGetBackTheirFields) {
  const std::string log = sandbox.path("fields.log");
  // In this source, Value=C:\\\\x becomes C:\\x in the file, which is read back as C:\x;
  // KeyType=anything is not HKLM yet still reads back as machine-wide in the checks below.
  WriteFile(log,
            "[Globals]\nStepCount=4\n"
            "[Uninstall/Steps/1]\nStepType=SetPrefsValue\nKeyType=anything\nKey=/G/K\nValue=C:\\\\x\n"
            "App=OtherApp\nVendor=OtherVendor\nKeepEmptyGroup=1\nUpdateFlag=1\n"
            "[Uninstall/Steps/2]\nStepType=CreateShortcut\nstrShortcutPath=/d\nstrProgramPath=/p/a.exe\n"
            "strShortcutName=Name\n"
            "[Uninstall/Steps/3]\nStepType=DataFileCopy\nstrTarget=/t/file.txt\n"
            "[Uninstall/Steps/4]\nStepType=SetPrefsValue\nKey=/Plain\n");
  auto program = MakeProgram({{"Files\\Internal\\Eula.txt", {'x'}}});
  siSetEngineOperation(rmUpdateRemoval);
  // The log of an installation recorded in the store, found through the running copy's folder.
  program->SetExecutablePath(wxString::FromUTF8(sandbox.path("UninstallUpdate.exe")));
  program->SetInstallationFolder(wxString::FromUTF8(sandbox.root()));
  // The sandbox is both the executable's folder and the installation folder, so Uninstall.log
  // there is where the loading path looks.
  WriteFile(sandbox.path("Uninstall.log"), ReadFile(log));
  ASSERT_TRUE(program->DoPrepareUpdateOrUninstall(true));
  ASSERT_EQ(program->GetStepCount(), 4);

  auto* value = dynamic_cast<siRegistrySetValueStep*>(program->GetSteps()[0]);
  ASSERT_NE(value, nullptr);
  EXPECT_TRUE(value->IsMachineWide());
  EXPECT_TRUE(value->GetKeepEmptyGroup());
  EXPECT_TRUE(value->GetUpdateFlag());
  EXPECT_EQ(value->GetKey(), "/G/K");
  EXPECT_EQ(value->GetValue(), "C:\\x");
  EXPECT_EQ(value->GetAppName(), "OtherApp");
  EXPECT_EQ(value->GetVendorName(), "OtherVendor");

  auto* shortcut = dynamic_cast<siCreateShortcutStep*>(program->GetSteps()[1]);
  ASSERT_NE(shortcut, nullptr);
  EXPECT_EQ(shortcut->GetLocation(), "/d");
  EXPECT_EQ(shortcut->GetProgram().GetFullPath(), "/p/a.exe");
  EXPECT_EQ(shortcut->GetName(), "Name");

  auto* copy = dynamic_cast<siDataFileCopyStep*>(program->GetSteps()[2]);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->GetTarget().GetFullPath(), "/t/file.txt");
  // A DataFileCopy record holds only its target, so the source comes back empty.
  EXPECT_TRUE(copy->GetSource().GetFullPath().empty());

  // The fourth record holds only Key, so every optional field takes its default: both flags false
  // and no app name.
  auto* plain = dynamic_cast<siRegistrySetValueStep*>(program->GetSteps()[3]);
  ASSERT_NE(plain, nullptr);
  EXPECT_FALSE(plain->IsMachineWide());
  EXPECT_FALSE(plain->GetKeepEmptyGroup());
  EXPECT_FALSE(plain->GetUpdateFlag());
  EXPECT_TRUE(plain->GetAppName().empty());
}

// One damaged log: a name that becomes the test's suffix, the file text, and how many steps the
// program should end up with.
struct DamagedLogCase {
  const char* name;
  const char* text;
  int expectedSteps;
};

class DamagedLogTest : public StepLogTest, public ::testing::WithParamInterface<DamagedLogCase> {};

// Each text is written as Uninstall.log and loaded; loading must still succeed, and only the step
// count varies.
TEST_P(DamagedLogTest, RecreatesOnlyWhatItCanRead) {
  WriteFile(sandbox.path("Uninstall.log"), GetParam().text);
  auto program = MakeProgram({{"Files\\Internal\\Eula.txt", {'x'}}});
  siSetEngineOperation(rmUpdateRemoval);
  program->SetExecutablePath(wxString::FromUTF8(sandbox.path("UninstallUpdate.exe")));
  program->SetInstallationFolder(wxString::FromUTF8(sandbox.root()));
  // Keeps wx log messages from parse problems out of the test output while in scope.
  wxLogNull quiet;
  ASSERT_TRUE(program->DoPrepareUpdateOrUninstall(true));
  EXPECT_EQ(program->GetStepCount(), GetParam().expectedSteps);
}

// Going by the expected counts: without a Globals StepCount nothing loads; a count above the
// records present loads just those; records numbered above the count, out of int range or negative
// are skipped; type names match case by case; an unknown type is skipped while its neighbours
// still load; a broken group header leaves nothing.
INSTANTIATE_TEST_SUITE_P(
    Logs, DamagedLogTest,
    ::testing::Values(
        DamagedLogCase{"NoCount", "[Uninstall/Steps/1]\nStepType=CreateDirectory\nstrPath=/x\n", 0},
        DamagedLogCase{"Empty", "", 0},
        DamagedLogCase{"Binary", "\x01\xff\xfe\x00garbage\x80\x81", 0},
        DamagedLogCase{"NegativeCount", "[Globals]\nStepCount=-5\n", 0},
        DamagedLogCase{"HugeCountFewGroups",
                       "[Globals]\nStepCount=2000000000\n[Uninstall/Steps/1]\nStepType=CreateDirectory\n"
                       "strPath=/x\n",
                       1},
        // Only the records present are visited, never every number up to the highest.
        DamagedLogCase{"HugeRecordNumber",
                       "[Globals]\nStepCount=2147483647\n[Uninstall/Steps/1]\nStepType=CreateDirectory\n"
                       "strPath=/x\n[Uninstall/Steps/2147483647]\nStepType=RegistryMakeKey\n",
                       2},
        DamagedLogCase{"RecordNumbersBeyondTheCountAndOutOfRange",
                       "[Globals]\nStepCount=3\n[Uninstall/Steps/3]\nStepType=CreateDirectory\n"
                       "[Uninstall/Steps/9]\nStepType=CreateDirectory\n"
                       "[Uninstall/Steps/99999999999]\nStepType=CreateDirectory\n"
                       "[Uninstall/Steps/-1]\nStepType=CreateDirectory\n",
                       1},
        DamagedLogCase{"CaseDiffers",
                       "[Globals]\nStepCount=1\n[Uninstall/Steps/1]\nStepType=datafilecopy\n", 0},
        DamagedLogCase{"UnknownTypeInTheMiddle",
                       "[Globals]\nStepCount=3\n[Uninstall/Steps/1]\nStepType=CreateDirectory\n"
                       "[Uninstall/Steps/2]\nStepType=Teleport\n[Uninstall/Steps/3]\nStepType=RegistryMakeKey\n",
                       2},
        DamagedLogCase{"BrokenLines", "[Globals\nStepCount=1\n[Uninstall/Steps/1]\nStepType=CreateDirectory\n",
                       0}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace engine::testing
