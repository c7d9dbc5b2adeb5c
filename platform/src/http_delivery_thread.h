// Calls the observers, one batch after the other, on a thread of its own and without holding any
// lock of the transport, so that handlers may call back into their request. Post may be called
// from any thread; mutex_ guards queue_ and stop_.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "plat/http.h"

namespace plat::http::detail {

using Delivery = std::pair<RequestObserver*, std::vector<StatusEvent>>;

class DeliveryThread {
 public:
  DeliveryThread();
  ~DeliveryThread();
  DeliveryThread(const DeliveryThread&) = delete;
  DeliveryThread& operator=(const DeliveryThread&) = delete;

  void Post(std::vector<Delivery> deliveries);

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Delivery> queue_;
  bool stop_ = false;
  std::thread thread_;  // last: starts once the members above exist
};

}  // namespace plat::http::detail
