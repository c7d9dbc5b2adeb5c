// Calls of the page's functions from the jobs: the bridge's handles on page functions and the
// channel that carries their calls to the page on the UI thread.
//
// A job reports through ScriptFunction::Call from its own thread. The channel queues the call
// and has the UI thread run the page's delivery function (installed by bridge.js) with every
// queued call in one script, at most once per display frame. Calls of one handle reach the
// page in the order made; a progress call (status 10) that is still queued when the next one of
// the same handle comes is replaced by it; any other call (the final one) is never dropped and
// never overtaken. When the last handle on a page function goes, the page is told to drop it,
// after the calls queued before.
//
// Threads: Call and the handles' destruction: any thread. MakeObject, Close and the flush (a
// task posted to the UI thread): the UI thread. `mutex_` guards the queue, the flags and the
// pacer's deadline; `run_` is used only on the UI thread and never after Close.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "stub/htmlui/bridgeprotocol.h"

namespace stubframework::htmlui {

// The page's delivery function (bridge.js): takes an array of [handle, status, total, current]
// (a call) and [handle] (drop the handle).
inline constexpr const char* kPageDeliveryFunction = "__stubframeworkDeliver";
inline constexpr std::int32_t kStatusRunning = 10;

class ScriptChannel : public std::enable_shared_from_this<ScriptChannel> {
 public:
  using PostToUi = std::function<void(std::function<void()> task)>;  // any thread
  using RunScript = std::function<void(const std::string& script)>;  // UI thread

  static std::shared_ptr<ScriptChannel> Create(PostToUi post, RunScript run,
                                               std::chrono::milliseconds frame = std::chrono::milliseconds(16));
  ~ScriptChannel();
  ScriptChannel(const ScriptChannel&) = delete;
  ScriptChannel& operator=(const ScriptChannel&) = delete;

  // A handle on the page's function or object `handle`; it keeps the channel alive.
  std::shared_ptr<protocol::PageObject> MakeObject(std::int64_t handle);
  // The window is gone: nothing more reaches a page; queued and later calls are dropped.
  void Close();

 private:
  class Handle;
  struct Entry {
    std::int64_t handle = 0;
    bool release = false;
    std::int32_t status = 0;
    std::int32_t total = 0;
    std::int32_t current = 0;
  };
  using Clock = std::chrono::steady_clock;

  ScriptChannel(PostToUi post, RunScript run, std::chrono::milliseconds frame);
  void Enqueue(const Entry& entry);
  void ScheduleFlushLocked();  // mutex_ held
  void PostFlush();
  void Flush();
  void Pace();

  const PostToUi post_;
  const RunScript run_;
  const std::chrono::milliseconds frame_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<Entry> pending_;            // guarded by mutex_
  bool flushScheduled_ = false;           // guarded by mutex_: a flush is posted or paced
  bool closed_ = false;                   // guarded by mutex_
  bool stopping_ = false;                 // guarded by mutex_: the pacer ends
  Clock::time_point nextFlush_{};         // guarded by mutex_: a frame after the last flush
  Clock::time_point pacedFlush_{};        // guarded by mutex_: when the pacer posts; {} none
  std::thread pacer_;                     // posts flushes that must wait for the next frame
};

}  // namespace stubframework::htmlui
