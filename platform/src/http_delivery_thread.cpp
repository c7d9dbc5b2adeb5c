/*
 * Runs one thread that hands posted batches of status events to their observers in posting order,
 * holding mutex_ only while touching the queue.
 */
#include "http_delivery_thread.h"

namespace plat::http::detail {

DeliveryThread::DeliveryThread() : thread_([this] { Run(); }) {}

DeliveryThread::~DeliveryThread() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void DeliveryThread::Post(std::vector<Delivery> deliveries) {
  if (deliveries.empty()) return;
  {
    std::lock_guard lock(mutex_);
    for (auto& delivery : deliveries) queue_.push_back(std::move(delivery));
  }
  wake_.notify_one();
}

void DeliveryThread::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
    // This is reached only when stopping with nothing queued, so the destructor's join waits for
    // every batch already posted.
    if (queue_.empty()) return;
    Delivery delivery = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    for (const auto& event : delivery.second) delivery.first->OnRequestStatus(event);
    lock.lock();
  }
}

}  // namespace plat::http::detail
