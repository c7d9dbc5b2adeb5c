/*
 * Helpers that let a flow test drive a whole stub run. A program is started under setsid so that
 * its process group can be polled and killed together. Page and focus values are read back from
 * the test watch's registry key, and waits poll them every 20 ms up to a bound in seconds. The
 * keyboard first finds the stub's window with xdotool search, then sends keys and text to that
 * window id, using focus changes seen in the watch to step through the controls. The autostart
 * entry's Exec line is turned back into an argument vector.
 */
#include "flowdriver.h"

#include <glib.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <thread>

#include "plat/registry.h"
#include "plat/runonce.h"
#include "regread.h"

namespace stubtest {

namespace {

constexpr auto kPoll = std::chrono::milliseconds(20);
// Must match kPoll: 50 polls of 20 ms make one second, the unit in which every bound below is
// given.
constexpr int kPollsPerSecond = 50;
constexpr int kMostTabs = 40;  // more controls than any page has

// A value that is missing reads as "", so an empty page or focus means that none is recorded.
std::string WatchValue(const std::string& name) {
  return plat::testing::ReadString(plat::reg::Root::CurrentUser, "SOFTWARE\\StubTest\\Flow", name)
      .value_or("");
}

// Splitting on commas: "a,b" gives {"a","b"}, "" gives {}, "a," gives {"a"} and ",a" gives
// {"","a"}.
std::vector<std::string> SplitList(const std::string& text) {
  std::vector<std::string> items;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(',', at), text.size());
    items.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return items;
}

// The first line that the fixed command `command` prints.
std::string FirstLine(const char* command) {
  std::string text;
  if (std::FILE* pipe = popen(command, "r")) {
    char buffer[256];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) text.append(buffer, n);
    pclose(pipe);
  }
  // With no newline the whole output is returned; with no output, or a failed popen, the result is
  // "".
  return text.substr(0, text.find('\n'));
}

bool Xdotool(std::vector<std::string> args) {
  args.insert(args.begin(), "xdotool");
  return plat::RunAndWait(args) == 0;
}

}  // namespace

GroupRun::GroupRun(const std::vector<std::string>& argv) {
  // setsid makes the program the leader of a new session and process group: started by
  // posix_spawn it is no group leader yet, so it executes the program itself.
  std::vector<std::string> command{"setsid"};
  command.insert(command.end(), argv.begin(), argv.end());
  process_ = plat::Process::Start(command);
}

GroupRun::~GroupRun() {
  // Only a leader still running triggers the kill; processes left in the group after the leader's
  // own end are not touched here.
  if (valid() && !Ended()) KillGroup();
}

bool GroupRun::Ended() { return process_.TryWait().has_value(); }

std::optional<int> GroupRun::Wait(int seconds) {
  // The default of 300 seconds means 15000 polls of 20 ms before the group is killed.
  for (int i = 0; i < seconds * kPollsPerSecond; ++i) {
    if (auto code = process_.TryWait()) return code;
    std::this_thread::sleep_for(kPoll);
  }
  KillGroup();
  return std::nullopt;
}

void GroupRun::KillGroup() {
  if (!valid()) return;
  // The negative pid addresses the whole process group, whose id is the leader's pid because
  // setsid made it the group leader.
  kill(-process_.pid(), SIGKILL);
  // Reaps the killed leader, so Ended and the pid reflect a finished process.
  process_.Wait();
}

PageWatch ReadPageWatch() {
  return {WatchValue("page"), SplitList(WatchValue("pages")), WatchValue("focus"),
          WatchValue("focusMoves")};
}

std::string WaitForPage(GroupRun& run, const std::vector<std::string>& pages, int seconds) {
  const auto shown = [&]() -> std::string {
    const std::string page = WatchValue("page");
    return std::find(pages.begin(), pages.end(), page) != pages.end() ? page : "";
  };
  for (int i = 0; i < seconds * kPollsPerSecond; ++i) {
    // When the run has ended, the watch is read once more, so a page recorded just before the end
    // still counts.
    if (const std::string page = shown(); !page.empty() || run.Ended()) return page.empty() ? shown() : page;
    std::this_thread::sleep_for(kPoll);
  }
  return "";
}

Keyboard::Keyboard() {
  // Waits up to 30 seconds, 1500 polls, for the window to become visible.
  for (int i = 0; i < 30 * kPollsPerSecond && window_.empty(); ++i) {
    // When several windows match, only the first id printed is used.
    window_ = FirstLine("xdotool search --onlyvisible --classname HTMLUI 2>/dev/null");
    if (window_.empty()) std::this_thread::sleep_for(kPoll);
  }
}

bool Keyboard::Key(const std::string& key) {
  return found() && Xdotool({"windowfocus", "--sync", window_, "key", "--clearmodifiers", key});
}

bool Keyboard::Type(const std::string& text) {
  return found() && Xdotool({"windowfocus", "--sync", window_, "type", "--delay", "20", "--", text});
}

bool Keyboard::FocusById(const std::string& id) {
  for (int tabs = 0; tabs <= kMostTabs; ++tabs) {
    // The move counter is read before Tab is pressed, so the wait below can see that this Tab
    // changed it.
    const std::string moves = WatchValue("focusMoves");
    if (WatchValue("focus") == id) return true;
    if (!Key("Tab")) return false;
    // The watch records each move; the bound covers a Tab that moved nothing it could see.
    for (int i = 0; i < 2 * kPollsPerSecond && WatchValue("focusMoves") == moves; ++i)
      std::this_thread::sleep_for(kPoll);
  }
  return false;
}

bool Keyboard::Press(const std::string& id) { return FocusById(id) && Key("Return"); }

std::vector<std::string> AutostartCommand(const std::string& name) {
  std::unique_ptr<GKeyFile, decltype(&g_key_file_free)> file(g_key_file_new(), g_key_file_free);
  if (!g_key_file_load_from_file(file.get(), plat::AutostartEntryPath(name).c_str(),
                                 G_KEY_FILE_NONE, nullptr))
    return {};
  std::unique_ptr<gchar, decltype(&g_free)> exec(
      g_key_file_get_string(file.get(), G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_EXEC,
                            nullptr),
      g_free);
  if (!exec) return {};
  // "%%" is how an Exec line writes a percent sign; it holds no other field codes.
  std::string line;
  // Collapses "%%" to "%": at the first percent sign one '%' is appended and the second is
  // skipped.
  for (const char* c = exec.get(); *c; ++c) {
    line += *c;
    if (c[0] == '%' && c[1] == '%') ++c;
  }
  gint argc = 0;
  gchar** argv = nullptr;
  // An unparsable line, such as one with unbalanced quotes, yields an empty command.
  if (!g_shell_parse_argv(line.c_str(), &argc, &argv, nullptr)) return {};
  // The strings are copied into the returned vector before the array is freed.
  std::unique_ptr<gchar*, decltype(&g_strfreev)> owned(argv, g_strfreev);
  return std::vector<std::string>(argv, argv + argc);
}

}  // namespace stubtest
