// Hashes a file block by block (1 MiB each) from its current position on a pool thread.
#pragma once

#include <mutex>

#include "stub/downloader/file.h"
#include "stub/downloader/task.h"

namespace downloader {

class HashTask : public ITask {
 public:
  HashTask(File* file, IHashCallback* callback);

  void Start() override;
  // Takes effect after the block being hashed.
  void Cancel() override;

 protected:
  ~HashTask() = default;

 private:
  enum State { kIdle = 0, kRunning = 1, kCancelRequested = 2 };

  void Work();
  HashResult HashBlocks();
  void Finish(HashResult result);

  File* file_;  // not owned
  Ref<IHashCallback> callback_;
  std::mutex mutex_;
  State state_ = kIdle;
};

ITask* CreateHashTask(File* file, IHashCallback* callback);

}  // namespace downloader
