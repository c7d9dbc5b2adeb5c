// The common rows and the product's rows, called as the bridge calls them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>

#include "methodtable.h"
#include "stub/core/registry.h"
#include "stub/core/systemfacts.h"
#include "stub/htmlui/htmlexternal.h"

namespace stubframework::testing {
namespace {

using namespace htmlui;
namespace fs = std::filesystem;

// The base key as ReadRegValue takes it. The channel, status, install_language and resume-record
// checks below all read under it.
constexpr const char* kBase = "HKEY_CURRENT_USER\\SOFTWARE\\Tessaly\\stubframework\\Figmora\\20";
constexpr int kGet = DISPATCH_PROPERTYGET;

Variant S(const char* text) { return Variant::String(text); }
Variant I(std::int32_t n) { return Variant::Int(n); }

// A missing file reads as empty text, so Boxes() is "" when no box was logged.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Sets an environment variable for the object's lifetime and, on destruction, puts back the
// earlier value or removes the variable if it was unset. name_ is only a pointer, so the name must
// outlive the object, as the string literals used here do.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() { old_ ? setenv(name_, old_->c_str(), 1) : unsetenv(name_); }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

class Methods : public ::testing::Test {
 protected:
  // emplace destroys any earlier table before building the new one from the command line, so every
  // call starts from fresh state; a reference from an earlier call is no longer valid.
  MethodTable& Table(const std::string& commandLine = "webstub.exe run=1") {
    table_.emplace(commandLine);
    table_->NewRecords();  // what the start wrote
    return *table_;
  }
  // Message boxes answered from a file, one answer a line; each question is logged.
  void AnswerBoxes(const std::string& answers) {
    // Re-emplacing the optionals first restores the variable through the old ScopedEnv and then
    // captures that restored value, so the value from before the test comes back at the end.
    std::ofstream(sandbox_.path("answers")) << answers;
    answers_.emplace("PLAT_MSGBOX_ANSWERS_FILE", sandbox_.path("answers"));
    boxLog_.emplace("PLAT_MSGBOX_LOG", sandbox_.path("boxes"));
  }
  std::string Boxes() { return ReadFile(sandbox_.path("boxes")); }

  // Members are built in this order, so sandbox_ exists before restarts_ asks it for a path. On
  // teardown the table goes first, then the variables are restored, then the sandbox.
  plat::testing::Sandbox sandbox_;
  // Restart requests are written to this file; the tests read its existence as a restart having
  // been asked for.
  ScopedEnv restarts_{"STUB_RECORD_RESTART", sandbox_.path("restarts")};
  std::optional<ScopedEnv> answers_;
  std::optional<ScopedEnv> boxLog_;
  std::optional<MethodTable> table_;
};

// Every row with the kind it accepts, well-formed arguments and its record before the check.
struct Row {
  const char* name;
  int kind;
  std::vector<Variant> args;
  const char* onEntry;  // "" when none
};

// Kinds are dispatch flags: 1 is a method call, 2 a property read, 3 both together, and 4 and 8
// are property writes. Only setProperty and getSourceID log before their kind check.
std::vector<Row> KindCheckedRows() {
  return {
      {"closeWindow", 1, {}, ""},
      {"minimizeWindow", 1, {}, ""},
      {"dragWindow", 1, {}, ""},
      {"hideWindow", 1, {}, ""},
      {"showWindow", 1, {}, ""},
      {"terminateWindow", 1, {}, ""},
      {"setWindowSize", 1, {I(588), I(702)}, ""},
      {"messageBox", 1, {S("t"), S("c")}, ""},
      {"messageBoxExit", 1, {S("t"), S("c")}, ""},
      {"messageBoxError", 1, {S("t"), S("c")}, ""},
      {"restartSystem", 1, {S("t"), S("c")}, ""},
      {"restartSystemNoMsg", 1, {}, ""},
      {"getProperty", 3, {S("p")}, ""},
      {"setProperty", 1, {S("p"), S("v")}, "EMSetProperty\n"},
      {"getResourceLocation", 1, {}, ""},
      {"setInstallStatus", 1, {I(2)}, ""},
      {"setChannel", 1, {S("beta")}, ""},
      {"setLang", 1, {I(12)}, ""},
      {"getOSLang", 1, {}, ""},
      {"getLanguageByID", 3, {I(1033)}, ""},
      {"getParsedInstallLanguage", 3, {S("en")}, ""},
      {"getOSVersion", 1, {}, ""},
      {"getResumeMode", 1, {}, ""},
      {"isSkipSelfUpdate", 1, {}, ""},
      {"isSilentLaunchStub", 1, {}, ""},
      {"getSourceID", 3, {S("x")}, "EMGetSourceID\n"},
      {"isNET46Installed", 3, {S("x")}, ""},
  };
}

TEST_F(Methods, AnyOtherCallKindIsRefusedBeforeAnythingHappens) {
  MethodTable& t = Table();
  for (const Row& row : KindCheckedRows()) {
    // Every kind but the row's own is refused, combined ones too: getProperty, registered as 3,
    // refuses a plain 1 or 2.
    for (int kind : {1, 2, 3, 4, 8}) {
      if (kind == row.kind) continue;
      SCOPED_TRACE(std::string(row.name) + " as kind " + std::to_string(kind));
      const CallOutcome outcome = t.Call(row.name, kind, row.args);
      EXPECT_EQ(outcome.hr, DISP_E_MEMBERNOTFOUND);
      EXPECT_EQ(outcome.result.type, VT_EMPTY);
      // A refusal leaves no record beyond the row's entry record.
      EXPECT_EQ(Messages(t.NewRecords()), row.onEntry);
    }
  }
  // None of the refused calls may have had an effect: no property, no registry values, the
  // language still at its default and no restart file.
  EXPECT_EQ(t.product().properties().Snapshot().count("p"), 0u);
  EXPECT_EQ(utils::ReadRegValue(kBase, "channel"), std::nullopt);
  EXPECT_EQ(utils::ReadRegValue(kBase, "status"), std::nullopt);
  EXPECT_EQ(t.product().properties().Get("lang"), "en");
  EXPECT_FALSE(fs::exists(sandbox_.path("restarts")));
}

TEST_F(Methods, ArgumentsAreCheckedExactly) {
  // Counts and types are both exact. A Null counts as an argument, so getOSVersion refuses it by
  // count, while a Null in place of a string, a Real 2.0 or a Bool in place of an integer is a
  // type mismatch.
  const struct {
    const char* name;
    int kind;
    std::vector<Variant> args;
    HResult hr;
  } cases[] = {
      {"setProperty", 1, {S("p"), I(1)}, DISP_E_TYPEMISMATCH},
      {"setProperty", 1, {S("p")}, DISP_E_BADPARAMCOUNT},
      {"setProperty", 1, {S("p"), S("v"), S("w")}, DISP_E_BADPARAMCOUNT},
      {"getProperty", 3, {I(1)}, DISP_E_TYPEMISMATCH},
      {"getProperty", 3, {}, DISP_E_BADPARAMCOUNT},
      {"setInstallStatus", 1, {S("2")}, DISP_E_TYPEMISMATCH},
      {"setInstallStatus", 1, {Variant::Real(2.0)}, DISP_E_TYPEMISMATCH},
      {"setLang", 1, {Variant::Bool(true)}, DISP_E_TYPEMISMATCH},
      {"setWindowSize", 1, {I(588)}, DISP_E_BADPARAMCOUNT},
      {"setWindowSize", 1, {I(588), S("702")}, DISP_E_TYPEMISMATCH},
      {"messageBox", 1, {S("t")}, DISP_E_BADPARAMCOUNT},
      {"closeWindow", 1, {S("now")}, DISP_E_BADPARAMCOUNT},
      {"getOSVersion", 1, {Variant::Null()}, DISP_E_BADPARAMCOUNT},
      {"getParsedInstallLanguage", 3, {Variant::Null()}, DISP_E_TYPEMISMATCH},
      {"isNET46Installed", 3, {}, DISP_E_BADPARAMCOUNT},
      {"getSourceID", 3, {I(0)}, DISP_E_TYPEMISMATCH},
  };
  MethodTable& t = Table();
  for (const auto& c : cases) {
    EXPECT_EQ(t.Call(c.name, c.kind, c.args).hr, c.hr) << c.name;
  }
  EXPECT_EQ(t.product().properties().Snapshot().count("p"), 0u);
  // 4 is the status a fresh table starts with, so the refused setInstallStatus calls changed
  // nothing.
  EXPECT_EQ(t.product().status(), 4);
  EXPECT_EQ(t.product().properties().Get("lang"), "en");
}

TEST_F(Methods, SetPropertyWithANumberNamesThePositionAndTheTypes) {
  MethodTable& t = Table();
  EXPECT_EQ(t.Call("setProperty", 1, {S("p"), I(1)}).hr, DISP_E_TYPEMISMATCH);
  const std::string records = Messages(t.NewRecords());
  EXPECT_EQ(records.rfind("EMSetProperty\n", 0), 0u) << records;
  // The mismatch record must hold the position 0 and the type numbers 3 and 8, VT_I4 and VT_BSTR.
  // The number sits in args[0] because args is last first. Only the digits are looked for, not the
  // wording.
  EXPECT_NE(records.find('0'), std::string::npos) << records;
  EXPECT_NE(records.find('3'), std::string::npos) << records;
  EXPECT_NE(records.find('8'), std::string::npos) << records;
}

TEST_F(Methods, ResultsAndRecords) {
  // "EN" gives 0 while "en" gives 1, so codes are matched case-sensitively. 0x10409 gives 1, like
  // 1033, because only its low 16 bits, 0x0409, count. The resume parameter is matched whatever
  // the case of its name and value.
  const struct {
    const char* commandLine;
    const char* name;
    int kind;
    std::vector<Variant> args;
    Variant result;
    const char* records;
  } cases[] = {
      {"webstub.exe run=1", "getParsedInstallLanguage", 3, {S("EN")}, I(0), ""},
      {"webstub.exe run=1", "getParsedInstallLanguage", 3, {S("en")}, I(1), ""},
      {"webstub.exe run=1", "getParsedInstallLanguage", 3, {S("tw")}, I(13), ""},
      {"webstub.exe run=1", "getLanguageByID", 3, {I(1050)}, I(29), ""},    // hr
      {"webstub.exe run=1", "getLanguageByID", 3, {I(0x7C04)}, I(12), ""},  // zh
      {"webstub.exe run=1", "getLanguageByID", 3, {I(0x10409)}, I(1), ""},  // 16 bits count
      {"webstub.exe run=1", "getResumeMode", 1, {}, I(0), ""},
      {"webstub.exe run=1 resume=downloading", "getResumeMode", 1, {}, I(1), ""},
      {"webstub.exe RESUME=INSTALLING run=1", "getResumeMode", 1, {}, I(2), ""},
      {"webstub.exe run=1", "isSkipSelfUpdate", 1, {}, Variant::Bool(false),
       "EMIsSkipUpdate Result: update\n"},
      {"webstub.exe run=1 update=0", "isSkipSelfUpdate", 1, {}, Variant::Bool(true),
       "EMIsSkipUpdate Result: skipUpdate\n"},
      {"webstub.exe run=1", "isSilentLaunchStub", 1, {}, Variant::Bool(false),
       "EMIsSilentLaunchStub Result: launch normal\n"},
      {"webstub.exe run=1 /qn", "isSilentLaunchStub", 1, {}, Variant::Bool(true),
       "EMIsSilentLaunchStub Result: launch silently\n"},
      {"webstub.exe run=1", "getOSVersion", 1, {}, S(utils::OsVersionText().c_str()), ""},
      {"webstub.exe run=1", "getProperty", 3, {S("lang")}, S("en"), ""},
      {"webstub.exe run=1", "getSourceID", 3, {S("campaign")}, S(""),
       "EMGetSourceID\nEMGetSourceID args campaign, Result \n"},
      {"webstub.exe run=1", "isNET46Installed", 3, {S("")}, Variant::Bool(false),
       "Local isNET46Installed Result: invalidated\n"},
      {"webstub.exe run=1", "isIE8", 2, {S("ignored")}, Variant::Bool(false),
       "Local isIE8 Result: invalidated\n"},
      {"webstub.exe run=1", "isRequireReboot", 8, {}, Variant::Bool(false),
       "Local isRequireReboot Result: invalidated\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.commandLine) + ": " + c.name);
    // Each case builds a fresh table from its own command line.
    MethodTable& t = Table(c.commandLine);
    const CallOutcome outcome = t.Call(c.name, c.kind, c.args);
    EXPECT_EQ(outcome.hr, S_OK);
    EXPECT_EQ(outcome.result.type, c.result.type);
    // All the result fields are compared, so a result of the wrong type fails even if one field
    // happens to agree.
    EXPECT_EQ(outcome.result.i4, c.result.i4);
    EXPECT_EQ(outcome.result.boolean, c.result.boolean);
    EXPECT_EQ(outcome.result.str, c.result.str);
    EXPECT_EQ(Messages(t.NewRecords()), c.records);
  }
}

TEST_F(Methods, ACallWithoutResultStillDoesItsWork) {
  MethodTable& t = Table();
  const auto& getProperty = t.table().methods().at("getProperty").function;
  // Called straight from the table with a null result pointer. FromScriptOrder puts the argument
  // in the table's last-first order, and getProperty must still create the property.
  EXPECT_EQ(getProperty(t.table(), 3, FromScriptOrder({S("asked")}), nullptr), S_OK);
  EXPECT_EQ(t.product().properties().Snapshot().count("asked"), 1u);
}

TEST_F(Methods, GetPropertyOfANewNameCreatesItEmpty) {
  MethodTable& t = Table();
  const CallOutcome outcome = t.Call("getProperty", 3, {S("neverSet")});
  EXPECT_EQ(outcome.result.type, VT_BSTR);
  EXPECT_EQ(outcome.result.str, "");
  // Reading a name creates it with an empty value.
  EXPECT_EQ(t.product().properties().Snapshot().count("neverSet"), 1u);
}

TEST_F(Methods, SetPropertyAndTheResourceLocation) {
  MethodTable& t = Table();
  EXPECT_EQ(t.Call("setProperty", 1, {S("resourceLocation"), S("/tmp/pages/")}).hr, S_OK);
  // The record gives the value first, then the name.
  EXPECT_EQ(Messages(t.NewRecords()), "EMSetProperty\nEMSetProperty /tmp/pages/, resourceLocation\n");
  EXPECT_EQ(t.Call("getResourceLocation", 1, {}).result.str, "/tmp/pages/");
}

TEST_F(Methods, InstallStatusTakesZeroToSix) {
  const struct {
    std::int32_t status;
    HResult hr;
    std::int32_t kept;
    std::optional<std::string> stored;
  } cases[] = {
      {7, STG_E_INVALIDPARAMETER, 4, std::nullopt},
      {-1, STG_E_INVALIDPARAMETER, 4, std::nullopt},
      {0, S_OK, 0, "0"},
      {6, S_OK, 6, "6"},
      {2, S_OK, 2, "2"},
  };
  MethodTable& t = Table();
  for (const auto& c : cases) {
    EXPECT_EQ(t.Call("setInstallStatus", 1, {I(c.status)}).hr, c.hr) << c.status;
    EXPECT_EQ(t.product().status(), c.kept) << c.status;
    EXPECT_EQ(utils::ReadRegValue(kBase, "status"), c.stored) << c.status;
    EXPECT_EQ(Messages(t.NewRecords()), "EMSetInstallStatus: " + std::to_string(c.status) + "\n");
  }
}

TEST_F(Methods, LanguageRowsOutsideTheTableAreRefused) {
  const struct {
    std::int32_t row;
    HResult hr;
    const char* lang;
    const char* stored;
  } cases[] = {
      {12, S_OK, "zh", "Simplified Chinese"},
      {108, STG_E_INVALIDPARAMETER, "zh", "Simplified Chinese"},
      {-1, STG_E_INVALIDPARAMETER, "zh", "Simplified Chinese"},
      {107, S_OK, "zu", "Zulu"},
  };
  MethodTable& t = Table();
  for (const auto& c : cases) {
    EXPECT_EQ(t.Call("setLang", 1, {I(c.row)}).hr, c.hr) << c.row;
    EXPECT_EQ(t.product().properties().Get("lang"), c.lang) << c.row;
    EXPECT_EQ(utils::ReadRegValue(kBase, "install_language"), c.stored) << c.row;
  }
  // getOSLang answers with the product's UI language row.
  EXPECT_EQ(t.Call("getOSLang", 1, {}).result.i4, t.product().uiLanguageRow());
}

TEST_F(Methods, SetChannelWritesTheBaseKey) {
  MethodTable& t = Table();
  EXPECT_EQ(t.Call("setChannel", 1, {S("release")}).hr, S_OK);
  EXPECT_EQ(Messages(t.NewRecords()), "EMSetChannel: release\n");
  EXPECT_EQ(t.product().channel(), "release");
  EXPECT_EQ(utils::ReadRegValue(kBase, "channel"), "release");
}

TEST_F(Methods, MessageBoxesAskAndRestartOnlyWhenConfirmed) {
  const struct {
    const char* name;
    const char* answer;
    const char* records;
    const char* box;  // the question as the box log shows it
    bool restarted;
  } cases[] = {
      {"messageBox", "ok", "ZSMessageBox: Saved. Figmora\n", "Figmora | Saved. | ok", false},
      {"messageBoxExit", "no", "EMMessageBoxExit: Saved. Figmora\n", "Figmora | Saved. | no", false},
      {"messageBoxExit", "yes", "EMMessageBoxExit: Saved. Figmora\nZSClose\n",
       "Figmora | Saved. | yes", false},
      {"messageBoxError", "ok", "EMMessageBoxError: Saved. Figmora\nZSClose\n",
       "Figmora | Saved. | ok", false},
      {"restartSystem", "cancel", "EMRestartSystem: Saved. Figmora\n", "Figmora | Saved. | cancel",
       false},
      {"restartSystem", "ok", "EMRestartSystem: Saved. Figmora\n", "Figmora | Saved. | ok", true},
  };
  // messageBoxExit closes only on yes, messageBoxError closes after ok, and restartSystem asks for
  // a restart only on ok. The box log shows the second argument, then the first, then the answer.
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " answered " + c.answer);
    // Removed before each case, so their existence and contents reflect this case alone.
    fs::remove(sandbox_.path("restarts"));
    fs::remove(sandbox_.path("boxes"));
    AnswerBoxes(std::string(c.answer) + "\n");
    MethodTable& t = Table();
    EXPECT_EQ(t.Call(c.name, 1, {S("Saved."), S("Figmora")}).hr, S_OK);
    EXPECT_EQ(Messages(t.NewRecords()), c.records);
    EXPECT_NE(Boxes().find(c.box), std::string::npos) << Boxes();
    EXPECT_EQ(fs::exists(sandbox_.path("restarts")), c.restarted);
  }
}

TEST_F(Methods, RestartWithoutQuestion) {
  MethodTable& t = Table();
  EXPECT_EQ(t.Call("restartSystemNoMsg", 1, {}).hr, S_OK);
  EXPECT_EQ(Messages(t.NewRecords()), "EMRestartSystemNoMsg: Restart from Restart.html\n");
  // No box is asked; the restart file must mention a reboot.
  EXPECT_NE(ReadFile(sandbox_.path("restarts")).find("reboot"), std::string::npos);
}

TEST_F(Methods, WindowRowsWithoutAWindowOnlyLog) {
  const struct {
    const char* name;
    std::vector<Variant> args;
    const char* records;
  } cases[] = {
      {"closeWindow", {}, "ZSClose\n"},
      {"minimizeWindow", {}, "EMMinimizeWindow\n"},
      {"dragWindow", {}, "ZSDragWindow\n"},
      {"hideWindow", {}, "EMHideWindow\n"},
      {"showWindow", {}, "EMShowWindow\n"},
      {"setWindowSize", {I(588), I(702)}, "ZSWindowSize: 588\n"},
  };
  // No window is attached to this table, so each row can only log; setWindowSize logs only the
  // first size.
  MethodTable& t = Table();
  for (const auto& c : cases) {
    EXPECT_EQ(t.Call(c.name, 1, c.args).hr, S_OK) << c.name;
    EXPECT_EQ(Messages(t.NewRecords()), c.records) << c.name;
  }
}

TEST_F(Methods, TerminateWindowEndsTheProcessAtOnceWithZero) {
  // The threadsafe style runs the death test in a new process that repeats the test up to the
  // call, so exit code 0 must come from terminateWindow itself.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  MethodTable& t = Table();
  EXPECT_EXIT(t.Call("terminateWindow", 1, {}), ::testing::ExitedWithCode(0), "");
}

TEST_F(Methods, RebootPendingIsReadAndRemoved) {
  constexpr const char* kSetupKey = "HKEY_CURRENT_USER\\SOFTWARE\\Tessaly\\Figmora\\20.0\\Setup";
  // Written in the 64-bit view. The two rounds show that removeRebootKey deletes what
  // isRequireReboot found and reports false once it is gone.
  ASSERT_TRUE(utils::WriteRegValue(kSetupKey, "RebootPending", "1", true));
  MethodTable& t = Table();
  const struct {
    const char* name;
    bool result;
    const char* records;
  } steps[] = {
      {"isRequireReboot", true, "Local isRequireReboot Result: validated\n"},
      {"removeRebootKey", true, "Local removeRebootKey Result: validated\n"},
      {"isRequireReboot", false, "Local isRequireReboot Result: invalidated\n"},
      {"removeRebootKey", false, "Local removeRebootKey Result: invalidated\n"},
  };
  for (const auto& s : steps) {
    const CallOutcome outcome = t.Call(s.name, 1, {});
    EXPECT_EQ(outcome.hr, S_OK);
    EXPECT_EQ(outcome.result.type, VT_BOOL);
    EXPECT_EQ(outcome.result.boolean, s.result) << s.name;
    EXPECT_EQ(Messages(t.NewRecords()), s.records);
  }
}

TEST_F(Methods, CheckMinSysAcceptsEveryCall) {
  MethodTable& t = Table();
  const std::string expected = utils::MinimumSystemText();
  for (int kind : {1, 2, 3}) {
    // Any kind from 1 to 3 is accepted, with an argument the row does not check.
    const CallOutcome outcome = t.Call("CheckMinSys", kind, {I(kind)});
    EXPECT_EQ(outcome.hr, S_OK);
    EXPECT_EQ(outcome.result.str, expected);
    EXPECT_EQ(Messages(t.NewRecords()), "EMCheckMinSys\nEMCheckMinSys, Result " + expected + "\n");
  }
}

TEST_F(Methods, BuildingTheTableRestoresSavedFoldersOnlyWhenResuming) {
  const std::string record = std::string(kBase) + "\\ResumeRecord\\ExtractFolders";
  const struct {
    const char* commandLine;
    const char* property;  // after the table is built
  } cases[] = {
      {"webstub.exe run=1 RESUME=DOWNLOADING", "/tmp/pkg"},
      {"webstub.exe run=1 RESUME=INSTALLING", "/tmp/pkg"},
      {"webstub.exe run=1", ""},
  };
  for (const auto& c : cases) {
    // Written again before each case, because building the table removes the record whether or not
    // it resumes.
    ASSERT_TRUE(utils::WriteRegValue(record, "pkg__ZIP_Unzip_Folder__", "/tmp/pkg", false));
    table_.emplace(c.commandLine);
    // Only a RESUME command line copies the saved folder into the property; otherwise the property
    // stays empty.
    EXPECT_EQ(table_->product().properties().Get("pkg__ZIP_Unzip_Folder__"), c.property)
        << c.commandLine;
    EXPECT_EQ(utils::ReadRegValue(record, "pkg__ZIP_Unzip_Folder__"), std::nullopt)
        << c.commandLine;
  }
}

TEST_F(Methods, TheProductsUpperCaseRowGetsTheFirstDispatchId) {
  MethodTable& t = Table();
  HtmlExternal bridge;
  bridge.Attach(t.table());
  std::vector<std::int32_t> ids;
  ASSERT_EQ(bridge.GetIDsOfNames({"CheckMinSys", "closeWindow"}, ids), S_OK);
  // The product's row gets id 1, ahead of the common closeWindow, and invoking id 1 must reach
  // CheckMinSys.
  EXPECT_EQ(ids, (std::vector<std::int32_t>{1, 2}));
  Variant result;
  EXPECT_EQ(bridge.Invoke(1, DISPATCH_METHOD, {}, &result), S_OK);
  EXPECT_EQ(result.str, utils::MinimumSystemText());
}

}  // namespace
}  // namespace stubframework::testing
