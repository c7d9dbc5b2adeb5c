// The Window rows of the common table.
#include <cstdlib>

#include "plat/msgbox.h"
#include "stub/core/resume.h"
#include "stub/htmlui/htmlexternal.h"
#include "stub/htmlui/htmlwindow.h"
#include "stub/methods/commonmethods.h"
#include "stub/methods/jobmethods.h"
#include "stub/methods/methodsupport.h"

namespace stubframework::htmlui {
namespace {

// Ends the message loop (once): the window stays until the host tears it down.
void CloseWindow(ExternalMethods& table) {
  // Logs every call, but sets the close flag only when a window exists and the flag isn't set yet,
  // so repeated closes change nothing.
  LogDebug(table, "ZSClose");
  if (HtmlWindow* window = table.window(); window && !window->closeFlag()) window->SetCloseFlag();
}

// A row that asks with a box: its record ([text, title]) and the box.
struct Box {
  // A printf format that takes the text and then the title.
  const char* record;
  plat::MsgButtons buttons;
  plat::MsgIcon icon;
  plat::MsgResult safeAnswer;  // nobody can answer
};

// Accepts the call (text S, title S), logs the record and asks; the answer in `answer`.
HResult AskWithBox(ExternalMethods& table, int kind, const DispParams& args, const Box& box,
                   plat::MsgResult& answer) {
  // A refused call returns before anything is logged or shown, leaving answer untouched.
  if (HResult hr = AcceptCall(table, kind, kMethodCall, args, {VT_BSTR, VT_BSTR}); hr != S_OK) return hr;
  plat::MsgRequest request;
  // The arguments lie last first: the text, first in script order, is at index 1 and the title at
  // index 0.
  request.text = args.args[1].str;
  request.caption = args.args[0].str;
  request.buttons = box.buttons;
  request.icon = box.icon;
  request.safeAnswer = box.safeAnswer;
  LogDebug(table, box.record, request.text.c_str(), request.caption.c_str());
  // answer is set only on this path, so callers read it only after S_OK.
  answer = plat::ShowMessage(request);
  return S_OK;
}

HResult closeWindow(ExternalMethods& table, int kind, const DispParams& args, Variant*) {
  // Takes no arguments; a refusal from AcceptCall is returned unchanged.
  if (HResult hr = AcceptCall(table, kind, kMethodCall, args, {}); hr != S_OK) return hr;
  CloseWindow(table);
  return S_OK;
}

// The rows that log a fixed record and apply one operation of the window.
template <const char* kRecord, void (plat::ui::WebWindow::*Operation)()>
HResult WindowOperation(ExternalMethods& table, int kind, const DispParams& args, Variant*) {
  if (HResult hr = AcceptCall(table, kind, kMethodCall, args, {}); hr != S_OK) return hr;
  // Passing the record through %s keeps it from being read as a format.
  LogDebug(table, "%s", kRecord);
  // Without a window, the call is still logged and succeeds.
  if (HtmlWindow* window = table.window()) (window->web().*Operation)();
  return S_OK;
}
// Named arrays with static storage, so their addresses can serve as the kRecord template argument.
constexpr char kMinimizeRecord[] = "EMMinimizeWindow";
constexpr char kDragRecord[] = "ZSDragWindow";
constexpr char kHideRecord[] = "EMHideWindow";
constexpr char kShowRecord[] = "EMShowWindow";

HResult terminateWindow(ExternalMethods& table, int kind, const DispParams& args, Variant*) {
  if (HResult hr = AcceptCall(table, kind, kMethodCall, args, {}); hr != S_OK) return hr;
  std::_Exit(0);  // at once, without any clean-up: the page asked for exactly that
}

HResult setWindowSize(ExternalMethods& table, int kind, const DispParams& args, Variant*) {
  if (HResult hr = AcceptCall(table, kind, kMethodCall, args, {VT_I4, VT_I4}); hr != S_OK) return hr;
  // Width is the first script argument and height the second; only the width is logged.
  const int width = args.args[1].i4;
  const int height = args.args[0].i4;
  LogDebug(table, "ZSWindowSize: %d", width);
  // Without a bridge nothing is placed, yet the call still succeeds.
  if (HtmlExternal* bridge = table.bridge()) bridge->PlaceWindow(width, height);
  return S_OK;
}

HResult messageBox(ExternalMethods& table, int kind, const DispParams& args, Variant*) {
  plat::MsgResult answer;
  // The answer is not used, since the box offers only Ok.
  return AskWithBox(table, kind, args,
                    {"ZSMessageBox: %s %s", plat::MsgButtons::Ok, plat::MsgIcon::None, plat::MsgResult::Ok},
                    answer);
}

HResult messageBoxExit(ExternalMethods& table, int kind, const DispParams& args, Variant*) {
  // Nobody to answer: the window stays, so that nothing the user has not agreed to ends.
  plat::MsgResult answer;
  const Box box{"EMMessageBoxExit: %s %s", plat::MsgButtons::YesNo, plat::MsgIcon::Question,
                plat::MsgResult::No};
  if (HResult hr = AskWithBox(table, kind, args, box, answer); hr != S_OK) return hr;
  // Only Yes closes the window; when nobody answers, the safe answer No keeps it open.
  if (answer == plat::MsgResult::Yes) CloseWindow(table);
  return S_OK;
}

HResult messageBoxError(ExternalMethods& table, int kind, const DispParams& args, Variant*) {
  plat::MsgResult answer;
  const Box box{"EMMessageBoxError: %s %s", plat::MsgButtons::Ok, plat::MsgIcon::Warning,
                plat::MsgResult::Ok};
  if (HResult hr = AskWithBox(table, kind, args, box, answer); hr != S_OK) return hr;
  // Closes the window once the box returns, whatever the answer.
  CloseWindow(table);
  return S_OK;
}

HResult restartSystem(ExternalMethods& table, int kind, const DispParams& args, Variant*) {
  plat::MsgResult answer;
  const Box box{"EMRestartSystem: %s %s", plat::MsgButtons::OkCancel, plat::MsgIcon::None,
                plat::MsgResult::Cancel};
  if (HResult hr = AskWithBox(table, kind, args, box, answer); hr != S_OK) return hr;
  // Only Ok restarts; the safe answer Cancel leaves the system running.
  if (answer == plat::MsgResult::Ok) utils::RestartSystem();
  return S_OK;
}

HResult restartSystemNoMsg(ExternalMethods& table, int kind, const DispParams& args, Variant*) {
  if (HResult hr = AcceptCall(table, kind, kMethodCall, args, {}); hr != S_OK) return hr;
  // The record's text is fixed and doesn't come from the page.
  LogDebug(table, "EMRestartSystemNoMsg: %s", "Restart from Restart.html");
  utils::RestartSystem();
  return S_OK;
}

}  // namespace

// Every row here is registered as a plain method call.
void RegisterWindowMethods(ExternalMethods& table) {
  using plat::ui::WebWindow;
  table.Register("closeWindow", closeWindow, kMethodCall);
  table.Register("minimizeWindow", WindowOperation<kMinimizeRecord, &WebWindow::Minimize>, kMethodCall);
  table.Register("dragWindow", WindowOperation<kDragRecord, &WebWindow::BeginMoveDrag>, kMethodCall);
  table.Register("hideWindow", WindowOperation<kHideRecord, &WebWindow::Hide>, kMethodCall);
  table.Register("showWindow", WindowOperation<kShowRecord, &WebWindow::Show>, kMethodCall);
  table.Register("terminateWindow", terminateWindow, kMethodCall);
  table.Register("setWindowSize", setWindowSize, kMethodCall);
  table.Register("messageBox", messageBox, kMethodCall);
  table.Register("messageBoxExit", messageBoxExit, kMethodCall);
  table.Register("messageBoxError", messageBoxError, kMethodCall);
  table.Register("restartSystem", restartSystem, kMethodCall);
  table.Register("restartSystemNoMsg", restartSystemNoMsg, kMethodCall);
}

// Fills one table with each group's rows in turn.
void RegisterCommonMethods(ExternalMethods& table) {
  RegisterWindowMethods(table);
  RegisterPropertyMethods(table);
  RegisterActivityMethods(table);
  RegisterFileMethods(table);
  RegisterRegistryMethods(table);
  RegisterProcessMethods(table);
  RegisterResumeMethods(table);
  RegisterJobMethods(table);
}

}  // namespace stubframework::htmlui
