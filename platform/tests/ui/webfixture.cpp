/*
 * Test support for web windows. RecordingEvents logs script calls and refusals, and helpers give
 * command output and X window ids. The WebWindowTest fixture writes pages, opens windows and runs
 * the UI loop until a condition holds or 30 seconds pass. SetUp must have run InitUi before Open,
 * and OpenShown waits for a page load and for X to report the window viewable.
 */
#include "webfixture.h"

#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace plat::ui::testing {

namespace {
constexpr unsigned kGiveUpSeconds = 30;
}

// Each request is kept in order. The reply comes from the reply callback when set, or is empty
// otherwise.
std::string RecordingEvents::OnScriptCall(std::string_view request) {
  calls.emplace_back(request);
  return reply ? reply(request) : std::string();
}

bool RecordingEvents::Called(std::string_view request) const {
  return std::find(calls.begin(), calls.end(), request) != calls.end();
}

bool RecordingEvents::RefusedStartingWith(std::string_view prefix) const {
  // compare(0, n, prefix) is a prefix test; shorter strings never match.
  return std::any_of(refused.begin(), refused.end(),
                     [&](const std::string& what) { return what.compare(0, prefix.size(), prefix) == 0; });
}

std::string CommandOutput(const std::string& command) {
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  std::string output;
  char buffer[512];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
  // The output is kept only when the command exited with status 0, and is empty otherwise.
  return pclose(pipe) == 0 ? output : std::string();
}

unsigned long XWindowId(void* gtkWidget) {
  GtkWidget* widget = GTK_WIDGET(gtkWidget);
  // Realizing first ensures the GDK window exists before its XID is read.
  gtk_widget_realize(widget);
  return gdk_x11_window_get_xid(gtk_widget_get_window(widget));
}

unsigned long XWindowId(WebWindow& window) { return XWindowId(window.NativeWindow()); }

void WebWindowTest::SetUp() {
  ASSERT_TRUE(InitUi()) << "no display (run under xvfb-run)";
  std::filesystem::create_directories(contentFolder());
}

void WebWindowTest::WritePage(const std::string& relative, const std::string& content) {
  const std::filesystem::path path = contentFolder() + "/" + relative;
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::unique_ptr<WebWindow> WebWindowTest::Open(const std::string& startPage) {
  auto window = WebWindow::Create({"StubTestWindow", contentFolder(), startPage, kTestBridge}, events_);
  EXPECT_TRUE(window) << "the window could not be made";
  return window;
}

std::unique_ptr<WebWindow> WebWindowTest::OpenShown(const std::string& startPage, int width, int height) {
  auto window = Open(startPage);
  if (!window) return nullptr;
  window->MoveResize(0, 0, width, height);
  // Waits until at least one page load was counted and the X window is viewable.
  if (!RunUntil(*window, [&] { return events_.loads > 0; }) || !RunUntilViewable(*window)) {
    ADD_FAILURE() << "the window was not shown with its page";
    return nullptr;
  }
  return window;
}

bool WebWindowTest::RunUntil(WebWindow& window, const std::function<bool()>& done) {
  bool gaveUp = false;
  // The timer sets gaveUp on the loop after 30 seconds, which ends the wait below.
  const guint bound = g_timeout_add_seconds(
      kGiveUpSeconds,
      [](gpointer flag) -> gboolean {
        *static_cast<bool*>(flag) = true;
        return G_SOURCE_REMOVE;
      },
      &gaveUp);
  window.RunUntil([&] { return gaveUp || done(); });
  // A fired source has already removed itself through G_SOURCE_REMOVE, so only a pending one is
  // removed here.
  if (!gaveUp) g_source_remove(bound);
  // done() is checked again, so a condition met just as the timer fired still counts.
  return done();
}

bool WebWindowTest::RunUntilViewable(WebWindow& window) {
  const std::string query = "xwininfo -id " + std::to_string(XWindowId(window));
  // Each check starts an xwininfo process and looks for "IsViewable" in its output.
  return RunUntil(window, [&] { return CommandOutput(query).find("IsViewable") != std::string::npos; });
}

bool WebWindowTest::RunUntilCalled(WebWindow& window, std::string_view request) {
  return RunUntil(window, [&] { return events_.Called(request); });
}

}  // namespace plat::ui::testing
