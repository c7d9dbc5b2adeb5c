// The file, registry, process and resume rows, called as the bridge calls them, on real files,
// the registry stand-in and real processes in a sandbox.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <thread>

#include "methodtable.h"
#include "plat/folders.h"
#include "plat/process.h"
#include "plat/registry.h"
#include "plat/runonce.h"
#include "plat/shelllink.h"
#include "regread.h"
#include "stub/core/registry.h"
#include "testfiles.h"

namespace stubframework::testing {
namespace {

using namespace htmlui;
namespace fs = std::filesystem;
using plat::testing::ReadFile;
using plat::testing::WriteFile;

constexpr int kMethod = DISPATCH_METHOD;
constexpr int kGet = DISPATCH_METHOD | DISPATCH_PROPERTYGET;

Variant S(const std::string& text) { return Variant::String(text); }
Variant B(bool value) { return Variant::Bool(value); }

// Waits (bounded) until `done` holds; false when it never did.
template <typename Condition>
bool Eventually(Condition done) {
  // 3000 rounds of 10 ms bound the wait at about 30 seconds, plus the time the checks take. A
  // condition that holds at once returns without sleeping.
  for (int i = 0; i < 3000; ++i) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Whether the process is gone for good: neither running nor left unreaped.
bool ProcessGone(int pid) {
  // /proc/<pid>/stat exists while the process runs and also while it is a zombie not yet reaped,
  // so only a missing file counts as gone.
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  return !stat;
}

class MoreMethods : public ::testing::Test {
 protected:
  // emplace destroys any earlier table and builds a fresh one, so each case starts from a new run.
  // Draining NewRecords here drops whatever construction logged, so Records() later shows only
  // what calls wrote.
  MethodTable& Table(const std::string& commandLine = "webstub.exe run=1") {
    table_.emplace(commandLine);
    table_->NewRecords();
    return *table_;
  }
  // Needs Table() to have run first, since it reads through table_.
  std::string Records() { return Messages(table_->NewRecords()); }
  std::string Text(const CallOutcome& outcome) {
    // A failing hr is reported as a test failure, yet the result string is still returned so the
    // comparison that follows runs too.
    EXPECT_EQ(S_OK, outcome.hr);
    return outcome.result.str;
  }
  std::string Path(const std::string& name) { return sandbox_.path(name); }
  // Sets an environment variable until the test ends.
  void SetEnv(const char* name, const std::string& value) {
    const char* old = std::getenv(name);
    // An unset variable is saved as nullopt, so the destructor unsets it rather than leaving an
    // empty value. Setting the same name twice saves two entries.
    savedEnv_.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
    setenv(name, value.c_str(), 1);
  }
  ~MoreMethods() override {
    // Restores the last-saved entry first. When PATH is set twice, the first entry holds the
    // original value and is applied last, so the original wins.
    for (auto saved = savedEnv_.rbegin(); saved != savedEnv_.rend(); ++saved)
      saved->second ? setenv(saved->first.c_str(), saved->second->c_str(), 1) : unsetenv(saved->first.c_str());
  }

  // Declared before table_, so the table is destroyed first and the sandbox it works in outlives
  // it.
  plat::testing::Sandbox sandbox_;
  std::optional<MethodTable> table_;
  std::vector<std::pair<std::string, std::optional<std::string>>> savedEnv_;
};

// ---- call kinds and arguments --------------------------------------------------------------

struct Refusal {
  const char* name;
  int kind;
  std::vector<Variant> args;
  HResult expected;
  const char* recorded;  // what is logged before the refusal ("" when nothing)
};

TEST_F(MoreMethods, RefusesWrongKindsAndArguments) {
  const std::vector<Refusal> cases = {
      {"isFileExists", kMethod | 4, {S("/")}, DISP_E_MEMBERNOTFOUND, ""},
      {"isDestReadOnly", kMethod, {S("/")}, DISP_E_MEMBERNOTFOUND, "EMisDestReadOnly\n"},
      {"getCrc", kGet, {}, DISP_E_BADPARAMCOUNT, "EMGetCRC\n"},
      {"runApplication", kGet, {Variant::Int(1)}, DISP_E_TYPEMISMATCH, "EMRunApplication\n"},
      {"executeCommand", kGet, {B(true)}, DISP_E_TYPEMISMATCH, "EMExecuteCommand\n"},
      {"manageDesktopShortcut", kMethod, {S("a"), S("true")}, DISP_E_TYPEMISMATCH, ""},
      {"setDataToReg", kMethod, {S("HKCU\\k"), S("v"), S("d")}, DISP_E_BADPARAMCOUNT, "EMSetDataToReg\n"},
      {"searchRegKey", kMethod, {B(true), S("HKCU\\k"), S("a"), S("v")}, DISP_E_MEMBERNOTFOUND,
       "EMSearchRegKey\n"},
      {"getCurrentPath", kGet, {}, DISP_E_MEMBERNOTFOUND, "EMGetCurrentPath\n"},
      {"startRegApps", kMethod, {S("x")}, DISP_E_BADPARAMCOUNT, ""},
      {"runAfterReboot", kMethod, {}, DISP_E_BADPARAMCOUNT, "EMRunAfterReboot\n"},
  };
  // Each case gets its own table, so one refusal's records can't leak into the next.
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.name);
    MethodTable& table = Table();
    EXPECT_EQ(c.expected, table.Call(c.name, c.kind, c.args).hr);
    const std::string records = Records();
    // The records must begin with the expected text. For an empty expectation find returns 0 on
    // any string, so those cases check nothing here.
    EXPECT_EQ(0u, records.find(c.recorded)) << records;
    // The refused call must not have reached a record naming the method followed by a colon.
    EXPECT_EQ(std::string::npos, records.find(std::string(c.name) + ":")) << records;
  }
}

// ---- files and folders ---------------------------------------------------------------------

TEST_F(MoreMethods, DestinationProbe) {
  MethodTable& table = Table();
  // An empty probe folder is made beforehand, so the check after the loop shows that the probe
  // removes one that already existed.
  fs::create_directories(Path("dest/STUB1719"));
  struct Case {
    std::string folder;
    bool readOnly;
  };
  // A missing folder is reported read-only; the existing writable one is not.
  for (const Case& c : {Case{Path("missing"), true}, Case{Path("dest"), false}}) {
    SCOPED_TRACE(c.folder);
    const CallOutcome outcome = table.Call("isDestReadOnly", kGet, {S(c.folder)});
    EXPECT_EQ(c.readOnly, outcome.result.boolean);
    // The record carries the folder and the verdict in words, readonly or not readonly.
    EXPECT_EQ("EMisDestReadOnly\nargs: " + c.folder + ", Result: " + (c.readOnly ? "readonly" : "not readonly") + "\n",
              Records());
  }
  // The probe goes again, an empty one that was there before included.
  EXPECT_FALSE(fs::exists(Path("dest/STUB1719")));
  // Probing a missing folder creates nothing there.
  EXPECT_FALSE(fs::exists(Path("missing")));
  // A file of the probe's name is no folder of ours and stays.
  WriteFile(Path("dest/STUB1719"), "keep");
  // With a file in the probe's place, the folder is still reported writable.
  EXPECT_FALSE(table.Call("isDestReadOnly", kGet, {S(Path("dest"))}).result.boolean);
  EXPECT_EQ("keep", ReadFile(Path("dest/STUB1719")));
}

TEST_F(MoreMethods, CreatedFoldersAndExistence) {
  MethodTable& table = Table();
  const std::string nested = Path("a/b/c");
  // createDirectory makes the intermediate levels a and b too. The second call, on the folder that
  // now exists, returns false.
  EXPECT_TRUE(table.Call("createDirectory", kGet, {S(nested)}).result.boolean);
  EXPECT_TRUE(fs::is_directory(nested));
  EXPECT_FALSE(table.Call("createDirectory", kGet, {S(nested)}).result.boolean);
  // Drains the creation records so only the two existence checks are compared below.
  Records();
  EXPECT_TRUE(table.Call("isFileExists", kGet, {S(nested)}).result.boolean);
  EXPECT_FALSE(table.Call("isFileExists", kGet, {S(Path("none"))}).result.boolean);
  // isFileExists writes only its args line, without a header record.
  EXPECT_EQ("args: " + nested + ", Result: exist\nargs: " + Path("none") + ", Result: not exist\n", Records());
}

TEST_F(MoreMethods, SizesAndChecksums) {
  MethodTable& table = Table();
  WriteFile(Path("empty"), "");
  WriteFile(Path("digits"), "123456789");
  {
    // A sparse file beyond 32 bits of size.
    std::ofstream big(Path("big"), std::ios::binary);
    // Seeking to one byte short of 5,000,000,000 and writing that byte makes a file of that size
    // with almost nothing on disk. A size kept in 32 bits would wrap to 705,032,704 here.
    big.seekp(5000000000LL - 1);
    big.put('x');
  }
  struct Case {
    const char* method;
    std::string path;
    std::string expected;
  };
  // Empty and missing files both give a CRC of 0, and a missing file or a folder gives a size of
  // 0, all returned as text.
  const std::vector<Case> cases = {
      {"getCrc", Path("empty"), "0"},
      {"getCrc", Path("missing"), "0"},
      {"getCrc", Path("digits"), "3421780262"},
      {"getFileSize", Path("big"), "5000000000"},
      {"getFileSize", Path("digits"), "9"},
      {"getFileSize", Path("missing"), "0"},
      {"getFileSize", sandbox_.root(), "0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.path);
    EXPECT_EQ(c.expected, Text(table.Call(c.method, kGet, {S(c.path)})));
  }
  // Drops the loop's records so exactly the two calls below are compared.
  Records();
  table.Call("getCrc", kGet, {S(Path("digits"))});
  table.Call("getFileSize", kGet, {S(Path("big"))});
  EXPECT_EQ("EMGetCRC\nEMGetCRC args " + Path("digits") + ", Result 3421780262\nEMGetFileSize\nEMGetFileSize 5000000000\n",
            Records());
  const std::string free = Text(table.Call("getDiskAvailableSpace", kGet, {S(sandbox_.root())}));
  // The sandbox root has some free space, while a path that doesn't exist yields 0 rather than an
  // error.
  EXPECT_NE("0", free);
  EXPECT_EQ("0", Text(table.Call("getDiskAvailableSpace", kGet, {S(Path("no/such"))})));
}

TEST_F(MoreMethods, TempAndDesktopFolders) {
  MethodTable& table = Table();
  // Expects TMPDIR to be set in the test environment.
  const std::string temp = std::getenv("TMPDIR");
  // An empty name gives the default folder under TMPDIR, created on the spot, with a trailing
  // slash.
  EXPECT_EQ(temp + "/Figmora/", Text(table.Call("getTempPath", kGet, {S("")})));
  EXPECT_TRUE(fs::is_directory(temp + "/Figmora"));
  // Only the last level is made.
  EXPECT_EQ(temp + "/x/y/", Text(table.Call("getTempPath", kGet, {S("x/y")})));
  // x/y is returned even though its parent x isn't there and isn't made.
  EXPECT_FALSE(fs::exists(temp + "/x"));
  Records();
  const std::string desktop = Text(table.Call("getDesktopPath", kMethod, {}));
  // The desktop folder lies inside the sandbox, so shortcuts written here stay within it.
  EXPECT_EQ(0u, desktop.find(sandbox_.root()));
  EXPECT_EQ("EMGetDesktopPath\nEMGetDesktopPath " + desktop + "\n", Records());
}

TEST_F(MoreMethods, CurrentPathIsTheLauncherFolder) {
  // With a shortcut= option, the folder of that path is returned without a trailing slash. Without
  // one, the running executable's own folder is returned.
  EXPECT_EQ("/home/u/Downloads",
            Text(Table("webstub.exe shortcut=/home/u/Downloads/Figmora.exe run=1").Call("getCurrentPath", kMethod, {})));
  EXPECT_EQ(fs::path(plat::ExecutablePath()).parent_path().string(),
            Text(Table().Call("getCurrentPath", kMethod, {})));
}

TEST_F(MoreMethods, DesktopShortcutToTheLauncher) {
  fs::create_directories(Path("dl"));
  const std::string launcher = Path("dl/Figmora Setup.exe");
  // The launcher is written executable. Its name holds a space, which is why the whole shortcut=
  // argument is quoted below.
  WriteFile(launcher, "#!/bin/sh\n", true);
  MethodTable& table = Table("webstub.exe \"shortcut=" + launcher + "\" run=1");
  const std::string desktop = Text(table.Call("getDesktopPath", kMethod, {}));
  // Created so the link has a folder to go into.
  fs::create_directories(desktop);
  // The link is named after the page's name without .lnk, with the platform's own link extension.
  const std::string link = desktop + "/Figmora." + plat::ShellLinkExtension();
  Records();
  EXPECT_EQ(S_OK, table.Call("manageDesktopShortcut", kMethod, {S("Figmora.lnk"), B(true)}).hr);
  // Only the shortcut name is logged, not its target.
  EXPECT_EQ("EMManageDesktopShortcut Result: Figmora.lnk\n", Records());
  const std::optional<plat::ShellLink> saved = plat::LoadShellLink(link);
  ASSERT_TRUE(saved);
  // The link points at the launcher and starts in the launcher's folder.
  EXPECT_EQ(launcher, saved->target);
  EXPECT_EQ(Path("dl"), saved->workingDir);
  // false removes the link made above.
  table.Call("manageDesktopShortcut", kMethod, {S("Figmora.lnk"), B(false)});
  EXPECT_FALSE(fs::exists(link));
  // Without a launcher nothing is made.
  Table().Call("manageDesktopShortcut", kMethod, {S("Figmora.lnk"), B(true)});
  EXPECT_FALSE(fs::exists(link));
}

TEST_F(MoreMethods, FolderChooserAnsweredByTheTest) {
  MethodTable& table = Table();
  struct Case {
    const char* answer;
    std::string expected;
  };
  for (const Case& c : {Case{"/chosen/folder", "/chosen/folder"}, Case{"cancel", "/initial"}}) {
    // The chooser takes its answer from PLAT_FOLDER_ANSWER. The answer cancel leaves the initial
    // folder as the result.
    SetEnv("PLAT_FOLDER_ANSWER", c.answer);
    EXPECT_EQ(c.expected, Text(table.Call("selectFolder", kGet, {S("/initial")})));
    EXPECT_EQ("EMSelectFolder\nEMSelectFolder args /initial, Result " + c.expected + "\n", Records());
  }
}

// ---- file versions -------------------------------------------------------------------------

void Put16(std::string& b, std::size_t at, std::uint32_t v) {
  // Stores little-endian: Put32(b, at, 0x12345678) writes 78 56 34 12 from at onward. Put16 keeps
  // only the low 16 bits of v.
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
void Put32(std::string& b, std::size_t at, std::uint32_t v) {
  Put16(b, at, v & 0xFFFF);
  Put16(b, at + 2, v >> 16);
}

// The smallest PE file with a version resource: headers, one ".rsrc" section at RVA 0x1000
// (file offset 0x200) holding the three directory levels and VS_VERSIONINFO 1.2.3.4.
std::string TinyPeWithVersion() {
  // The version block starts 0x58 into the section and is 92 bytes long, so the buffer ends right
  // after it.
  std::string b(0x200 + 0x58 + 92, '\0');
  b[0] = 'M';
  b[1] = 'Z';
  Put32(b, 0x3C, 0x40);
  b.replace(0x40, 4, std::string("PE\0\0", 4));
  Put16(b, 0x44, 0x14C);       // machine
  Put16(b, 0x46, 1);           // sections
  Put16(b, 0x54, 224);         // optional header size
  const std::size_t opt = 0x58;
  Put16(b, opt, 0x10B);        // PE32
  Put32(b, opt + 92, 16);      // data directories
  Put32(b, opt + 96 + 16, 0x1000);
  Put32(b, opt + 96 + 20, 0x58 + 92);
  const std::size_t section = opt + 224;
  b.replace(section, 5, ".rsrc");
  Put32(b, section + 8, 0x58 + 92);   // virtual size
  Put32(b, section + 12, 0x1000);     // virtual address
  Put32(b, section + 16, 0x58 + 92);  // raw size
  Put32(b, section + 20, 0x200);      // raw offset
  const std::size_t rsrc = 0x200;
  Put16(b, rsrc + 14, 1);
  Put32(b, rsrc + 16, 16);  // RT_VERSION
  Put32(b, rsrc + 20, 0x80000000u | 0x18);
  Put16(b, rsrc + 0x18 + 14, 1);
  Put32(b, rsrc + 0x18 + 16, 1);
  Put32(b, rsrc + 0x18 + 20, 0x80000000u | 0x30);
  Put16(b, rsrc + 0x30 + 14, 1);
  Put32(b, rsrc + 0x30 + 16, 0x409);
  Put32(b, rsrc + 0x30 + 20, 0x48);
  Put32(b, rsrc + 0x48, 0x1000 + 0x58);
  Put32(b, rsrc + 0x4C, 92);
  const std::size_t info = rsrc + 0x58;
  Put16(b, info, 92);
  Put16(b, info + 2, 52);
  const std::string key = "VS_VERSION_INFO";
  // The key is stored as 16-bit characters, each byte widened with a zero high byte.
  for (std::size_t i = 0; i < key.size(); ++i) Put16(b, info + 6 + 2 * i, static_cast<unsigned char>(key[i]));
  Put32(b, info + 40, 0xFEEF04BD);
  Put32(b, info + 44, 0x10000);
  Put32(b, info + 48, (1u << 16) | 2);
  Put32(b, info + 52, (3u << 16) | 4);
  return b;
}

std::string MsiWithVersion(const std::string& folder, const std::string& version) {
  // wixl must be on PATH. It runs in folder so that the relative Source a.txt is found there.
  fs::create_directories(folder);
  WriteFile(folder + "/a.txt", "a");
  WriteFile(folder + "/p.wxs",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<Wix xmlns=\"http://schemas.microsoft.com/wix/2006/wi\">\n"
            "<Product Id=\"*\" Name=\"Probe\" Language=\"1033\" Version=\"" + version + "\" Manufacturer=\"M\" "
            "UpgradeCode=\"12345678-1234-1234-1234-123456789012\">\n"
            "<Package InstallerVersion=\"200\" Compressed=\"yes\"/>\n"
            "<Media Id=\"1\" Cabinet=\"one.cab\" EmbedCab=\"yes\"/>\n"
            "<Directory Id=\"TARGETDIR\" Name=\"SourceDir\"><Directory Id=\"ProgramFilesFolder\">"
            "<Directory Id=\"INSTALLDIR\" Name=\"Probe\">\n"
            "<Component Id=\"C1\" Guid=\"*\"><File Id=\"F1\" Name=\"a.txt\" Source=\"a.txt\"/></Component>\n"
            "</Directory></Directory></Directory>\n"
            "<Feature Id=\"Main\" Level=\"1\"><ComponentRef Id=\"C1\"/></Feature>\n</Product>\n</Wix>\n");
  // A failed build is recorded as a test failure, but the path is still returned, so the cases
  // that use it fail too.
  EXPECT_EQ(0, plat::RunAndWait({"wixl", "-o", folder + "/p.msi", folder + "/p.wxs"}, folder));
  return folder + "/p.msi";
}

TEST_F(MoreMethods, FileVersions) {
  const std::string pe = TinyPeWithVersion();
  WriteFile(Path("tiny.exe"), pe);
  // Cut 8 bytes before the version block begins, so the headers point past the end of the file.
  WriteFile(Path("cut.exe"), pe.substr(0, 0x200 + 0x50));
  WriteFile(Path("text.exe"), "MZ not really");
  const std::string msi = MsiWithVersion(Path("msi"), "3.14.15");
  struct Case {
    const char* extension;
    std::string file;
    std::string expected;
  };
  // The extension argument, compared ignoring case, decides how the file is read. Reading a PE
  // file as MSI, or asking for .DLL, gives an empty string.
  const std::vector<Case> cases = {
      {".MSI", msi, "3.14.15"},
      {".msi", msi, "3.14.15"},
      {".MSI", Path("tiny.exe"), ""},
      {".EXE", Path("tiny.exe"), "1.2.3.4"},
      {".exe", plat::ExecutablePath(), PROGRAM_VERSION_TEXT},
      {".EXE", Path("cut.exe"), ""},
      {".EXE", Path("text.exe"), ""},
      {".EXE", Path("missing.exe"), ""},
      {".DLL", Path("tiny.exe"), ""},
  };
  MethodTable& table = Table();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.extension) + " " + c.file);
    EXPECT_EQ(c.expected, Text(table.Call("getFileVersion", kGet, {S(c.extension), S(c.file)})));
    // Every extension logs the same MSI-named records, with the file and the result; the result is
    // empty when nothing was read.
    EXPECT_EQ("EMGetMSIFileVersion\nEMGetMSIFileVersion args " + c.file + ", Result " + c.expected + "\n", Records());
  }
}

// ---- registry ------------------------------------------------------------------------------

TEST_F(MoreMethods, RegistryValuesThroughThePage) {
  MethodTable& table = Table();
  const std::string key = "HKEY_CURRENT_USER\\SOFTWARE\\Tessaly\\Probe";
  // The data holds printf conversions to show they are stored and logged literally. The fourth
  // argument, false, is logged as 0.
  table.Call("setDataToReg", kMethod, {S(key), S("path"), S("%s%n"), B(false)});
  EXPECT_EQ("EMSetDataToReg\nEMSetDataToReg 0, %s%n, path, " + key + "\n", Records());
  // Read from the 32-bit view, where the page's write landed.
  EXPECT_EQ("%s%n", *plat::testing::ReadString(plat::reg::Root::CurrentUser, "SOFTWARE\\Tessaly\\Probe", "path",
                                                plat::reg::View::Bits32));
  EXPECT_EQ("%s%n", Text(table.Call("getDataFromReg", kGet, {S(key), S("path")})));
  EXPECT_EQ("EMGetDataFromReg\nEMGetDataFromReg args path " + key + ", Result %s%n\n", Records());
  // A missing value gives an empty string with S_OK, not an error.
  EXPECT_EQ("", Text(table.Call("getDataFromReg", kGet, {S(key), S("none")})));
  table.Call("deleteRegKey", kMethod, {S(key), B(false)});
  // deleteRegKey removed the whole key, not just its value.
  EXPECT_FALSE(plat::testing::KeyExists(plat::reg::Root::CurrentUser, "SOFTWARE\\Tessaly\\Probe",
                                        plat::reg::View::Bits32));
  Records();
  // getBaseRegKey returns the same base key that a fresh table's product reports.
  EXPECT_EQ(Table().product().baseKey(), Text(table_->Call("getBaseRegKey", kMethod, {})));
}

TEST_F(MoreMethods, SearchesKeysBySuffix) {
  using plat::reg::Root;
  const std::string tree = "SOFTWARE\\Tessaly\\Tree";
  // One key under Alpha has Marker, and so does its child Deeper. Beta\Other has only Unrelated,
  // and Gamma sits right under the start with Marker.
  ASSERT_TRUE(plat::testing::WriteString(Root::CurrentUser, tree + "\\Alpha\\Figmora 20", "Marker", "1"));
  ASSERT_TRUE(plat::testing::WriteString(Root::CurrentUser, tree + "\\Alpha\\Figmora 20\\Deeper", "Marker", "1"));
  ASSERT_TRUE(plat::testing::WriteString(Root::CurrentUser, tree + "\\Beta\\Other", "Unrelated", "1"));
  ASSERT_TRUE(plat::testing::WriteString(Root::CurrentUser, tree + "\\Gamma", "Marker", "1"));
  struct Case {
    std::string suffixes;
    const char* valueName;
    bool found;
  };
  // The suffixes are a semicolon-separated list matched against key paths below the starting key;
  // empty entries match nothing.
  const std::vector<Case> cases = {
      {"FIGMORA 20", "Marker", true},          // compared ignoring case
      {"nothing;ra 20", "Marker", true},       // any entry
      {"alpha\\figmora 20", "Marker", true},   // across levels
      {"Deeper", "Marker", false},             // below a key with the value: not visited
      {"Other", "Marker", false},              // the value is not there
      {"Other", "Unrelated", true},
      {"Gamma", "Marker", true},
      {"Tree\\Gamma", "Marker", false},        // reaches above the starting key
      {"", "Marker", false},
      {";;", "Marker", false},
  };
  MethodTable& table = Table();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suffixes + " " + c.valueName);
    // The first argument, true, shows up in the record as -1.
    const CallOutcome outcome =
        table.Call("searchRegKey", kGet, {B(true), S("HKCU\\" + tree), S(c.suffixes), S(c.valueName)});
    EXPECT_EQ(S_OK, outcome.hr);
    EXPECT_EQ(c.found, outcome.result.boolean);
    EXPECT_EQ("EMSearchRegKey\nEMSearchRegKey -1 HKCU\\" + tree + " " + c.suffixes + " " + c.valueName + "\n",
              Records());
  }
  // A starting key that doesn't exist yields false.
  EXPECT_FALSE(table.Call("searchRegKey", kGet, {B(true), S("HKCU\\SOFTWARE\\None"), S("a"), S("Marker")})
                   .result.boolean);
}

// ---- processes -----------------------------------------------------------------------------

// Starts a shell that writes its process id into `pidFile` and ends; the id once written.
int StartedPid(const std::string& pidFile) {
  std::string text;
  // Waits for a trailing newline, which echo writes last, so a half-written id is not parsed.
  // Returns -1 when nothing ever arrived.
  Eventually([&] {
    text = ReadFile(pidFile);
    return !text.empty() && text.back() == '\n';
  });
  return text.empty() ? -1 : std::atoi(text.c_str());
}

TEST_F(MoreMethods, StartedProcessesRunAndAreReaped) {
  MethodTable& table = Table();
  struct Case {
    const char* method;
    std::string argument;
    std::string record;
  };
  const std::string viaShell = Path("shell.pid"), direct = Path("direct.pid");
  // $$ is the pid of the shell the method started (for runApplication, the /bin/sh it runs), so
  // the test can follow a process it launched until it is reaped.
  const std::vector<Case> cases = {
      {"executeCommand", "echo $$ > '" + viaShell + "'; echo to-nowhere", "EMExecuteCommand"},
      {"runApplication", "/bin/sh -c \"echo $$ > '" + direct + "'\"", "EMRunApplication"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.method);
    const CallOutcome outcome = table.Call(c.method, kGet, {S(c.argument)});
    EXPECT_TRUE(outcome.result.boolean);
    // Each start logs a header line and then a line with the argument and the outcome.
    EXPECT_EQ(c.record + "\n" + c.record + ": " + c.argument + ", result: success\n", Records());
  }
  for (const std::string& pidFile : {viaShell, direct}) {
    const int pid = StartedPid(pidFile);
    ASSERT_GT(pid, 0);
    // The process counts as gone only if it was waited for, not left as a zombie.
    EXPECT_TRUE(Eventually([&] { return ProcessGone(pid); })) << "process " << pid << " was left unreaped";
  }
  // A program that doesn't exist gives false and a fail record.
  EXPECT_FALSE(table.Call("runApplication", kGet, {S(Path("no-such-program") + " a")}).result.boolean);
  EXPECT_EQ("EMRunApplication\nEMRunApplication: " + Path("no-such-program") + " a, result: fail\n", Records());
}

TEST_F(MoreMethods, StartProgramPassesItsArguments) {
  fs::create_directories(Path("bin"));
  const std::string program = Path("bin/record");
  // The script writes one argument per line to a temporary file and then renames it, so args
  // appears either complete or not at all.
  WriteFile(program, "#!/bin/sh\nfor a in \"$@\"; do echo \"$a\"; done > \"" + Path("args.tmp") + "\"\nmv \"" +
                         Path("args.tmp") + "\" \"" + Path("args") + "\"\n",
            true);
  // The quoted words arrive as one argument, giving two in all.
  Table().Call("startProgram", kMethod, {S(program), S("one \"two words\"")});
  ASSERT_TRUE(Eventually([&] { return fs::exists(Path("args")); }));
  EXPECT_EQ("one\ntwo words\n", ReadFile(Path("args")));
}

TEST_F(MoreMethods, StartsTheRegisteredAppsOnce) {
  using plat::reg::Root;
  // A recorder stands in for the registered program and for the elevation tool (which a
  // process with administrator rights does not use).
  fs::create_directories(Path("bin"));
  const std::string recorder = Path("bin/recorder");
  // The recorder appends its own name and its arguments to started, one line per run.
  WriteFile(recorder, "#!/bin/sh\necho \"$(basename \"$0\") $*\" >> \"" + Path("started") + "\"\n", true);
  // The copy is named pkexec and, with bin first on PATH, is found before any other tool of that
  // name. owner_all makes it runnable.
  fs::copy_file(recorder, Path("bin/pkexec"));
  fs::permissions(Path("bin/pkexec"), fs::perms::owner_all);
  SetEnv("PATH", Path("bin") + ":" + std::getenv("PATH"));
  MethodTable& table = Table();
  // The resume record names the install key whose values are to be started.
  const std::string record = table.product().baseKey() + "\\ResumeManager";
  ASSERT_TRUE(stubframework::utils::WriteRegValue(record, "guid", "{G-1}", true));
  ASSERT_TRUE(stubframework::utils::WriteRegValue(record, "launchOnExit", "\\Tessaly\\Installs\\{G-1}", true));
  plat::reg::Key apps;
  ASSERT_EQ(plat::kSuccess, plat::reg::Key::Create(Root::LocalMachine, "Software\\Tessaly\\Installs\\{G-1}",
                                                   plat::reg::Access::Write, plat::reg::View::Bits32, apps));
  apps.SetValue("regApp1", plat::reg::Value::String(recorder + " first \"two words\""));
  // Only the values named regApp are expected to start; this one must not.
  apps.SetValue("other", plat::reg::Value::String(recorder + " never"));
  // A quoted program path, with literal printf conversions in its arguments.
  apps.SetValue("regApp2", plat::reg::Value::String("\"" + recorder + "\" %s%n"));
  apps.Close();

  EXPECT_EQ(S_OK, table.Call("startRegApps", kMethod, {}).hr);
  const std::string expectedRecords = "EMStartRegApps\nSoftware\nSoftware\\Tessaly\\Installs\n first two words\n"
                                      "EMStartRegApps: " + recorder + " first \"two words\" with result success\n"
                                      " %s%n\nEMStartRegApps: \"" + recorder + "\" %s%n with result success\n";
  EXPECT_EQ(expectedRecords, Records());
  // The programs run on their own, so the test waits until both have written their line.
  ASSERT_TRUE(Eventually([&] {
    const std::string started = ReadFile(Path("started"));
    return std::count(started.begin(), started.end(), '\n') >= 2;
  }));
  const std::string started = ReadFile(Path("started"));
  EXPECT_NE(std::string::npos, started.find("recorder first two words\n")) << started;
  EXPECT_NE(std::string::npos, started.find("recorder %s%n\n")) << started;
  EXPECT_EQ(std::string::npos, started.find("never")) << started;
  // After the programs start, the install key is gone while its parent stays.
  EXPECT_FALSE(plat::testing::KeyExists(Root::LocalMachine, "Software\\Tessaly\\Installs\\{G-1}",
                                        plat::reg::View::Bits32));
  EXPECT_TRUE(plat::testing::KeyExists(Root::LocalMachine, "Software\\Tessaly\\Installs", plat::reg::View::Bits32));
}

// ---- resume --------------------------------------------------------------------------------

TEST_F(MoreMethods, RunAfterRebootAndUndo) {
  const std::string launcher = Path("dl/Figmora.exe");
  // The launcher file need not exist; only its path goes into the entry.
  MethodTable& table = Table("webstub.exe \"shortcut=" + launcher + "\" run=1");
  const std::string runOnce = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
  table.Call("runAfterReboot", kMethod, {S("INSTALLING")});
  EXPECT_EQ("EMRunAfterReboot\nEMRunAfterReboot INSTALLING\n", Records());
  // The RunOnce value holds the quoted launcher, followed by RESUME= and the page's state.
  EXPECT_EQ("\"" + launcher + "\" RESUME=INSTALLING",
            plat::testing::ReadString(plat::reg::Root::CurrentUser, runOnce, "Figmora_20").value_or("(none)"));
  // An autostart entry of the same name is written alongside the value.
  EXPECT_TRUE(fs::exists(plat::AutostartEntryPath("Figmora_20")));
  table.Call("undoRunAfterReboot", kMethod, {});
  EXPECT_EQ("EMUndoRunAfterReboot\n", Records());
  // Undo removes both the value and the entry.
  EXPECT_FALSE(plat::testing::ReadString(plat::reg::Root::CurrentUser, runOnce, "Figmora_20"));
  EXPECT_FALSE(fs::exists(plat::AutostartEntryPath("Figmora_20")));
}

}  // namespace
}  // namespace stubframework::testing
