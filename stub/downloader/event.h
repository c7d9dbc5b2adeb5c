// A manual-reset event: set once, and every waiter goes on.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace downloader {

class Event {
 public:
  void Set() {
    {
      std::lock_guard lock(mutex_);
      set_ = true;
    }
    changed_.notify_all();
  }
  void Wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return set_; });
  }
  // True once set; false when `time` has passed first.
  template <class Rep, class Period>
  bool WaitFor(std::chrono::duration<Rep, Period> time) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, time, [this] { return set_; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  bool set_ = false;
};

}  // namespace downloader
