// The one transfer thread that drives every request over libcurl's multi interface.
//
// libcurl's callbacks only record what arrived (header lines, body bytes into the bounded ring,
// informational events); after each round the thread completes the pending operations and hands
// the notifications to the delivery thread. mutex() guards the shared fields of every
// RequestState and the list of incoming requests; `active_` and the libcurl handles belong to the
// transfer thread alone.
#pragma once

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "http_delivery_thread.h"
#include "http_request_state.h"

namespace plat::http::detail {

class Transport {
 public:
  static Transport& Instance() {
    static Transport transport;
    return transport;
  }

  std::mutex& mutex() { return mutex_; }

  // Caller holds the mutex.
  void SubmitLocked(const std::shared_ptr<RequestState>& state) {
    if (!state->submitted) {
      state->submitted = true;
      incoming_.push_back(state);
    }
    Wake();
  }
  void Wake() {
    if (multi_) curl_multi_wakeup(multi_);
  }

 private:
  Transport();
  ~Transport();

  void Run();
  void StartTransfer(RequestState& state);
  void TearDown(RequestState& state);
  void CollectFinishedTransfers();
  void CheckIdleTimeouts();
  long PollTimeoutMs();

  std::vector<Delivery> CollectDeliveries();

  std::mutex mutex_;
  CURLM* multi_ = nullptr;
  DeliveryThread deliveries_;
  std::thread thread_;
  bool stop_ = false;
  std::vector<std::shared_ptr<RequestState>> incoming_;  // mutex-guarded
  std::vector<std::shared_ptr<RequestState>> active_;    // transfer thread only
};

}  // namespace plat::http::detail
