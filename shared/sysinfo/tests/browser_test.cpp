/*
 * Checks scBrowser::Open with fake browsers: shell scripts in a sandbox folder that is made the
 * whole PATH. Each script records its name and arguments in one shared record file, and
 * WaitForRecord reads that file back once it appears. The cases cover the order of the look-up
 * steps, quoting of an unquoted command with a blank, keeping a command's own arguments, and the
 * hand-over to the last resort. Here the last resort only records the address and reports success.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "registry_fixture.h"
#include "sandbox.h"
#include "shared/sysinfo/browser.h"

namespace {

using plat::reg::Root;

const std::string kClients = "SOFTWARE\\Clients\\StartMenuInternet";
// Blanks, quotes and an ampersand: any shell between us and the browser would split or eat them.
const std::string kAddress = "https://www.quillmark.example/visit/visit.php?page=a b&x=\"q\";y";

// Fake programs in a folder of their own that is the whole PATH: each writes its name and
// its arguments, one a line, to the same record file.
class OpenInBrowser : public ::testing::Test {
 protected:
  // PATH is replaced so that only the fake programs can be found. The destructor restores it, or
  // unsets it if there was none.
  OpenInBrowser() : bin_(sandbox_.path("bin")), record_(sandbox_.path("record.txt")) {
    std::filesystem::create_directories(bin_);
    const char* path = std::getenv("PATH");
    savedPath_ = path ? std::optional<std::string>(path) : std::nullopt;
    setenv("PATH", bin_.c_str(), 1);
  }
  ~OpenInBrowser() override {
    if (savedPath_) setenv("PATH", savedPath_->c_str(), 1);
    else unsetenv("PATH");
  }

  std::string AddProgram(const std::string& folder, const std::string& name) {
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/" + name;
    // The script writes a ".part" file and then moves it into place, so the record only appears
    // once it is complete. WaitForRecord relies on that.
    std::ofstream(file) << "#!/bin/sh\n"
                        << "{ echo '" << name << "'; for a in \"$@\"; do printf '%s\\n' \"$a\"; done;"
                        << " echo END; } > '" << record_ << ".part'\n"
                        << "exec /bin/mv '" << record_ << ".part' '" << record_ << "'\n";
    chmod(file.c_str(), 0755);
    return file;
  }
  // Puts the program in the PATH folder.
  std::string AddProgram(const std::string& name) { return AddProgram(bin_, name); }

  void RegisterClient(const std::string& client, const std::string& command) {
    WriteRegString(Root::LocalMachine, kClients + "\\" + client + "\\shell\\open\\command", "", command);
  }

  // The program that ran and its arguments. Waits for the detached program to finish writing.
  std::vector<std::string> WaitForRecord() {
    // Polls for up to 3000 × 10 ms, which is 30 seconds. On a timeout the stream stays empty, and
    // the comparison fails.
    for (int i = 0; i < 3000 && !std::filesystem::exists(record_); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    std::ifstream in(record_);
    std::vector<std::string> lines;
    // Lines after "END" are ignored.
    for (std::string line; std::getline(in, line) && line != "END";) lines.push_back(line);
    return lines;
  }

  bool Open() {
    // The last resort never launches anything. It stores the address, so a test can tell whether
    // the chain reached it.
    return scBrowser::Open(kAddress, [this](const std::string& address) {
      lastResortAddress_ = address;
      return true;
    });
  }

  plat::testing::Sandbox sandbox_;
  std::string bin_;
  std::string record_;
  std::optional<std::string> savedPath_;
  std::optional<std::string> lastResortAddress_;
};

TEST_F(OpenInBrowser, TriesUserThenMachineDefaultThenRegisteredClientsThenDesktop) {
  struct Case {
    const char* what;
    std::optional<std::string> userDefault, machineDefault;
    std::vector<std::pair<std::string, std::string>> clients;  // name, program (or "" for none)
    std::string expected;
  };
  // A user default of "" or "Unknown" falls through to the machine default. Registered clients are
  // tried in enumeration order: Alpha (no command, and no such program) comes before Beta, which
  // starts browser-c, ahead of Zeta. browser-d has no command, but its name runs from PATH.
  // Without clients the fake xdg-open is expected, through the desktop step.
  const Case cases[] = {
      {"user default", "UserPick", "MachinePick",
       {{"UserPick", "browser-a"}, {"MachinePick", "browser-b"}}, "browser-a"},
      {"empty user default", "", "MachinePick",
       {{"UserPick", "browser-a"}, {"MachinePick", "browser-b"}}, "browser-b"},
      {"user default without command", "Unknown", "MachinePick",
       {{"MachinePick", "browser-b"}}, "browser-b"},
      {"registered clients in order", std::nullopt, std::nullopt,
       {{"Zeta", "browser-a"}, {"Alpha", ""}, {"Beta", "browser-c"}}, "browser-c"},
      {"client name as program", std::nullopt, std::nullopt,
       {{"aaa", ""}, {"browser-d", ""}, {"zzz", "browser-a"}}, "browser-d"},
      {"no client", std::nullopt, std::nullopt, {}, "xdg-open"},
  };
  for (const char* name : {"browser-a", "browser-b", "browser-c", "browser-d", "xdg-open"})
    AddProgram(name);

  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Both Clients trees and the record are removed before each case, so earlier cases leave
    // nothing behind.
    plat::reg::Key machine;
    ASSERT_EQ(plat::reg::Key::Create(Root::LocalMachine, "SOFTWARE", plat::reg::Access::Write,
                                     plat::reg::View::Default, machine), plat::reg::kSuccess);
    machine.DeleteTree("Clients");
    plat::reg::Key user;
    ASSERT_EQ(plat::reg::Key::Create(Root::CurrentUser, "SOFTWARE", plat::reg::Access::Write,
                                     plat::reg::View::Default, user), plat::reg::kSuccess);
    user.DeleteTree("Clients");
    std::filesystem::remove(record_);

    if (c.userDefault) WriteRegString(Root::CurrentUser, kClients, "", *c.userDefault);
    if (c.machineDefault) WriteRegString(Root::LocalMachine, kClients, "", *c.machineDefault);
    for (const auto& [client, program] : c.clients) {
      // An empty program writes only the client key, without a command.
      if (program.empty()) WriteRegKey(Root::LocalMachine, kClients + "\\" + client);
      else RegisterClient(client, bin_ + "/" + program);
    }

    EXPECT_TRUE(Open());
    EXPECT_EQ(WaitForRecord(), (std::vector<std::string>{c.expected, kAddress}));
    // In every case a client or the desktop step starts, so the last resort is never reached.
    EXPECT_FALSE(lastResortAddress_);
  }
}

TEST_F(OpenInBrowser, QuotesARegisteredCommandWithBlanks) {
  // The folder name has a blank, and the path is registered unquoted. Quoting keeps it as one
  // program.
  const std::string program = AddProgram(sandbox_.path("Program Files/Browser"), "browser");
  WriteRegString(Root::CurrentUser, kClients, "", "Spaced");
  RegisterClient("Spaced", program);  // unquoted, with a blank

  EXPECT_TRUE(Open());
  EXPECT_EQ(WaitForRecord(), (std::vector<std::string>{"browser", kAddress}));
}

TEST_F(OpenInBrowser, KeepsTheArgumentsOfAQuotedCommand) {
  AddProgram("browser-a");
  // The quoted program comes with an argument of its own, which must stay between the program and
  // the address.
  RegisterClient("Args", "\"" + bin_ + "/browser-a\" --new-window");

  EXPECT_TRUE(Open());
  EXPECT_EQ(WaitForRecord(), (std::vector<std::string>{"browser-a", "--new-window", kAddress}));
}

TEST_F(OpenInBrowser, HandsOverToTheLastResortWhenNothingStarts) {
  // The command names a file that does not exist. No fake xdg-open is created in this test, and
  // "Broken" is not a program, so only the last resort is left.
  RegisterClient("Broken", bin_ + "/missing-browser");

  EXPECT_TRUE(Open());
  EXPECT_EQ(lastResortAddress_, kAddress);
}

}  // namespace
