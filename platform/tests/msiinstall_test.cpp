#include "plat/msiinstall.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "plat/folders.h"
#include "plat/process.h"
#include "sandbox.h"

namespace {

namespace fs = std::filesystem;
namespace msi = plat::msi;

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const fs::path& path, const std::string& data) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << data;
}

// Every regular file below `root`, relative, with its contents.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> files;
  if (!fs::exists(root)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    if (entry.is_regular_file()) files[fs::relative(entry.path(), root).string()] = ReadFile(entry.path());
  }
  return files;
}

struct PackFile {
  std::string folder;  // below INSTALLDIR, "" or "a/b"
  std::string name;
  std::string content;
};

// Builds packages with wixl from generated WiX sources: one product, its files below
// ProgramFilesFolder/<product>, all in one embedded cabinet.
class PackageBuilder {
 public:
  explicit PackageBuilder(fs::path dir) : dir_(std::move(dir)) { fs::create_directories(dir_); }

  fs::path Build(const std::string& name, const std::vector<PackFile>& files,
                 const std::string& extraComponents = {}, bool embed = true) {
    std::string xml =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
        "<Wix xmlns=\"http://schemas.microsoft.com/wix/2006/wi\">\n"
        "<Product Id=\"*\" Name=\"" + name + "\" Language=\"1033\" Version=\"1.0.0\" "
        "Manufacturer=\"Maker\" UpgradeCode=\"12345678-1234-1234-1234-123456789012\">\n"
        "<Package InstallerVersion=\"200\" Compressed=\"yes\"/>\n"
        "<Media Id=\"1\" Cabinet=\"one.cab\" EmbedCab=\"" + std::string(embed ? "yes" : "no") + "\"/>\n"
        "<Directory Id=\"TARGETDIR\" Name=\"SourceDir\"><Directory Id=\"ProgramFilesFolder\">"
        "<Directory Id=\"INSTALLDIR\" Name=\"" + name + "\">\n";
    std::string refs;
    std::set<std::string> folders;
    for (const auto& f : files) folders.insert(f.folder);
    int component = 0;
    // Folders as nested elements: each distinct folder path gets its own chain.
    for (const auto& folder : folders) {
      std::vector<std::string> parts;
      for (const auto& p : fs::path(folder)) parts.push_back(p.string());
      for (std::size_t i = 0; i < parts.size(); ++i) {
        xml += "<Directory Id=\"D" + std::to_string(nextId_++) + "\" Name=\"" + parts[i] + "\">";
      }
      for (std::size_t i = 0; i < files.size(); ++i) {
        if (files[i].folder != folder) continue;
        std::string id = std::to_string(component++);
        fs::path source = dir_ / ("src" + id);
        WriteFile(source, files[i].content);
        xml += "<Component Id=\"C" + id + "\" Guid=\"*\"><File Id=\"F" + id + "\" Source=\"" +
               source.filename().string() + "\" Name=\"" + files[i].name + "\" KeyPath=\"yes\"/></Component>\n";
        refs += "<ComponentRef Id=\"C" + id + "\"/>";
      }
      for (std::size_t i = 0; i < parts.size(); ++i) xml += "</Directory>";
      xml += "\n";
    }
    xml += extraComponents;
    if (!extraComponents.empty()) refs += "<ComponentRef Id=\"Extra\"/>";
    xml += "</Directory></Directory></Directory>\n<Feature Id=\"Main\" Level=\"1\">" + refs +
           "</Feature>\n</Product>\n</Wix>\n";
    fs::path wxs = dir_ / (name + ".wxs");
    WriteFile(wxs, xml);
    fs::path msiPath = dir_ / (name + ".msi");
    EXPECT_EQ(0, plat::RunAndWait({"wixl", "-o", msiPath.string(), wxs.string()}, dir_.string()));
    return msiPath;
  }

  // A cabinet beside the package holding the given files (by their keys F<n>).
  void Cabinet(const std::string& cab, const std::map<std::string, std::string>& files) {
    fs::path work = dir_ / ("cab-" + cab);
    std::vector<std::string> argv = {"gcab", "-c", "-z", (dir_ / cab).string()};
    for (const auto& [key, content] : files) {
      WriteFile(work / key, content);
      argv.push_back(key);
    }
    ASSERT_EQ(0, plat::RunAndWait(argv, work.string()));
  }

  static void Sql(const fs::path& msiPath, const std::string& query) {
    ASSERT_EQ(0, plat::RunAndWait({"msibuild", msiPath.string(), "-q", query}));
  }

 private:
  fs::path dir_;
  int nextId_ = 0;
};

struct Message {
  std::uint32_t type;
  std::string text;
};

class MsiInstallTest : public ::testing::Test {
 protected:
  fs::path Target(const std::string& product) {
    return fs::path(plat::GetFolder(plat::Folder::ProgramFilesX86)) / product;
  }
  // Records every message; answers cancel to the message number `cancelAt` (1-based).
  void Record(std::uint32_t filter, std::size_t cancelAt = 0) {
    installer.SetExternalUi({[this, cancelAt](std::uint32_t type, const std::string& text) {
                               messages.push_back({type, text});
                               return messages.size() == cancelAt ? msi::kAnswerCancel : 0;
                             },
                             filter});
  }

  plat::testing::Sandbox sandbox;
  PackageBuilder builder{sandbox.path("packages")};
  msi::Installer installer;
  std::vector<Message> messages;
};

// --- property text -----------------------------------------------------------------------------

TEST(MsiPropertyText, ReadsAssignmentsAndRefusesWhatIsNotOne) {
  using Map = std::map<std::string, std::string>;
  struct Case {
    std::string text;
    std::optional<Map> expected;
  };
  const Case cases[] = {
      {"", Map{}},
      {"  A=1   B=two ", Map{{"A", "1"}, {"B", "two"}}},
      {"INSTALLDIR=\"/opt/My App\" X=", Map{{"INSTALLDIR", "/opt/My App"}, {"X", ""}}},
      {"Q=\"say \"\"hi\"\"\"", Map{{"Q", "say \"hi\""}}},
      {"P=a\"b c\"d", Map{{"P", "ab cd"}}},
      {"A=\"open", std::nullopt},
      {"A=1 B=\"x", std::nullopt},
      {"/qn", std::nullopt},
      {"NAME", std::nullopt},
      {"=value", std::nullopt},
      {"1A=x", std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.expected, msi::ParsePropertyText(c.text)) << c.text;
  }
}

// --- installing --------------------------------------------------------------------------------

TEST_F(MsiInstallTest, InstallsEveryFileIntoItsResolvedFolder) {
  std::string big(300000, '\0');
  for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7 % 251);
  const std::vector<PackFile> files = {
      {"", "app.bin", big},
      {"", "readme.txt", "read me\n"},
      {"docs", "guide.txt", "guide\n"},
      {"docs/für dich", "Ünïcödé file é.txt", "中文\n"},
      {"empty", "zero.dat", ""},
  };
  fs::path package = builder.Build("Demo App", files);
  installer.EnableLog({sandbox.path("l.log"), 0x1FDF, false});
  ASSERT_EQ(msi::kSuccess, installer.InstallProduct(package.string(), "")) << ReadFile(sandbox.path("l.log"));
  std::map<std::string, std::string> expected;
  for (const auto& f : files) expected[(fs::path(f.folder) / f.name).string()] = f.content;
  EXPECT_EQ(expected, Tree(Target("Demo App")));
}

TEST_F(MsiInstallTest, DirectoryPropertyOnTheCommandLineMovesTheFolder) {
  fs::path package = builder.Build("Demo", {{"", "a.txt", "a"}, {"sub", "b.txt", "b"}});
  fs::path chosen = sandbox.path("chosen place/deep");
  ASSERT_EQ(msi::kSuccess,
            installer.InstallProduct(package.string(), "INSTALLDIR=\"" + chosen.string() + "/\" OTHER=1"));
  EXPECT_EQ((std::map<std::string, std::string>{{"a.txt", "a"}, {"sub/b.txt", "b"}}), Tree(chosen));
  EXPECT_FALSE(fs::exists(Target("Demo")));
}

TEST_F(MsiInstallTest, TakesFilesFromAnEmbeddedAndAnExternalCabinet) {
  fs::path package = builder.Build("Two", {{"", "first.txt", "one"}, {"x", "second.txt", "two"}});
  // The embedded cabinet keeps serving sequence 1; sequence 2 comes from a cabinet beside,
  // whose copy of the file differs from the embedded one.
  PackageBuilder::Sql(package, "UPDATE `Media` SET `LastSequence` = 1 WHERE `DiskId` = 1");
  PackageBuilder::Sql(package, "INSERT INTO `Media` (`DiskId`, `LastSequence`, `Cabinet`) VALUES (2, 2, 'two.cab')");
  builder.Cabinet("two.cab", {{"F1", "TWO"}});
  installer.EnableLog({sandbox.path("l.log"), 0x1FDF, false});
  ASSERT_EQ(msi::kSuccess, installer.InstallProduct(package.string(), "")) << ReadFile(sandbox.path("l.log"));
  EXPECT_EQ((std::map<std::string, std::string>{{"first.txt", "one"}, {"x/second.txt", "TWO"}}),
            Tree(Target("Two")));
}

TEST_F(MsiInstallTest, ReplacesTheFilesOfAnEarlierInstallation) {
  fs::path package = builder.Build("Again", {{"", "a.txt", "new"}});
  WriteFile(Target("Again") / "a.txt", "old");
  WriteFile(Target("Again") / "mine.txt", "user's");
  ASSERT_EQ(msi::kSuccess, installer.InstallProduct(package.string(), ""));
  EXPECT_EQ((std::map<std::string, std::string>{{"a.txt", "new"}, {"mine.txt", "user's"}}),
            Tree(Target("Again")));
}

TEST_F(MsiInstallTest, ManyFoldersDoNotRunOutOfDescriptors) {
  std::vector<PackFile> files;
  for (int i = 0; i < 300; ++i) files.push_back({"f" + std::to_string(i), "x.txt", std::to_string(i)});
  fs::path package = builder.Build("Wide", files);
  // Fewer descriptors than folders: an installation that kept one per folder would fail.
  rlimit saved{};
  ASSERT_EQ(0, ::getrlimit(RLIMIT_NOFILE, &saved));
  rlimit low = saved;
  low.rlim_cur = 200;
  ASSERT_EQ(0, ::setrlimit(RLIMIT_NOFILE, &low));
  unsigned result = installer.InstallProduct(package.string(), "");
  ::setrlimit(RLIMIT_NOFILE, &saved);
  ASSERT_EQ(msi::kSuccess, result);
  EXPECT_EQ(300u, Tree(Target("Wide")).size());
  EXPECT_EQ("299", ReadFile(Target("Wide") / "f299" / "x.txt"));
}

TEST_F(MsiInstallTest, SimpleComponentConditionsDecideWhatIsInstalled) {
  struct Case {
    std::string condition, properties;
    bool installed;
  };
  const Case cases[] = {
      {"WITHDOCS", "WITHDOCS=1", true},
      {"WITHDOCS", "", false},
      {"NOT WITHDOCS", "", true},
      {"NOT WITHDOCS", "WITHDOCS=yes", false},
      {"LANG = \"zh\"", "LANG=zh", true},
      {"LANG=\"zh\"", "LANG=en", false},
      {"LANG<>\"zh\"", "LANG=en", true},
      {"LEVEL = 3", "LEVEL=3", true},
      {"Manufacturer=\"Maker\"", "", true},  // a property of the package itself
      {"(A OR B) AND VersionNT >= 600", "", true},  // not evaluated here: installed, and logged
  };
  int n = 0;
  for (const auto& c : cases) {
    std::string product = "Cond" + std::to_string(n++);
    fs::path package = builder.Build(product, {{"", "always.txt", "a"}, {"docs", "doc.txt", "d"}});
    PackageBuilder::Sql(package, "UPDATE `Component` SET `Condition` = '" + c.condition +
                                     "' WHERE `Component` = 'C1'");
    ASSERT_EQ(msi::kSuccess, installer.InstallProduct(package.string(), c.properties)) << c.condition;
    EXPECT_TRUE(fs::exists(Target(product) / "always.txt")) << c.condition;
    EXPECT_EQ(c.installed, fs::exists(Target(product) / "docs" / "doc.txt"))
        << c.condition << " with " << c.properties;
  }
}

// --- bad input ---------------------------------------------------------------------------------

TEST_F(MsiInstallTest, BadPackagesAndPropertyTextsEndWithTheirExitCodes) {
  fs::path package = builder.Build("Good", {{"", "a.txt", "a"}});
  WriteFile(sandbox.path("not.msi"), std::string(4096, 'x'));
  struct Case {
    std::string package, text;
    unsigned code;
  };
  const Case cases[] = {
      {sandbox.path("not.msi"), "", msi::kPackageInvalid},
      {sandbox.path("missing.msi"), "", msi::kPackageInvalid},
      {package.string(), "A=\"unbalanced", msi::kInvalidCommandLine},
      {package.string(), "INSTALLDIR=relative/place", msi::kInvalidCommandLine},
      {package.string(), "INSTALLDIR=" + sandbox.path("x/../../escape"), msi::kInvalidCommandLine},
  };
  for (const auto& c : cases) {
    fs::path log = sandbox.path("case.log");
    installer.EnableLog({log.string(), msi::logmode::kError | msi::logmode::kVerbose, false});
    EXPECT_EQ(c.code, installer.InstallProduct(c.package, c.text)) << c.package << " " << c.text;
    EXPECT_NE(std::string::npos, ReadFile(log).find("Error 1")) << ReadFile(log);
    EXPECT_TRUE(Tree(plat::MachineRoot() + "/opt").empty());
    EXPECT_FALSE(fs::exists(sandbox.path("escape")));
  }
}

TEST_F(MsiInstallTest, DamagedCabinetFailsAndLeavesNothing) {
  fs::path package = builder.Build("Damaged", {{"", "a.txt", "first"}, {"", "b.txt", "second"}}, {}, false);
  std::string payload(200000, '\0');
  for (std::size_t i = 0; i < payload.size(); ++i) payload[i] = static_cast<char>(i * 13 % 253);
  PackageBuilder::Sql(package, "UPDATE `File` SET `FileSize` = 200000 WHERE `File` = 'F1'");
  builder.Cabinet("one.cab", {{"F0", "first"}, {"F1", payload}});
  const std::string good = ReadFile(fs::path(package).parent_path() / "one.cab");
  struct Case {
    const char* what;
    std::string cabinet;
  };
  std::string flipped = good;
  for (std::size_t i = good.size() / 2; i < good.size() / 2 + 64; ++i) flipped[i] ^= 0x5A;
  const Case cases[] = {
      {"damaged data", flipped},
      {"truncated", good.substr(0, good.size() / 2)},
      {"header only", good.substr(0, 40)},
  };
  for (const auto& c : cases) {
    WriteFile(fs::path(package).parent_path() / "one.cab", c.cabinet);
    fs::path log = sandbox.path("damaged.log");
    installer.EnableLog({log.string(), msi::logmode::kError, false});
    EXPECT_EQ(msi::kInstallFailure, installer.InstallProduct(package.string(), "")) << c.what;
    EXPECT_NE(std::string::npos, ReadFile(log).find("Error 13")) << c.what << ReadFile(log);
    EXPECT_FALSE(fs::exists(Target("Damaged"))) << c.what;
  }
  // A sound cabinet whose file is shorter than the File table says.
  builder.Cabinet("one.cab", {{"F0", "first"}, {"F1", payload.substr(0, 1000)}});
  EXPECT_EQ(msi::kInstallFailure, installer.InstallProduct(package.string(), ""));
  EXPECT_FALSE(fs::exists(Target("Damaged")));
  WriteFile(fs::path(package).parent_path() / "one.cab", good);
  EXPECT_EQ(msi::kSuccess, installer.InstallProduct(package.string(), ""));
  EXPECT_EQ(payload, ReadFile(Target("Damaged") / "b.txt"));
}

TEST_F(MsiInstallTest, NamesThatLeaveTheirFolderAreRefused) {
  struct Case {
    const char* what;
    std::string query;
  };
  const Case cases[] = {
      {"file name with ..", "UPDATE `File` SET `FileName` = '..' WHERE `File` = 'F0'"},
      {"file name with a separator", "UPDATE `File` SET `FileName` = 'x|../../evil' WHERE `File` = 'F0'"},
      {"absolute file name", "UPDATE `File` SET `FileName` = '" + sandbox.path("evil") + "' WHERE `File` = 'F0'"},
      {"folder name ..", "UPDATE `Directory` SET `DefaultDir` = '..' WHERE `Directory` = 'INSTALLDIR'"},
  };
  int n = 0;
  for (const auto& c : cases) {
    fs::path package = builder.Build("Evil" + std::to_string(n++), {{"", "a.txt", "a"}, {"sub", "b.txt", "b"}});
    PackageBuilder::Sql(package, c.query);
    EXPECT_EQ(msi::kInstallFailure, installer.InstallProduct(package.string(), "")) << c.what;
    EXPECT_TRUE(Tree(plat::GetFolder(plat::Folder::ProgramFiles)).empty()) << c.what;
    EXPECT_FALSE(fs::exists(sandbox.path("evil"))) << c.what;
  }
}

TEST_F(MsiInstallTest, ALinkOnTheWayIsNotFollowed) {
  fs::path package = builder.Build("Linked", {{"", "a.txt", "a"}, {"sub", "b.txt", "b"}});
  fs::path elsewhere = sandbox.path("elsewhere");
  fs::create_directories(elsewhere);
  fs::create_directories(Target("Linked"));
  fs::create_directory_symlink(elsewhere, Target("Linked") / "sub");
  EXPECT_EQ(msi::kInstallFailure, installer.InstallProduct(package.string(), ""));
  EXPECT_TRUE(Tree(elsewhere).empty());
  EXPECT_FALSE(fs::exists(Target("Linked") / "a.txt"));
  EXPECT_TRUE(fs::is_symlink(Target("Linked") / "sub"));
}

// --- messages, cancel, lock, log -------------------------------------------------------------------

TEST_F(MsiInstallTest, HandlerSeesResetsActionsAndProgressThatAddUp) {
  fs::path package = builder.Build("Talk", {{"", "a.txt", std::string(1000, 'a')}, {"s", "b.txt", std::string(234, 'b')}});
  Record(msi::logmode::kProgress | msi::logmode::kActionStart | msi::logmode::kActionData);
  ASSERT_EQ(msi::kSuccess, installer.InstallProduct(package.string(), ""));
  std::vector<std::string> progress;
  long reported = 0;
  int actionData = 0, actionStart = 0;
  for (const auto& m : messages) {
    if (m.type == msi::message::kProgress) {
      progress.push_back(m.text);
      long f2 = 0;
      if (std::sscanf(m.text.c_str(), "1: 2 2: %ld", &f2) == 1) reported += f2;
    }
    actionData += m.type == msi::message::kActionData;
    actionStart += m.type == msi::message::kActionStart;
  }
  ASSERT_GE(progress.size(), 3u);
  EXPECT_EQ("1: 0 2: 1234 3: 0 4: 0", progress[0]);
  EXPECT_EQ("1: 0 2: 1234 3: 0 4: 0", progress[1]);
  EXPECT_EQ(1234, reported);
  EXPECT_EQ(2, actionData);
  EXPECT_EQ(1, actionStart);
  EXPECT_NE(std::string::npos, messages[0].text.find("1: 0 2: 1234"));
}

TEST_F(MsiInstallTest, FilterDecidesWhichMessagesTheHandlerGets) {
  fs::path package = builder.Build("Quiet", {{"", "a.txt", "a"}});
  Record(0);
  ASSERT_EQ(msi::kSuccess, installer.InstallProduct(package.string(), ""));
  EXPECT_TRUE(messages.empty());
  Record(msi::logmode::kProgress);
  ASSERT_EQ(msi::kSuccess, installer.InstallProduct(package.string(), ""));
  ASSERT_FALSE(messages.empty());
  for (const auto& m : messages) EXPECT_EQ(msi::message::kProgress, m.type) << m.text;
  // Errors reach a handler that asks for them, with the flags of an error box.
  messages.clear();
  Record(msi::logmode::kError);
  EXPECT_EQ(msi::kInvalidCommandLine, installer.InstallProduct(package.string(), "A=\""));
  ASSERT_EQ(1u, messages.size());
  EXPECT_EQ(msi::message::kError | 0x10, messages[0].type);
}

TEST_F(MsiInstallTest, CancelFromTheHandlerRemovesWhatWasWritten) {
  std::vector<PackFile> files;
  for (int i = 0; i < 5; ++i) files.push_back({"sub" + std::to_string(i % 2), "f" + std::to_string(i), "data"});
  fs::path package = builder.Build("Stop", files);
  WriteFile(Target("Stop") / "sub0" / "f0", "kept from before");
  // Messages: reset, action start, reset, action info, then data and report per file.
  for (std::size_t cancelAt : {1u, 3u, 7u, 9u, 14u}) {
    messages.clear();
    Record(msi::logmode::kProgress | msi::logmode::kActionStart | msi::logmode::kActionData, cancelAt);
    EXPECT_EQ(msi::kUserExit, installer.InstallProduct(package.string(), "")) << cancelAt;
    EXPECT_EQ((std::map<std::string, std::string>{{"sub0/f0", "kept from before"}}), Tree(Target("Stop")))
        << cancelAt;
    EXPECT_FALSE(fs::exists(Target("Stop") / "sub1")) << cancelAt;
  }
}

TEST_F(MsiInstallTest, AnotherInstallationHoldingTheLockGives1618) {
  fs::path package = builder.Build("Locked", {{"", "a.txt", "a"}});
  msi::Installer first;
  // The first installation holds the lock while its handler runs; the second one comes in then.
  unsigned second = 0;
  first.SetExternalUi({[&](std::uint32_t, const std::string&) {
                         if (second == 0) second = installer.InstallProduct(package.string(), "");
                         return 0;
                       },
                       msi::logmode::kProgress});
  EXPECT_EQ(msi::kSuccess, first.InstallProduct(package.string(), ""));
  EXPECT_EQ(msi::kAlreadyRunning, second);
  // Held by another process.
  // The shell locks its own descriptor and becomes `sleep`, so the lock ends with this process.
  plat::Process holder = plat::Process::Start(
      {"sh", "-c", "exec 9<\"$0\" && flock -x 9 && exec sleep 30", msi::InstallLockPath()});
  for (int i = 0; i < 500; ++i) {  // until the holder has it (bounded)
    int fd = ::open(msi::InstallLockPath().c_str(), O_RDONLY | O_CLOEXEC);
    bool taken = fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) != 0;
    if (fd >= 0) ::close(fd);
    if (taken) break;
    ::usleep(10000);
  }
  EXPECT_EQ(msi::kAlreadyRunning, installer.InstallProduct(package.string(), ""));
  ::kill(holder.pid(), SIGTERM);
  holder.Wait();
  EXPECT_EQ(msi::kSuccess, installer.InstallProduct(package.string(), ""));
}

TEST_F(MsiInstallTest, VerboseLogIsAppendedWithActionsFilesAndSkippedTables) {
  std::string registry =
      "<Component Id=\"Extra\" Guid=\"*\"><RegistryValue Root=\"HKCU\" Key=\"Software\\Maker\" "
      "Name=\"v\" Type=\"string\" Value=\"1\" KeyPath=\"yes\"/></Component>\n";
  fs::path package = builder.Build("Logged", {{"", "one.txt", "1"}, {"d", "two.txt", "2"}}, registry);
  fs::path log = sandbox.path("install.log");
  WriteFile(log, "earlier line\n");
  installer.EnableLog({log.string(), 0x1FDF, true});
  ASSERT_EQ(msi::kSuccess, installer.InstallProduct(package.string(), "PROP=1"));
  std::string text = ReadFile(log);
  for (const char* expected : {"earlier line\n=== Verbose logging started: ", "Action start ",
                               ": InstallFiles.", "DestName=one.txt", "DestName=two.txt",
                               "Skipping action: WriteRegistryValues", "Action ended ",
                               "Return value 1.", "Installation completed successfully.",
                               "=== Logging stopped: "}) {
    EXPECT_NE(std::string::npos, text.find(expected)) << expected << "\n" << text;
  }
  // A mode without verbose and action bits appends the frame and the outcome only.
  installer.EnableLog({log.string(), msi::logmode::kInfo | msi::logmode::kError, true});
  ASSERT_EQ(msi::kSuccess, installer.InstallProduct(package.string(), ""));
  std::string added = ReadFile(log).substr(text.size());
  EXPECT_NE(std::string::npos, added.find("Installation completed successfully.")) << added;
  for (const char* absent : {"MSI (s)", "Action start", "File: "}) {
    EXPECT_EQ(std::string::npos, added.find(absent)) << absent << "\n" << added;
  }
}

}  // namespace
