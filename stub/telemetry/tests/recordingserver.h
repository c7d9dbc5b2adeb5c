// A small HTTP server on 127.0.0.1 that records each request whole (verb, target, headers in
// their order, body) and answers in one of a few ways. One connection at a time, one request
// per connection; the request's size and the time spent reading it are bounded.
#pragma once

#include "loopback.h"

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace telemetrytest {

struct RecordedRequest {
  std::string verb;
  std::string target;
  std::vector<std::string> headerLines;  // as received, without CRLF
  std::string body;
  // The value of the first header of that name (case-insensitive); "" when absent.
  std::string Header(const std::string& name) const;
  bool Has(const std::string& name) const;
};

enum class Behaviour {
  Answer,   // "200 OK" with the given body
  Silent,   // reads the request, never answers (until the server stops)
  Garbage,  // answers with bytes that are not HTTP
};

class RecordingServer {
 public:
  explicit RecordingServer(Behaviour behaviour = Behaviour::Answer, std::string answerBody = {});
  ~RecordingServer();
  RecordingServer(const RecordingServer&) = delete;
  RecordingServer& operator=(const RecordingServer&) = delete;

  std::string Base() const;  // "http://127.0.0.1:<port>"
  int port() const { return port_; }
  // The requests recorded so far, once at least `count` are in (waits at most 5 s).
  std::vector<RecordedRequest> Requests(std::size_t count = 0) const;

 private:
  void Run();
  void Serve(int socket);

  const Behaviour behaviour_;
  const std::string answerBody_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  mutable std::mutex mutex_;
  mutable std::condition_variable recorded_;
  std::vector<RecordedRequest> requests_;  // guarded by mutex_
  std::thread thread_;
};

using plat::testing::UnusedPort;

// Sets (or clears) an environment variable for one scope.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// Keeps the proxy settings of the machine that runs the tests out of them.
struct NoProxyFromTheMachine {
  ScopedEnv http{"http_proxy", std::nullopt};
  ScopedEnv https{"https_proxy", std::nullopt};
  ScopedEnv all{"all_proxy", std::nullopt};
  ScopedEnv allUpper{"ALL_PROXY", std::nullopt};
  ScopedEnv none{"no_proxy", std::nullopt};
  ScopedEnv noneUpper{"NO_PROXY", std::nullopt};
};

}  // namespace telemetrytest
