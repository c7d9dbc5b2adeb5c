// The peer of the stub's start-up benchmark: the least a program needs to show a page in the
// browser engine. An undecorated window of the given size loads the page from a file and the
// process ends as soon as the page reports its first paint (by setting its title to
// "__painted__"), so that its run time is its time to the first paint.
//
// Usage: webview_peer PAGE WIDTH HEIGHT
#include <gtk/gtk.h>
#include <unistd.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void OnTitle(GObject* view, GParamSpec*, gpointer) {
  const char* title = webkit_web_view_get_title(WEBKIT_WEB_VIEW(view));
  if (title && std::strcmp(title, "__painted__") == 0) _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("Usage: webview_peer PAGE WIDTH HEIGHT\n", stderr);
    return 2;
  }
  if (!gtk_init_check(&argc, &argv)) {
    std::fputs("webview_peer: no display\n", stderr);
    return 1;
  }
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), std::atoi(argv[2]), std::atoi(argv[3]));
  GtkWidget* view = webkit_web_view_new();
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(view, "notify::title", G_CALLBACK(OnTitle), nullptr);
  gchar* uri = g_filename_to_uri(argv[1], nullptr, nullptr);
  if (!uri) return 1;
  webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), uri);
  g_free(uri);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
