// Message boxes as GTK message dialogs, modal and owned by the web window.
//
// Threads: the dialog is shown only on the UI thread; a box asked for on another thread gets no
// dialog (the presenter answers nullopt, and plat::ShowMessage goes on to the terminal or the
// safe answer), since GTK belongs to the UI thread and a job thread must not wait on it.
#include <gtk/gtk.h>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "plat/msgbox.h"
#include "plat/webwindow.h"
#include "uiloop.h"

namespace plat::ui {

namespace {

struct ButtonOf {
  MsgResult result;
  const char* label;
};

std::vector<ButtonOf> ButtonsFor(MsgButtons buttons) {
  using R = MsgResult;
  const ButtonOf ok{R::Ok, "_OK"}, cancel{R::Cancel, "_Cancel"}, yes{R::Yes, "_Yes"}, no{R::No, "_No"},
      retry{R::Retry, "_Retry"}, abort{R::Abort, "_Abort"}, ignore{R::Ignore, "_Ignore"};
  switch (buttons) {
    case MsgButtons::Ok: return {ok};
    case MsgButtons::OkCancel: return {ok, cancel};
    case MsgButtons::YesNo: return {yes, no};
    case MsgButtons::YesNoCancel: return {yes, no, cancel};
    case MsgButtons::RetryCancel: return {retry, cancel};
    case MsgButtons::AbortRetryIgnore: return {abort, retry, ignore};
  }
  return {ok};
}

GtkMessageType MessageTypeFor(MsgIcon icon) {
  switch (icon) {
    case MsgIcon::Information: return GTK_MESSAGE_INFO;
    case MsgIcon::Warning: return GTK_MESSAGE_WARNING;
    case MsgIcon::Error: return GTK_MESSAGE_ERROR;
    case MsgIcon::Question: return GTK_MESSAGE_QUESTION;
    case MsgIcon::None: break;
  }
  return GTK_MESSAGE_OTHER;
}

// Closing the dialog (Escape, the window manager) answers Cancel where the box has it, OK on a
// box with OK alone, and the safe answer otherwise.
MsgResult ClosedAnswer(const MsgRequest& request, const std::vector<ButtonOf>& buttons) {
  for (const auto& button : buttons)
    if (button.result == MsgResult::Cancel) return MsgResult::Cancel;
  if (buttons.size() == 1) return buttons.front().result;
  return request.safeAnswer;
}

std::optional<MsgResult> ShowDialog(GtkWindow* owner, const MsgRequest& request) {
  if (!detail::OnUiThread() || !gdk_display_get_default()) return std::nullopt;
  const auto buttons = ButtonsFor(request.buttons);
  GtkWidget* dialog = gtk_message_dialog_new(owner, static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
                                             MessageTypeFor(request.icon), GTK_BUTTONS_NONE, "%s",
                                             request.text.c_str());
  gtk_window_set_title(GTK_WINDOW(dialog), request.caption.c_str());
  for (const auto& button : buttons)
    gtk_dialog_add_button(GTK_DIALOG(dialog), button.label, static_cast<int>(button.result));
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), static_cast<int>(buttons.front().result));
  // gtk_dialog_run's nested loop keeps serving posted tasks and the window's events.
  const int response = gtk_dialog_run(GTK_DIALOG(dialog));
  gtk_widget_destroy(dialog);
  for (const auto& button : buttons)
    if (static_cast<int>(button.result) == response) return button.result;
  return ClosedAnswer(request, buttons);
}

// The owner as long as it lives: GObject clears the pointer when the window goes, so a box
// asked for after the web window was destroyed has no owner instead of a dangling one.
class WeakOwner {
 public:
  explicit WeakOwner(GtkWindow* window) : window_(window) {
    if (window_) g_object_add_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  }
  ~WeakOwner() {
    if (window_) g_object_remove_weak_pointer(G_OBJECT(window_), reinterpret_cast<gpointer*>(&window_));
  }
  WeakOwner(const WeakOwner&) = delete;
  WeakOwner& operator=(const WeakOwner&) = delete;
  GtkWindow* window() const { return window_; }

 private:
  GtkWindow* window_;
};

}  // namespace

void UseWindowForMessages(WebWindow* owner) {
  auto weakOwner = std::make_shared<WeakOwner>(owner ? GTK_WINDOW(owner->NativeWindow()) : nullptr);
  SetMessagePresenter(
      [weakOwner](const MsgRequest& request) { return ShowDialog(weakOwner->window(), request); });
}

}  // namespace plat::ui
