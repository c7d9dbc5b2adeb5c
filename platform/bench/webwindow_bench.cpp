// Round trips per second of the web window's synchronous script channel: a page calls the
// channel in a loop and reports how long the calls took. Needs a display (xvfb-run).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "plat/webwindow.h"

namespace {

// This many echo round trips are made before the page reports its time.
constexpr int kCalls = 20000;

class CountingEvents : public plat::ui::WebWindowEvents {
 public:
  std::string result;
  // A request starting "done:" carries the page's elapsed milliseconds after the 5-character
  // prefix. Any other request is echoed back, so each call makes a full round trip.
  std::string OnScriptCall(std::string_view request) override {
    if (request.rfind("done:", 0) == 0) {
      result = std::string(request.substr(5));
      return {};
    }
    return std::string(request);  // echo
  }
  void OnLoadComplete() override {}
  void OnCloseRequest() override {}
  void OnRefused(std::string_view) override {}
};

}  // namespace

int main() {
  if (!plat::ui::InitUi()) {
    std::fprintf(stderr, "no display (run under xvfb-run)\n");
    return 1;
  }
  char folderTemplate[] = "/tmp/webwindow-bench-XXXXXX";
  if (!mkdtemp(folderTemplate)) return 1;
  const std::string folder = folderTemplate;
  // The page calls window.bench kCalls times with small JSON texts, then sends "done:" with the
  // elapsed time from performance.now().
  std::ofstream(folder + "/bench.html") << "<!DOCTYPE html><script>\n"
                                           "var n = " << kCalls << ", start = performance.now();\n"
                                           "for (var i = 0; i < n; ++i) window.bench('{\"id\":' + i + '}');\n"
                                           "window.bench('done:' + (performance.now() - start));\n"
                                           "</script>\n";
  CountingEvents events;
  auto window = plat::ui::WebWindow::Create(
      {"WebWindowBench", folder, "bench.html", "window.bench = function (t) { return call(t); };"}, events);
  if (!window) {
    std::fprintf(stderr, "the window could not be made\n");
    return 1;
  }
  // The loop runs until OnScriptCall stores the elapsed time. The time is sent as text, so once
  // stored the result is not empty.
  window->RunUntil([&] { return !events.result.empty(); });
  const double milliseconds = std::strtod(events.result.c_str(), nullptr);
  std::printf("channel: %d round trips in %.0f ms = %.0f calls/s\n", kCalls, milliseconds,
              kCalls / (milliseconds / 1000.0));
  // The window is closed before its page folder is removed.
  window.reset();
  std::filesystem::remove_all(folder);
  return 0;
}
