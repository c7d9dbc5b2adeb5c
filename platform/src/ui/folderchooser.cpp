/*
 * Asks the user for a local folder with GTK's native file chooser, shown modal over the owning web
 * window. An environment variable can supply the answer instead, and then no display is needed.
 */
#include "plat/folderchooser.h"

#include <gtk/gtk.h>

#include <cstdlib>
#include <memory>

#include "plat/webwindow.h"

namespace plat::ui {
namespace {

struct GFreeDeleter {
  void operator()(gchar* text) const { g_free(text); }
};

// When the variable is set, its value is the chosen folder, except "cancel", which means the user
// cancelled.
std::optional<std::string> TestAnswer() {
  const char* answer = std::getenv("PLAT_FOLDER_ANSWER");
  if (!answer) return std::nullopt;
  return std::string(answer);
}

}  // namespace

std::optional<std::string> ChooseFolder(WebWindow* owner, const std::string& initial) {
  if (std::optional<std::string> answer = TestAnswer()) {
    if (*answer == "cancel") return std::nullopt;
    return answer;
  }
  // With no default display there is nothing to show the chooser on, so this counts as cancelled.
  if (!gdk_display_get_default()) return std::nullopt;
  GtkWindow* parent = owner ? static_cast<GtkWindow*>(owner->NativeWindow()) : nullptr;
  GtkFileChooserNative* chooser = gtk_file_chooser_native_new(
      nullptr, parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, nullptr, nullptr);
  std::unique_ptr<GtkFileChooserNative, decltype(&g_object_unref)> owned(chooser, g_object_unref);
  GtkFileChooser* files = GTK_FILE_CHOOSER(chooser);
  gtk_file_chooser_set_local_only(files, TRUE);  // only folders with a file-system path
  // The initial folder is used only if it exists as a directory; otherwise the chooser opens
  // wherever it defaults to.
  if (!initial.empty() && g_file_test(initial.c_str(), G_FILE_TEST_IS_DIR))
    gtk_file_chooser_set_current_folder(files, initial.c_str());
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(chooser), TRUE);
  // Any response but accept, including closing the dialog, gives nullopt; owned unrefs the chooser
  // on every return.
  if (gtk_native_dialog_run(GTK_NATIVE_DIALOG(chooser)) != GTK_RESPONSE_ACCEPT) return std::nullopt;
  // gtk_file_chooser_get_filename returns a newly allocated string that must be released with
  // g_free.
  std::unique_ptr<gchar, GFreeDeleter> chosen(gtk_file_chooser_get_filename(files));
  if (!chosen) return std::nullopt;
  return std::string(chosen.get());
}

}  // namespace plat::ui
