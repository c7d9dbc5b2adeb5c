#include "plat/screen.h"

// GDK answers when the platform library is built with GTK's headers; without them there is
// no display to ask.
#if __has_include(<gdk/gdk.h>)
#include <gdk/gdk.h>
#define PLAT_HAVE_GDK 1
#endif

namespace plat {

int ScreenWidth() {
#ifdef PLAT_HAVE_GDK
  if (!gdk_init_check(nullptr, nullptr)) return 0;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return 0;
  GdkMonitor* monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) {
    monitor = gdk_display_get_monitor(display, 0);  // Wayland names no primary monitor
  }
  if (!monitor) return 0;
  GdkRectangle area{};
  gdk_monitor_get_geometry(monitor, &area);
  return area.width * gdk_monitor_get_scale_factor(monitor);
#else
  return 0;
#endif
}

}  // namespace plat
