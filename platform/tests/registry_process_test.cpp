// The registry across processes: concurrent writers, damaged hives and the machine-hive right.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "plat/registry.h"
#include "sandbox.h"

namespace plat::reg {
namespace {

namespace fs = std::filesystem;

// A forked child that runs a body and reports through a pipe.
struct Child {
  pid_t pid = -1;
  int reportFd = -1;
};

// Forks a child that runs `body`. Fork only from a thread that is alone in the process: a child
// forked while another thread holds a lock (the allocator's, under a sanitizer) waits forever.
Child StartChild(const std::function<std::string()>& body) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    close(fds[0]);
    std::string report;
    try {
      report = body();
    } catch (...) {
      report = "exception";
    }
    if (!report.empty() && write(fds[1], report.data(), report.size()) < 0) _exit(2);
    _exit(report.empty() ? 0 : 1);
  }
  close(fds[1]);
  if (pid < 0) {
    close(fds[0]);
    return {};
  }
  return {pid, fds[0]};
}

// What the child reported ("" when all went well), once it has ended.
std::string FinishChild(const Child& child) {
  if (child.pid < 0) return "fork failed";
  std::string report;
  char buf[512];
  for (ssize_t n; (n = read(child.reportFd, buf, sizeof buf)) > 0;) report.append(buf, n);
  close(child.reportFd);
  int status = 0;
  waitpid(child.pid, &status, 0);
  if (report.empty() && !(WIFEXITED(status) && WEXITSTATUS(status) == 0)) report = "child died";
  return report;
}

// Runs `body` in a forked child; returns what it reported ("" when all went well).
std::string InChild(const std::function<std::string()>& body) { return FinishChild(StartChild(body)); }

// Collects failed checks of a child as text.
struct Report {
  std::string text;
  void Expect(bool ok, const std::string& what) {
    if (!ok) text += what + "; ";
  }
};

std::string Tool(const std::string& args) {
  return std::string(BIN_DIR) + "/regtool " + args + " >/dev/null 2>&1 </dev/null";
}

class RegistryProcessTest : public ::testing::Test {
 protected:
  testing::Sandbox sandbox_;
};

TEST_F(RegistryProcessTest, TwoWritersLoseNothing) {
  constexpr int kValues = 150;
  auto writer = [](int who) {
    return [who] {
      for (int n = 0; n < kValues; ++n) {
        // Open, write, close: as the configuration store does.
        Key key;
        Status s = Key::Create(Root::CurrentUser, "Software\\Race", Access::Write, View::Default, key);
        if (s == kSuccess)
          s = key.SetValue("p" + std::to_string(who) + "_" + std::to_string(n), Value::Dword(n));
        if (s != kSuccess) return "write failed: " + StatusMessage(s);
      }
      return std::string();
    };
  };
  // Both start on a hive that does not exist yet, so they also race to create it.
  const Child a = StartChild(writer(1));
  const Child b = StartChild(writer(2));
  EXPECT_EQ("", FinishChild(a));
  EXPECT_EQ("", FinishChild(b));

  Key key;
  ASSERT_EQ(kSuccess, Key::Open(Root::CurrentUser, "Software\\Race", Access::Read, View::Default, key));
  std::vector<std::string> names;
  ASSERT_EQ(kSuccess, key.ValueNames(names));
  EXPECT_EQ(2u * kValues, names.size());
  Value v;
  EXPECT_EQ(kSuccess, key.QueryValue("p2_149", v));
  EXPECT_EQ(149u, v.AsDword());
}

// Enumeration by index seeks on from the previous index; a change made in between, by another
// handle or another process, must not leave it on a stale place.
TEST_F(RegistryProcessTest, EnumerationByIndexSeesChangesBetweenCalls) {
  struct Case {
    const char* what;
    std::function<void()> change;  // removes "a", the first value and subkey, and adds "z"
  };
  const Case cases[] = {
      {"another handle of this process",
       [] {
         Key key;
         ASSERT_EQ(kSuccess, Key::Open(Root::CurrentUser, "Software\\Enum", Access::Write,
                                       View::Default, key));
         ASSERT_EQ(kSuccess, key.DeleteValue("a"));
         ASSERT_EQ(kSuccess, key.SetValue("z", Value::Dword(0)));
         ASSERT_EQ(kSuccess, key.DeleteTree("a"));
         Key sub;
         ASSERT_EQ(kSuccess, key.CreateSub("z", Access::Write, sub));
       }},
      {"another process",
       [] {
         for (const char* args : {"delete 'HKCU\\Software\\Enum' /v a /f",
                                  "add 'HKCU\\Software\\Enum' /v z /d 0",
                                  "delete 'HKCU\\Software\\Enum\\a' /f",
                                  "add 'HKCU\\Software\\Enum\\z'"})
           ASSERT_EQ(0, std::system(Tool(args).c_str())) << args;
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Key key;
    ASSERT_EQ(kSuccess, Key::Create(Root::CurrentUser, "Software\\Enum", Access::Write,
                                    View::Default, key));
    ASSERT_EQ(kSuccess, key.DeleteTree(""));
    for (const char* name : {"a", "b", "c", "d"}) {
      ASSERT_EQ(kSuccess, key.SetValue(name, Value::Dword(1)));
      Key sub;
      ASSERT_EQ(kSuccess, key.CreateSub(name, Access::Write, sub));
    }
    std::string name;
    for (std::uint32_t i = 0; i < 2; ++i) {
      ASSERT_EQ(kSuccess, key.EnumValue(i, name));
      ASSERT_EQ(kSuccess, key.EnumKey(i, name));
    }
    c.change();
    // Index 2 is now what the lists hold at 2, not the one after the old index 1.
    std::vector<std::string> values, subKeys;
    ASSERT_EQ(kSuccess, key.ValueNames(values));
    ASSERT_EQ(kSuccess, key.SubKeyNames(subKeys));
    ASSERT_EQ((std::vector<std::string>{"b", "c", "d", "z"}), values);
    ASSERT_EQ((std::vector<std::string>{"b", "c", "d", "z"}), subKeys);
    for (std::uint32_t i = 2; i < 4; ++i) {
      ASSERT_EQ(kSuccess, key.EnumValue(i, name));
      EXPECT_EQ(values[i], name);
      ASSERT_EQ(kSuccess, key.EnumKey(i, name));
      EXPECT_EQ(subKeys[i], name);
    }
    EXPECT_EQ(kNoMoreItems, key.EnumValue(4, name));
    EXPECT_EQ(kNoMoreItems, key.EnumKey(4, name));
  }
}

TEST_F(RegistryProcessTest, DamagedHiveIsReportedAndTheOtherHiveWorks) {
  const std::string hive = HiveFile(Root::LocalMachine);
  struct Case {
    const char* name;
    std::function<void()> damage;
  };
  auto seed = [&] {
    ASSERT_EQ(0, std::system(Tool("add 'HKLM\\SOFTWARE\\Seed' /v x /t REG_BINARY /d " +
                                  std::string(6000, 'a') + " /f").c_str()));
    for (const char* extra : {"-wal", "-shm"}) fs::remove(hive + extra);
  };
  const Case cases[] = {
      {"garbage",
       [&] {
         fs::create_directories(fs::path(hive).parent_path());
         std::ofstream(hive, std::ios::binary) << std::string(8192, '\x5A');
       }},
      {"truncated",
       [&] {
         seed();
         fs::resize_file(hive, fs::file_size(hive) / 2);
       }},
      {"header only",
       [&] {
         seed();
         fs::resize_file(hive, 100);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(fs::path(hive).parent_path());
    c.damage();
    // The checks run in a child so that each case meets its file afresh.
    const std::string report = InChild([] {
      Report r;
      Key key;
      r.Expect(Key::Open(Root::LocalMachine, "SOFTWARE\\Seed", Access::Read, View::Default, key) ==
                   kBadDb,
               "open is not kBadDb");
      r.Expect(Key::Create(Root::LocalMachine, "SOFTWARE\\New", Access::Write, View::Default, key) ==
                   kBadDb,
               "create is not kBadDb");
      Key user;
      r.Expect(Key::Create(Root::CurrentUser, "Software\\Fine", Access::Write, View::Default, user) ==
                   kSuccess,
               "user hive broken");
      r.Expect(user.SetValue("x", Value::Dword(1)) == kSuccess, "user write failed");
      return r.text;
    });
    EXPECT_EQ("", report);
  }
}

// As root, an ordinary user is played by a child that gives up its rights.
TEST_F(RegistryProcessTest, MachineHiveNeedsRootOrOwnershipOfTheMachineRoot) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to play an ordinary user";
  constexpr uid_t kUser = 65534;
  // Something root wrote, for the user to read.
  ASSERT_EQ(0, std::system(Tool("add 'HKLM\\SOFTWARE\\Quillmark\\Common' /v Language /d zh_CN /f").c_str()));
  fs::permissions(sandbox_.root(), fs::perms::owner_all | fs::perms::group_read |
                                       fs::perms::group_exec | fs::perms::others_read |
                                       fs::perms::others_exec);
  for (const auto& entry : fs::recursive_directory_iterator(sandbox_.path("home")))
    ASSERT_EQ(0, chown(entry.path().c_str(), kUser, kUser));
  ASSERT_EQ(0, chown(sandbox_.path("home").c_str(), kUser, kUser));

  struct Case {
    bool ownsMachineRoot;
    Status machineWrite;
    std::string programFiles;
  };
  const Case cases[] = {
      {false, kAccessDenied, sandbox_.path("home/.local/opt")},
      {true, kSuccess, sandbox_.path("machine/opt")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.ownsMachineRoot ? "owns the machine root" : "ordinary user");
    const uid_t owner = c.ownsMachineRoot ? kUser : 0;
    ASSERT_EQ(0, chown(sandbox_.path("machine").c_str(), owner, owner));
    for (const auto& entry : fs::recursive_directory_iterator(sandbox_.path("machine")))
      ASSERT_EQ(0, chown(entry.path().c_str(), owner, owner));
    const std::string report = InChild([&] {
      Report r;
      if (setgid(kUser) != 0 || setuid(kUser) != 0) return std::string("setuid failed");
      r.Expect(CanWriteMachineHive() == c.ownsMachineRoot, "CanWriteMachineHive");

      Key key;
      r.Expect(Key::Open(Root::LocalMachine, "SOFTWARE\\Quillmark\\Common", Access::Read,
                         View::Default, key) == kSuccess,
               "machine read");
      Value v;
      r.Expect(key.QueryValue("Language", v) == kSuccess && v.AsString() == "zh_CN",
               "machine value");
      Key write;
      const Status open = Key::Open(Root::LocalMachine, "SOFTWARE", Access::Write, View::Default, write);
      r.Expect(open == c.machineWrite, "open for writing gave " + std::to_string(open));
      Key made;
      const Status create = Key::Create(Root::LocalMachine, "SOFTWARE\\Quillmark\\Mine",
                                        Access::Write, View::Default, made);
      r.Expect(create == c.machineWrite, "create gave " + std::to_string(create));
      if (c.machineWrite != kSuccess)
        r.Expect(key.DeleteSubKey("") == kAccessDenied, "delete allowed");

      Key user;
      r.Expect(Key::Create(Root::CurrentUser, "Software\\Quillmark\\Common", Access::Write,
                           View::Default, user) == kSuccess &&
                   user.SetValue("Language", Value::String("de_DE")) == kSuccess,
               "user write");

      Key cv;
      r.Expect(Key::Open(Root::LocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                         Access::Read, View::Default, cv) == kSuccess &&
                   cv.QueryValue("ProgramFilesDir", v) == kSuccess &&
                   v.AsString() == c.programFiles,
               "ProgramFilesDir is " + v.AsString().value_or("?"));
      return r.text;
    });
    EXPECT_EQ("", report);
  }
}

}  // namespace
}  // namespace plat::reg
