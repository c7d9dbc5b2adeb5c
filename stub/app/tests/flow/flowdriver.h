// Driving a whole run of the stub from a test: runs in a process group of their own (so that a
// test can kill a launcher together with its run copy), the command of the autostart entry that
// stands in for RunOnce, and the keyboard on the stub's window (xdotool on the test's display)
// guided by the test watch of the watched pages (flow/pagewatch.js). Use from the test's thread.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "plat/process.h"

namespace stubtest {

// A program started as the leader of a new process group; what it starts stays in the group
// unless it makes a group of its own. The destructor kills a group still running.
class GroupRun {
 public:
  explicit GroupRun(const std::vector<std::string>& argv);
  ~GroupRun();
  GroupRun(const GroupRun&) = delete;
  GroupRun& operator=(const GroupRun&) = delete;

  bool valid() const { return process_.valid(); }
  bool Ended();
  // The exit code once the program has ended; nullopt when it has not within `seconds` (a bound
  // against a hung run; the group is killed then).
  std::optional<int> Wait(int seconds = 300);
  // SIGKILL to every process of the group, then the leader's end is awaited.
  void KillGroup();

 private:
  plat::Process process_;
};

// What the test watch recorded under HKCU\SOFTWARE\StubTest\Flow.
struct PageWatch {
  std::string page;                // the page shown now
  std::vector<std::string> pages;  // every page shown, in order
  std::string focus;               // id of the focused control, "" for none
  std::string focusMoves;          // changes with every move of the focus
};
PageWatch ReadPageWatch();

// Waits until the watch shows one of `pages`: that page, or "" when `run` ended first or after
// `seconds`.
std::string WaitForPage(GroupRun& run, const std::vector<std::string>& pages, int seconds = 120);

// The keyboard on the stub's visible window.
class Keyboard {
 public:
  // Finds the window (waits for it a bounded while); found() says whether it is there.
  Keyboard();
  bool found() const { return !window_.empty(); }

  // Presses `key` (an xdotool key name such as "Tab", "Return", "space", "ctrl+a").
  bool Key(const std::string& key);
  // Types `text` into the focused control.
  bool Type(const std::string& text);
  // Moves the focus with Tab until the control `id` has it; false when Tab does not reach it.
  bool FocusById(const std::string& id);
  // Focuses the control `id` by Tab and activates it with Return.
  bool Press(const std::string& id);

 private:
  std::string window_;
};

// The command of the autostart entry `name` (as the desktop runs it: its Exec line after the
// key file's escapes, split as a shell splits it); empty when there is no such entry.
std::vector<std::string> AutostartCommand(const std::string& name);

}  // namespace stubtest
