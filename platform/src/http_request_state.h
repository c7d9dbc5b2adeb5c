// Everything about one request that the caller's handle (CurlRequest) and the transfer thread
// (Transport) share.
#pragma once

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "http_byte_ring.h"
#include "plat/http.h"

namespace plat::http::detail {

using Clock = std::chrono::steady_clock;

// The largest count that a single QueryDataAvailable reports. Small pieces keep the bytes in the
// processor's caches on their way from the socket to the reader's file.
inline constexpr std::uint32_t kMaxAvailable = 64u << 10;

// Fields below `mutex-guarded` are guarded by Transport::mutex_.
struct RequestState {
  std::string url;
  std::string host;
  std::string user;
  std::string password;
  std::string agent;
  Timeouts timeouts;
  std::uint32_t flags = 0;

  // mutex-guarded
  RequestObserver* observer = nullptr;
  std::vector<std::string> requestHeaders;
  bool submitted = false;     // handed to the transfer thread
  bool sendStarted = false;
  bool closeRequested = false;
  bool headersFinal = false;
  bool done = false;
  std::uint32_t doneError = 0;
  std::int32_t status = -1;
  std::vector<std::pair<std::string, std::string>> responseHeaders;  // lower-case names
  ByteRing body;
  bool paused = false;
  bool resumeWanted = false;
  enum class Pending { None, Send, Query } pending = Pending::None;
  std::uint32_t* availableOut = nullptr;
  std::deque<StatusEvent> events;
  Clock::time_point lastActivity = Clock::now();
  bool connected = false;

  // transfer thread only
  CURL* easy = nullptr;
  curl_slist* headerList = nullptr;
  bool closed = false;
};

}  // namespace plat::http::detail
