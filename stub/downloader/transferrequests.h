// What the file and memory transfers share about their HTTP requests: the callback that brings a
// request's reports back to the task, and the run of requests, one after another, that asks again
// for the rest when a connection ends early.
//
// A TransferRequests belongs to one task; Run, Reached and AskForTheRest come from that task's
// steps, one at a time (the request's own notifications are delivered in order); Cancel and
// Clear may come from any thread (the running request sits behind CurrentTask's lock).
#pragma once

#include <cstdint>
#include <functional>
#include <utility>

#include "stub/downloader/currenttask.h"
#include "stub/downloader/logger.h"
#include "stub/downloader/task.h"

namespace downloader {

// Requests in a row that may end early without moving the transfer on before it gives up.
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
  // The target now holds everything up to `end` (a resource offset or buffer position). Only an
  // end beyond every earlier one is progress: bytes that a restarted answer writes again over
  // what was there (a server that ignores ranges starts over each time) move nothing on.
  void Reached(std::int64_t end) {
    if (end > furthest_) {
      furthest_ = end;
      progressed_ = true;
    }
  }

  // After a request that ended before all its data: runs the next through `startNext` unless too
  // many in a row moved nothing on (logged under `tag`). kSOk when the next one runs, otherwise
  // the failure.
  HResult AskForTheRest(ILogger& logger, const char* tag, const std::function<bool()>& startNext);

 private:
  CurrentTask running_;
  std::int64_t furthest_ = 0;
  bool progressed_ = false;  // by the running request
  int emptyRestarts_ = 0;
};

}  // namespace downloader
