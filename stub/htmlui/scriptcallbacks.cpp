/*
 * Carries the calls that jobs make on page functions to the page in batches. Each Handle turns its
 * calls, and its own destruction, into an Entry queued under mutex_. Enqueue asks for at most one
 * flush at a time. It posts the flush to the UI thread at once when a frame has passed since the
 * last flush; otherwise it hands the deadline to the pacer thread, which posts the flush when it
 * is due. Flush swaps the queue out, restarts the frame and runs one script that passes every
 * entry as a JSON array.
 */
#include "stub/htmlui/scriptcallbacks.h"

#include <nlohmann/json.hpp>

namespace stubframework::htmlui {

class ScriptChannel::Handle : public protocol::PageObject {
 public:
  Handle(std::shared_ptr<ScriptChannel> channel, std::int64_t handle)
      : channel_(std::move(channel)), handle_(handle) {}
  // Queued after every call this handle made, so the page drops its function only once those calls
  // have been delivered.
  ~Handle() override { channel_->Enqueue(Entry{handle_, true, 0, 0, 0}); }

  std::int64_t handle() const override { return handle_; }
  void Call(std::int32_t status, std::int32_t total, std::int32_t current) override {
    channel_->Enqueue(Entry{handle_, false, status, total, current});
  }

 private:
  const std::shared_ptr<ScriptChannel> channel_;
  const std::int64_t handle_;
};

std::shared_ptr<ScriptChannel> ScriptChannel::Create(PostToUi post, RunScript run,
                                                     std::chrono::milliseconds frame) {
  std::shared_ptr<ScriptChannel> channel(new ScriptChannel(std::move(post), std::move(run), frame));
  // The thread holds a raw pointer, so it does not keep the channel alive; the destructor joins it
  // before any member goes.
  channel->pacer_ = std::thread([raw = channel.get()] { raw->Pace(); });
  return channel;
}

ScriptChannel::ScriptChannel(PostToUi post, RunScript run, std::chrono::milliseconds frame)
    : post_(std::move(post)), run_(std::move(run)), frame_(frame) {}

ScriptChannel::~ScriptChannel() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  pacer_.join();
}

std::shared_ptr<protocol::PageObject> ScriptChannel::MakeObject(std::int64_t handle) {
  return std::make_shared<Handle>(shared_from_this(), handle);
}

void ScriptChannel::Close() {
  std::lock_guard lock(mutex_);
  closed_ = true;
  pending_.clear();
}

void ScriptChannel::Enqueue(const Entry& entry) {
  std::lock_guard lock(mutex_);
  if (closed_) return;
  // Only the newest queued entry of the same handle can be replaced. With [h1 progress 5, h2
  // progress 3] queued, h1 progress 6 overwrites the first entry in place and keeps its position.
  if (!entry.release && entry.status == kStatusRunning) {
    // The latest queued entry of this handle: when it is progress too, it is replaced.
    for (auto it = pending_.rbegin(); it != pending_.rend(); ++it) {
      if (it->handle != entry.handle) continue;
      if (!it->release && it->status == kStatusRunning) {
        *it = entry;
        return;
      }
      break;
    }
  }
  pending_.push_back(entry);
  ScheduleFlushLocked();
}

void ScriptChannel::ScheduleFlushLocked() {
  if (flushScheduled_) return;
  flushScheduled_ = true;
  // When a frame has passed since the last flush, the flush is posted now; otherwise the pacer
  // posts it at nextFlush_.
  if (Clock::now() >= nextFlush_) {
    PostFlush();
  } else {
    pacedFlush_ = nextFlush_;
    wake_.notify_all();
  }
}

void ScriptChannel::PostFlush() {
  // The task holds a weak pointer, so a task that runs after the last handle went does nothing.
  post_([weak = weak_from_this()] {
    if (const std::shared_ptr<ScriptChannel> self = weak.lock()) self->Flush();
  });
}

void ScriptChannel::Flush() {
  std::vector<Entry> entries;
  {
    std::lock_guard lock(mutex_);
    entries.swap(pending_);
    flushScheduled_ = false;
    // The next frame starts here even when nothing is sent, so calls made right after an empty
    // flush still wait a frame.
    nextFlush_ = Clock::now() + frame_;
    if (closed_ || entries.empty()) return;
  }
  nlohmann::json batch = nlohmann::json::array();
  for (const Entry& e : entries) {
    if (e.release)
      batch.push_back({e.handle});
    else
      batch.push_back({e.handle, e.status, e.total, e.current});
  }
  const std::string name = kPageDeliveryFunction;
  // The existence check keeps a page without the delivery function from getting a script error.
  run_("window." + name + "&&window." + name + "(" + batch.dump() + ");");
}

void ScriptChannel::Pace() {
  std::unique_lock lock(mutex_);
  while (!stopping_) {
    if (pacedFlush_ == Clock::time_point{}) {
      wake_.wait(lock);
      continue;
    }
    // A wake before the deadline, from a new deadline or from stopping, loops again; the clock
    // check also catches a wake that lands exactly at the deadline.
    if (wake_.wait_until(lock, pacedFlush_) == std::cv_status::timeout ||
        Clock::now() >= pacedFlush_) {
      pacedFlush_ = {};
      if (!stopping_) PostFlush();
    }
  }
}

}  // namespace stubframework::htmlui
