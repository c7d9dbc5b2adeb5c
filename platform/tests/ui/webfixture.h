// Test support for the web window: a sandbox with a content folder of pages, events that
// record what the window reports, and a bounded run of the UI loop.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "plat/webwindow.h"
#include "sandbox.h"

namespace plat::ui::testing {

// What a window reported, in order. Script calls are answered by `reply` (empty by default).
class RecordingEvents : public WebWindowEvents {
 public:
  std::function<std::string(std::string_view)> reply;
  std::vector<std::string> calls;
  std::vector<std::string> refused;
  int loads = 0;
  int closeRequests = 0;

  std::string OnScriptCall(std::string_view request) override;
  void OnLoadComplete() override { ++loads; }
  void OnCloseRequest() override { ++closeRequests; }
  void OnRefused(std::string_view what) override { refused.emplace_back(what); }

  bool Called(std::string_view request) const;
  // Whether a refused address starts with `prefix`.
  bool RefusedStartingWith(std::string_view prefix) const;
};

// The bridge script of the tests: the page reaches the channel as window.test(text).
inline constexpr const char* kTestBridge = "window.test = function (text) { return call(text); };";

// The standard output of a shell command (xprop, xdotool), or "" when it fails.
std::string CommandOutput(const std::string& command);

// The X window id of a toplevel widget (realised here when it is not yet) or of a web window.
unsigned long XWindowId(void* gtkWidget);
unsigned long XWindowId(WebWindow& window);

class WebWindowTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // Writes a file below the content folder.
  void WritePage(const std::string& relative, const std::string& content);
  std::string contentFolder() const { return sandbox_.path("content"); }
  std::string outsidePath(const std::string& name) const { return sandbox_.path(name); }

  // Creates the window on `startPage` with the test bridge (fails the test when it cannot).
  std::unique_ptr<WebWindow> Open(const std::string& startPage = "index.html");

  // The window on `startPage` shown at (0, 0) with the size asked, once the page has loaded and
  // the X server shows the window; nullptr (and a failed test) when that does not come.
  std::unique_ptr<WebWindow> OpenShown(const std::string& startPage, int width, int height);

  // Runs the UI loop until `done` or a generous bound (a hung engine fails the test instead of
  // the run). Returns done().
  bool RunUntil(WebWindow& window, const std::function<bool()>& done);
  // Runs the loop until the X server shows the window (GTK's own "mapped" comes before that).
  bool RunUntilViewable(WebWindow& window);
  // Runs the loop until the page has called the channel with `request`.
  bool RunUntilCalled(WebWindow& window, std::string_view request);

  plat::testing::Sandbox sandbox_;
  RecordingEvents events_;
};

}  // namespace plat::ui::testing
