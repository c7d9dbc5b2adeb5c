// The completion protocol of tasks with sub-operations.
//
// The pending word is -1 before Start; while running, it counts the operations in flight; bit 31
// set means finishing (a result is fixed or a cancel was asked for), with the low bits still
// counting. What is in flight is aborted (T::CloseActive) exactly once, when the task is
// finishing and no operation of its own is running. The task supplies the result field and the
// abort (CloseActive).
#pragma once

#include <cstdint>
#include <mutex>

#include "stub/downloader/hresult.h"

namespace downloader {

template <class T>
class TaskLock {
 protected:
  ~TaskLock() = default;

  virtual HResult& ResultField() = 0;
  virtual void CloseActive() = 0;

  static constexpr std::uint32_t kNotStarted = 0xFFFFFFFFu;
  static constexpr std::uint32_t kFinishing = 0x80000000u;

  // -1 -> 1: the running Start counts as one operation. False when already started.
  bool BeginStart() {
    std::lock_guard lock(mutex_);
    if (pending_ != kNotStarted) return false;
    pending_ = 1;
    return true;
  }

  bool TryEnter() {
    std::lock_guard lock(mutex_);
    if (pending_ & kFinishing) return false;
    ++pending_;
    return true;
  }

  void Leave() {
    bool close = false;
    {
      std::lock_guard lock(mutex_);
      close = pending_-- == (kFinishing | 1);
    }
    // Outside the lock: aborting may call into subtasks that report back to us.
    if (close) CloseActive();
  }

  // The first result wins.
  void Finish(HResult result) {
    bool close = false;
    {
      std::lock_guard lock(mutex_);
      const std::uint32_t before = pending_;
      pending_ |= kFinishing;
      if (!(before & kFinishing)) {
        ResultField() = result;
        close = before == 0;
      }
    }
    if (close) CloseActive();
  }

  bool IsFinishing() const {
    std::lock_guard lock(mutex_);
    return (pending_ & kFinishing) != 0;
  }

  std::uint32_t PendingWord() const {
    std::lock_guard lock(mutex_);
    return pending_;
  }

 private:
  mutable std::mutex mutex_;
  std::uint32_t pending_ = kNotStarted;
};

}  // namespace downloader
