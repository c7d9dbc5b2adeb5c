/*
 * Builds the stub's web window and connects its events to the bridge. Each script call from the
 * page is answered synchronously by the message protocol, through a session bound to the
 * HtmlExternal. A script channel carries the jobs' calls of page functions onto the UI thread. The
 * bridge points at the window from a successful Create until the destructor, which closes the
 * channel and unlinks the bridge before the web window is destroyed. The bridge's sizing
 * operations are defined here because they need the window.
 */
#include "stub/htmlui/htmlwindow.h"

#include "stub/core/debuglog.h"
#include "stub/htmlui/bridgeprotocol.h"

namespace stubframework::htmlui {

// The window's events, answered for the bridge.
class HtmlWindow::Events : public plat::ui::WebWindowEvents {
 public:
  // The factory lambda captures the channel's shared pointer, so the channel lives at least as
  // long as these events. A callback failure is logged only while the bridge has a table.
  Events(HtmlWindow& window, HtmlExternal& bridge, std::shared_ptr<ScriptChannel> channel)
      : window_(window),
        session_{bridge,
                 [channel](std::int64_t handle) { return channel->MakeObject(handle); },
                 [&bridge](std::string_view message) {
                   if (debug::DebugLog* log = LogOf(bridge))
                     log->WriteText(debug::kWarning, "Page callback failed: " + std::string(message));
                 }} {}

  std::string OnScriptCall(std::string_view request) override {
    return protocol::HandleRequest(request, session_);
  }
  // Once the page has loaded, a window whose client area is still empty gets 400 by 200.
  void OnLoadComplete() override { session_.bridge.GiveDefaultSize(); }
  void OnCloseRequest() override { window_.SetCloseFlag(); }
  void OnRefused(std::string_view what) override {
    if (debug::DebugLog* log = LogOf(session_.bridge))
      log->WriteText(debug::kError, "Refused: " + std::string(what));
  }

 private:
  static debug::DebugLog* LogOf(HtmlExternal& bridge) {
    return bridge.table() != nullptr ? &bridge.table()->app().log : nullptr;
  }

  HtmlWindow& window_;
  protocol::Session session_;
};

HtmlWindow::HtmlWindow(HtmlExternal& bridge) : bridge_(bridge) {}

std::unique_ptr<HtmlWindow> HtmlWindow::Create(const std::string& folder, const std::string& page,
                                               HtmlExternal& bridge) {
  // The constructor is private, so make_unique cannot be used.
  std::unique_ptr<HtmlWindow> window(new HtmlWindow(bridge));
  // The script-running lambda keeps this raw pointer; the channel is closed in the destructor
  // before the window goes.
  HtmlWindow* raw = window.get();
  // The channel runs script only on the UI thread and only until the window closes it.
  window->channel_ = ScriptChannel::Create([](std::function<void()> task) { plat::ui::PostToUi(std::move(task)); },
                                           [raw](const std::string& script) { raw->web_->RunScript(script); });
  // The events must exist before the web window, which is created with a reference to them.
  window->events_ = std::make_unique<Events>(*window, bridge, window->channel_);
  plat::ui::WebWindowOptions options;
  options.className = kWindowClassName;
  options.contentFolder = folder;
  options.startPage = page;
  options.bridgeScript = kBridgeScript;
  window->web_ = plat::ui::WebWindow::Create(options, *window->events_);
  // On failure only the channel is closed, and the bridge's window is never set.
  if (!window->web_) {
    window->channel_->Close();
    return nullptr;
  }
  bridge.SetWindow(raw);
  return window;
}

HtmlWindow::~HtmlWindow() {
  if (channel_) channel_->Close();
  // A web window exists only after a successful Create, which is the only place the bridge's
  // window is set.
  if (web_) bridge_.SetWindow(nullptr);
  web_.reset();
}

void HtmlWindow::Run() {
  // The predicate reads the flag that OnCloseRequest sets.
  web_->RunUntil([this] { return closeFlag_; });
}

bool CreateAndRun(const std::string& folder, const std::string& page, HtmlExternal& bridge) {
  std::unique_ptr<HtmlWindow> window = HtmlWindow::Create(folder, page, bridge);
  if (!window) return false;
  window->Run();
  return true;
}

// The bridge's window operations, here with the rest of what needs the window.

void HtmlExternal::GiveDefaultSize() {
  if (window_ == nullptr) return;
  const plat::ui::Rect client = window_->web().ClientRect();
  // Either dimension at zero counts as empty.
  if (client.width() == 0 || client.height() == 0) PlaceWindow(400, 200);
}

void HtmlExternal::PlaceWindow(int width, int height) {
  if (window_ == nullptr) return;
  const std::optional<plat::ui::Rect> workArea = plat::ui::WorkAreaUnderPointer();
  if (!workArea) return;
  // The window has no owner: the work area is also the reference to centre on.
  const Placement p = ComputePlacement(width, height, 96, *workArea, *workArea);
  // Only the outer size is compared: a call that yields the same size as before does not move the
  // window, even under a different work area.
  if (p.width == lastOuterWidth_ && p.height == lastOuterHeight_) return;
  lastOuterWidth_ = p.width;
  lastOuterHeight_ = p.height;
  window_->web().MoveResize(p.x, p.y, p.width, p.height);
}

}  // namespace stubframework::htmlui
