// What the file and memory transfers share about their HTTP requests: the callback that brings a
// request's reports back to the task, and the run of requests, one after another, that asks again
// for the rest when a connection ends early.
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "stub/downloader/currenttask.h"
#include "stub/downloader/logger.h"
#include "stub/downloader/task.h"

namespace downloader {

// Requests in a row that may end early without a single byte before the transfer gives up.
inline constexpr int kMaxEmptyRestarts = 5;

// Passes a request's header, data and completion on to the transfer task that runs it.
template <class Task>
class ForwardingHttpCallback : public IHttpCallback {
 public:
  explicit ForwardingHttpCallback(Task* task) : task_(task) {}
  void OnComplete(HResult result) override { task_->OnComplete(result); }
  bool OnHttpHeader(HttpHeader&& header) override {
    task_->OnHttpHeader(std::move(header));
    return true;
  }
  void OnData(const Buffer& chunk) override { task_->OnData(chunk); }

 protected:
  ~ForwardingHttpCallback() = default;

 private:
  Task* task_;
};

class TransferRequests {
 public:
  // Makes `http` the running request and starts it.
  void Run(Ref<ITask> http);
  void Clear() { running_.Set(nullptr); }
  // For an abort on any thread.
  void Cancel() const { running_.Cancel(); }
  void CountReceived(std::int64_t bytes) { receivedThisRequest_ += bytes; }

  // After a request that ended before all its data: runs the next through `startNext` unless too
  // many in a row brought nothing (logged under `tag`). kOk when the next one runs, otherwise
  // the failure.
  HResult AskForTheRest(ILogger& logger, const char* tag, const std::function<bool()>& startNext);

 private:
  CurrentTask running_;
  std::int64_t receivedThisRequest_ = 0;
  int emptyRestarts_ = 0;
};

}  // namespace downloader
