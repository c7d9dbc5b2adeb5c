// Runs the run's reports one after the other, in the order posted, on a worker thread of its
// own, so that a slow or silent service never holds back the thread that shows the window.
//
// Threads: Post and Drain may be called from any thread; the queue is guarded by `mutex_`. A
// report runs on the worker and must read only what no longer changes while it is queued (the
// end report is posted once the final status is set). Every report ends within the telemetry
// time-out, so Drain and the destructor wait no longer than that per queued report.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

namespace stubframework::core {

class ReportQueue {
 public:
  ReportQueue();
  ~ReportQueue();  // runs what is queued, then ends the worker
  ReportQueue(const ReportQueue&) = delete;
  ReportQueue& operator=(const ReportQueue&) = delete;

  void Post(std::function<void()> report);
  // Returns once everything posted before the call has run.
  void Drain();
  // Drain, waiting at most `limit`; true when everything has run.
  bool DrainFor(std::chrono::milliseconds limit);

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> queue_;  // guarded by mutex_
  bool running_ = false;                     // a report is running; guarded by mutex_
  bool stop_ = false;                        // guarded by mutex_
  std::thread worker_;
};

}  // namespace stubframework::core
