// A top-level window that shows the pages of one local folder in the system's browser engine
// (WebKitGTK here), the host of the stub's user interface.
//
// Pages are served from the package scheme only ("stubui://package/<path>", mapped onto the
// content folder, never outside it); every other scheme, host, request, navigation and new
// window is refused and reported. Script dialogs (alert, confirm, prompt, beforeunload) are
// swallowed. The context menu appears only over editable fields, selections and scroll bars.
// The document title becomes the window title. The window keeps its keyboard focus across
// deactivation.
//
// Page script reaches the program through one synchronous channel: the bridge script given in
// the options runs in every frame whose document comes from the package, before the page's own
// scripts, as the body of a function with one parameter `call`: `call(text)` sends `text` to
// WebWindowEvents::OnScriptCall and returns its reply. Frames from anywhere else get no channel.
// The channel rides on the engine's prompt, so it answers null where the engine allows no
// dialogs: in sandboxed frames without "allow-modals" and while a document unloads.
//
// Content served from the package carries a content security policy that lets documents load
// only package addresses, inline script and style, data: and blob:; the engine blocks anything
// else, and frames with the channel report each block through OnRefused. A package page that
// is missing leaves the current document in place and is reported the same way.
//
// Threads: everything here belongs to the UI thread (the thread that called InitUi), except
// PostToUi, which any thread may call.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace plat::ui {

// Opens the display. False when there is none (no window can be made then).
bool InitUi();

// Runs `task` on the UI thread's loop soon. Any thread may call this; tasks posted by one thread
// run in the order posted. Tasks still queued when the process ends are dropped.
void PostToUi(std::function<void()> task);

// Rectangles in logical pixels (GDK's application pixels: device pixels / scale factor).
struct Rect {
  int left = 0;
  int top = 0;
  int right = 0;
  int bottom = 0;
  int width() const { return right - left; }
  int height() const { return bottom - top; }
};

// The work area of the monitor under the pointer; nullopt without a display.
std::optional<Rect> WorkAreaUnderPointer();

// What the window tells its owner. Called on the UI thread, from inside RunUntil (or from
// inside a nested loop such as a message box's). The window must outlive the call: destroy it
// after RunUntil returns, not from inside an event.
class WebWindowEvents {
 public:
  virtual ~WebWindowEvents() = default;
  // A synchronous call from page script; the reply is returned to the script as it stands.
  virtual std::string OnScriptCall(std::string_view request) = 0;
  // The top-level document has finished loading (its ready state is "complete").
  virtual void OnLoadComplete() = 0;
  // The user or the window manager asks to close the window (close button, Alt+F4). The
  // window is not destroyed.
  virtual void OnCloseRequest() = 0;
  // A request, navigation or new window was refused; `what` names it (the address).
  virtual void OnRefused(std::string_view what) = 0;
};

struct WebWindowOptions {
  std::string className;      // WM_CLASS (instance and class) and the application id
  std::string contentFolder;  // the folder the package scheme serves
  std::string startPage;      // relative to contentFolder, e.g. "Load.html"
  std::string bridgeScript;   // see above
};

class WebWindow {
 public:
  // An undecorated top-level window, not shown until it first gets a size (MoveResize),
  // loading the start page. nullptr when the engine or the window cannot be made or the start
  // page does not exist.
  static std::unique_ptr<WebWindow> Create(const WebWindowOptions& options, WebWindowEvents& events);
  virtual ~WebWindow() = default;

  // Runs the UI loop until `done()` answers true (asked after every event and every posted
  // task) or the loop is told to quit.
  virtual void RunUntil(const std::function<bool()>& done) = 0;

  // The client area, {0, 0, width, height}; an empty rectangle until the window has a size.
  virtual Rect ClientRect() const = 0;
  // Moves and sizes the window (outer rectangle; the window has no frame of its own) without
  // raising or activating it, and shows it the first time.
  virtual void MoveResize(int x, int y, int width, int height) = 0;
  virtual void Minimize() = 0;
  virtual void Hide() = 0;
  virtual void Show() = 0;
  // Brings the window to the front and restores it when minimised (a second instance asks).
  virtual void Present() = 0;
  // Starts moving the window with the pointer (the button that is down now).
  virtual void BeginMoveDrag() = 0;
  // Runs script in the top-level document; its result is ignored.
  virtual void RunScript(const std::string& script) = 0;
  // The toolkit's window (GtkWindow*), for dialogs owned by it.
  virtual void* NativeWindow() const = 0;
};

// Message boxes (plat/msgbox.h) shown by the toolkit become dialogs owned by `owner` (nullptr:
// no owner) while the display is there; the test answers of plat/msgbox.h still come first.
// A box asked for on another thread than the UI thread gets no dialog (plat/msgbox.h then goes
// on to the terminal or the safe answer). A destroyed owner leaves later dialogs without one.
void UseWindowForMessages(WebWindow* owner);

}  // namespace plat::ui
