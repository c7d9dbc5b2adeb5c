// The UI thread's loop: display start-up, tasks posted from any thread, the work area.
//
// Posted tasks wait in one queue (guarded by its mutex) that a single idle source on the default
// main context drains one task per dispatch, so tasks run in the order posted and RunUntil asks
// its condition after each. The source may recurse: a task that runs a nested loop (a message
// box) lets the nested loop go on with the tasks behind it.
#include "uiloop.h"

#include <gtk/gtk.h>

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>

#include "plat/webwindow.h"

namespace plat::ui {

namespace {

std::atomic<std::thread::id> g_uiThread{};

struct PostedTasks {
  std::mutex mutex;
  std::deque<std::function<void()>> queue;  // guarded by mutex
  bool drainScheduled = false;              // guarded by mutex
};

PostedTasks& Posted() {
  // Never destroyed: tasks still queued at the end of the process are dropped, not run, and a
  // thread that posts late finds the queue alive.
  static auto* tasks = new PostedTasks;
  return *tasks;
}

gboolean RunOnePostedTask(gpointer) {
  PostedTasks& posted = Posted();
  std::function<void()> task;
  bool more = false;
  {
    std::lock_guard lock(posted.mutex);
    if (posted.queue.empty()) {
      posted.drainScheduled = false;
      return G_SOURCE_REMOVE;
    }
    task = std::move(posted.queue.front());
    posted.queue.pop_front();
    more = !posted.queue.empty();
    if (!more) posted.drainScheduled = false;
  }
  task();
  return more ? G_SOURCE_CONTINUE : G_SOURCE_REMOVE;
}

}  // namespace

bool InitUi() {
  if (g_uiThread.load() == std::this_thread::get_id()) return true;
  if (!gtk_init_check(nullptr, nullptr)) return false;
  g_uiThread = std::this_thread::get_id();
  return true;
}

void PostToUi(std::function<void()> task) {
  PostedTasks& posted = Posted();
  std::lock_guard lock(posted.mutex);
  posted.queue.push_back(std::move(task));
  if (posted.drainScheduled) return;
  posted.drainScheduled = true;
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, G_PRIORITY_DEFAULT);
  g_source_set_can_recurse(source, TRUE);
  g_source_set_callback(source, RunOnePostedTask, nullptr, nullptr);
  g_source_attach(source, nullptr);  // wakes the loop when another thread posts
  g_source_unref(source);
}

std::optional<Rect> WorkAreaUnderPointer() {
  if (!gtk_init_check(nullptr, nullptr)) return std::nullopt;
  GdkDisplay* display = gdk_display_get_default();
  if (!display) return std::nullopt;
  GdkMonitor* monitor = nullptr;
  if (GdkSeat* seat = gdk_display_get_default_seat(display)) {
    if (GdkDevice* pointer = gdk_seat_get_pointer(seat)) {
      int x = 0;
      int y = 0;
      gdk_device_get_position(pointer, nullptr, &x, &y);
      monitor = gdk_display_get_monitor_at_point(display, x, y);
    }
  }
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && gdk_display_get_n_monitors(display) > 0) monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) return std::nullopt;
  GdkRectangle area{};
  gdk_monitor_get_workarea(monitor, &area);
  return Rect{area.x, area.y, area.x + area.width, area.y + area.height};
}

namespace detail {

bool OnUiThread() { return g_uiThread.load() == std::this_thread::get_id(); }

void IterateUiLoop() { g_main_context_iteration(nullptr, TRUE); }

}  // namespace detail

}  // namespace plat::ui
