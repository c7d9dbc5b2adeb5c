#include "plat/folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "sandbox.h"

namespace {

namespace fs = std::filesystem;
using plat::Folder;
using plat::GetFolder;

class FoldersTest : public ::testing::Test {
 protected:
  plat::testing::Sandbox sandbox;
};

TEST_F(FoldersTest, EveryFolderFollowsTheSandbox) {
  const struct {
    Folder folder;
    const char* rel;
  } cases[] = {
      {Folder::Desktop, "home/Desktop"},
      {Folder::CommonDesktop, "machine/etc/skel/Desktop"},
      {Folder::Programs, "home/.local/share/applications"},
      {Folder::CommonPrograms, "machine/usr/local/share/applications"},
      {Folder::AppData, "home/.config"},
      {Folder::LocalAppData, "home/.local/share"},
      {Folder::CommonAppData, "machine/var/lib"},
      {Folder::ProgramFiles, "machine/opt"},
      {Folder::ProgramFilesX86, "machine/opt/i386-linux-gnu"},
      {Folder::Temp, "tmp"},
  };
  for (const auto& c : cases) EXPECT_EQ(GetFolder(c.folder), sandbox.path(c.rel)) << c.rel;
}

TEST_F(FoldersTest, DefaultsWhenVariablesAreUnsetOrRelative) {
  unsetenv("TMPDIR");
  unsetenv("XDG_CONFIG_HOME");
  setenv("XDG_DATA_HOME", "relative/data", 1);  // not absolute: ignored
  setenv("MACHINE_ROOT", "/", 1);
  EXPECT_EQ(GetFolder(Folder::Temp), "/tmp");
  EXPECT_EQ(GetFolder(Folder::AppData), sandbox.path("home/.config"));
  EXPECT_EQ(GetFolder(Folder::Programs), sandbox.path("home/.local/share/applications"));
  EXPECT_EQ(GetFolder(Folder::CommonAppData), "/var/lib");
  EXPECT_EQ(plat::MachineRoot(), "/");
  unsetenv("MACHINE_ROOT");
  EXPECT_EQ(GetFolder(Folder::CommonPrograms), "/usr/local/share/applications");
}

TEST_F(FoldersTest, TrailingSeparatorsAreDropped) {
  setenv("MACHINE_ROOT", (sandbox.path("machine") + "//").c_str(), 1);
  setenv("TMPDIR", (sandbox.path("tmp") + "/").c_str(), 1);
  EXPECT_EQ(GetFolder(Folder::CommonAppData), sandbox.path("machine/var/lib"));
  EXPECT_EQ(plat::MachineRoot(), sandbox.path("machine"));
  EXPECT_EQ(GetFolder(Folder::Temp), sandbox.path("tmp"));
}

TEST_F(FoldersTest, DesktopComesFromUserDirs) {
  const struct {
    const char* line;
    std::string expected;
  } cases[] = {
      {"XDG_DESKTOP_DIR=\"$HOME/Schreibtisch\"", sandbox.path("home/Schreibtisch")},
      {"  XDG_DESKTOP_DIR=\"/srv/desk top/\"", "/srv/desk top"},
      {"XDG_DOWNLOAD_DIR=\"$HOME/Downloads\"", sandbox.path("home/Desktop")},
  };
  for (const auto& c : cases) {
    std::ofstream(sandbox.path("home/.config/user-dirs.dirs"))
        << "# written by xdg-user-dirs-update\n" << c.line << "\n";
    EXPECT_EQ(GetFolder(Folder::Desktop), c.expected) << c.line;
  }
}

// The folder that ProgramFiles gives in a child running as the "nobody" account.
std::string ProgramFilesAsNobody() {
  int fds[2];
  if (pipe(fds) != 0) return "pipe failed";
  pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    if (setuid(65534) != 0) _exit(1);
    std::string folder = GetFolder(Folder::ProgramFiles);
    if (write(fds[1], folder.data(), folder.size()) < 0) _exit(1);
    _exit(0);
  }
  close(fds[1]);
  std::string result;
  char buffer[512];
  ssize_t n;
  while ((n = read(fds[0], buffer, sizeof buffer)) > 0) result.append(buffer, n);
  close(fds[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  return result;
}

TEST_F(FoldersTest, ProgramFilesNeedsMachineRights) {
  // Root, or the owner of the sandbox's machine root: the machine-wide folder.
  EXPECT_EQ(GetFolder(Folder::ProgramFiles), sandbox.path("machine/opt"));
  // Anyone else: a per-user folder.
  if (geteuid() == 0) {
    EXPECT_EQ(ProgramFilesAsNobody(), sandbox.path("home/.local/opt"));
  } else {
    setenv("MACHINE_ROOT", "/", 1);
    EXPECT_EQ(GetFolder(Folder::ProgramFiles), sandbox.path("home/.local/opt"));
  }
}

TEST_F(FoldersTest, PrivateTempFoldersAreFreshAndOnlyOurs) {
  const std::string first = plat::CreatePrivateTempFolder("qmtest-");
  const std::string second = plat::CreatePrivateTempFolder("qmtest-");
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_NE(first, second);
  for (const std::string& folder : {first, second}) {
    EXPECT_EQ(fs::path(folder).parent_path(), fs::path(sandbox.path("tmp")));
    EXPECT_EQ(fs::path(folder).filename().string().rfind("qmtest-", 0), 0u) << folder;
    struct stat st {};
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
  }
  setenv("TMPDIR", sandbox.path("no/such/folder").c_str(), 1);
  EXPECT_EQ(plat::CreatePrivateTempFolder("qmtest-"), "");
}

std::uint32_t TickOfFolder(const std::string& path) {
  std::string name = fs::path(path).filename().string();
  EXPECT_EQ(name.find_first_not_of("0123456789abcdef"), std::string::npos) << name;
  return static_cast<std::uint32_t>(std::stoul(name, nullptr, 16));
}

TEST_F(FoldersTest, TickCountFolderIsNamedByTheTickInHex) {
  std::uint32_t before = plat::TickCount();
  std::string folder = plat::CreateTickCountFolder();
  std::uint32_t after = plat::TickCount();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(fs::path(folder).parent_path(), fs::path(sandbox.path("tmp")));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_LE(TickOfFolder(folder) - before, after - before);
}

TEST_F(FoldersTest, TickCountFolderCountsOnPastTakenNames) {
  const std::string parent = sandbox.path("parent");
  fs::create_directory(parent);
  std::uint32_t before = plat::TickCount();
  const std::uint32_t taken = 300;
  for (std::uint32_t i = 0; i <= taken; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "%x", before + i);
    fs::create_directory(parent + "/" + name);
  }
  std::string folder = plat::CreateTickCountFolder(parent);
  std::uint32_t after = plat::TickCount();
  ASSERT_FALSE(folder.empty());
  // The first free number: just past the taken names, or the tick itself once it got there.
  std::uint32_t firstFree = before + taken + 1;
  std::uint32_t latest = (after - before > taken + 1) ? after : firstFree;
  EXPECT_LE(TickOfFolder(folder) - firstFree, latest - firstFree);
}

TEST_F(FoldersTest, TickCountFolderFailsWithoutParent) {
  EXPECT_EQ(plat::CreateTickCountFolder(sandbox.path("missing")), "");
}

TEST_F(FoldersTest, ExecutablePathIsThisProgram) {
  std::string exe = plat::ExecutablePath();
  EXPECT_EQ(fs::path(exe).filename(), "platform_tests");
  EXPECT_TRUE(fs::equivalent(exe, "/proc/self/exe"));
}

TEST_F(FoldersTest, DeleteAtRestartRemovesAtOnce) {
  std::string file = sandbox.path("tmp/UninstallTemp1.exe");
  std::ofstream(file) << "x";
  std::string folder = sandbox.path("tmp/empty");
  fs::create_directory(folder);
  EXPECT_TRUE(plat::DeleteAtRestart(file));
  EXPECT_TRUE(plat::DeleteAtRestart(folder));
  EXPECT_FALSE(fs::exists(file));
  EXPECT_FALSE(fs::exists(folder));
  EXPECT_FALSE(plat::DeleteAtRestart(file));
}

}  // namespace
