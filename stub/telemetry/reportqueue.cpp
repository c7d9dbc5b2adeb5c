/*
 * Runs posted reports in posted order on the one worker thread that the constructor starts. Post,
 * Drain and the worker share one mutex and one condition variable; running_ marks the report in
 * flight, so a drain waits for that report as well as for an empty queue.
 */
#include "stub/telemetry/reportqueue.h"

namespace stubframework::core {

ReportQueue::ReportQueue() : worker_([this] { Run(); }) {}

ReportQueue::~ReportQueue() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  worker_.join();
}

void ReportQueue::Post(std::function<void()> report) {
  {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(report));
  }
  changed_.notify_all();
}

void ReportQueue::Drain() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return queue_.empty() && !running_; });
}

bool ReportQueue::DrainFor(std::chrono::milliseconds limit) {
  std::unique_lock lock(mutex_);
  return changed_.wait_for(lock, limit, [this] { return queue_.empty() && !running_; });
}

void ReportQueue::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    // The worker returns only when the queue is empty, so reports posted before destruction still
    // run.
    if (queue_.empty()) return;  // stopping, and nothing is left to send
    std::function<void()> report = std::move(queue_.front());
    queue_.pop_front();
    running_ = true;
    // The lock is dropped while the report runs, so Post and Drain are not held up by a slow
    // service.
    lock.unlock();
    report();
    lock.lock();
    running_ = false;
    changed_.notify_all();
  }
}

}  // namespace stubframework::core
