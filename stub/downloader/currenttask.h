// The sub-task a task has running, held so that an abort on any thread can reach it.
#pragma once

#include <mutex>
#include <utility>

#include "stub/downloader/task.h"

namespace downloader {

class CurrentTask {
 public:
  void Set(Ref<ITask> task) {
    std::lock_guard lock(mutex_);
    task_ = std::move(task);
  }

  Ref<ITask> Get() const {
    std::lock_guard lock(mutex_);
    return task_;
  }

  // Outside the lock: the sub-task may report back at once.
  void Cancel() const {
    if (auto task = Get()) task->Cancel();
  }

 private:
  mutable std::mutex mutex_;
  Ref<ITask> task_;
};

}  // namespace downloader
