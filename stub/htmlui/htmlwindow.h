// The host of the stub's window: creates the window on the package's first page, gives the page
// the bridge as window.external, answers the window's events (close request, page loaded) and
// runs the loop until the close flag is set. The script side of the bridge (bridge.js, run
// before the page's own scripts) turns window.external into calls of the HtmlExternal.
//
// Threads: the UI thread only, except that ScriptFunction handles it hands out may be called
// from any thread (see dispatch.h).
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "plat/webwindow.h"
#include "stub/htmlui/htmlexternal.h"
#include "stub/htmlui/scriptcallbacks.h"

namespace stubframework::htmlui {

inline constexpr const char* kWindowClassName = "HTMLUI";

// Where the window goes for a client size: the placement rule with every input given.
// `dpi` is the pixels per inch of the coordinates (96 for logical pixels); `frame` adds the
// window's frame to the client size (0 for the stub's window, which has none); `reference` is
// the owner's rectangle or, without an owner, the work area itself.
struct Placement {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
Placement ComputePlacement(int clientWidth, int clientHeight, int dpi, const plat::ui::Rect& reference,
                           const plat::ui::Rect& workArea);

class HtmlWindow {
 public:
  // Creates the window on `folder` + `page` (the bridge's window is set to it). nullptr when it
  // cannot be made (see plat::ui::WebWindow::Create).
  static std::unique_ptr<HtmlWindow> Create(const std::string& folder, const std::string& page,
                                            HtmlExternal& bridge);
  ~HtmlWindow();  // the bridge is told that there is no window any more

  // Runs the loop until the close flag is set.
  void Run();
  bool closeFlag() const { return closeFlag_; }
  void SetCloseFlag() { closeFlag_ = true; }

  plat::ui::WebWindow& web() { return *web_; }

 private:
  class Events;
  explicit HtmlWindow(HtmlExternal& bridge);
  HtmlExternal& bridge_;
  // Carries the jobs' calls of page functions; closed when the window goes, so that handles
  // the jobs still hold reach nothing.
  std::shared_ptr<ScriptChannel> channel_;
  std::unique_ptr<Events> events_;
  std::unique_ptr<plat::ui::WebWindow> web_;
  bool closeFlag_ = false;
};

// The script of the page's side of the bridge (bridge.js), built into the program.
extern const char* const kBridgeScript;

// Create and run, as the main run uses it: false at once when the window cannot be made.
bool CreateAndRun(const std::string& folder, const std::string& page, HtmlExternal& bridge);

}  // namespace stubframework::htmlui
