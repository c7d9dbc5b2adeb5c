/*
 * Runs an HTTP listener on the loopback that the tests send to. A background thread accepts one
 * client at a time. Serve reads a request until its headers and Content-Length bytes are in,
 * records it under the mutex, and then answers, stays silent or sends garbage, as chosen at
 * construction. Requests waits on the condition variable until enough requests are recorded.
 * ScopedEnv sets or clears one environment variable and restores the earlier state when destroyed.
 */
#include "recordingserver.h"

#include "loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

namespace telemetrytest {
namespace {

// Reading stops once 64 MiB have arrived, and whatever came so far is recorded if its headers are
// complete.
constexpr std::size_t kRequestLimit = 64 * 1024 * 1024;
constexpr int kPollMs = 20;
constexpr int kReadRoundsLimit = 500;  // 10 s of silence from a client ends its connection

// Polls in 20 ms rounds, so a stop is seen within one round; 500 silent rounds give the 10 s
// limit, after which false ends the connection.
bool WaitReadable(int fd, const std::atomic<bool>& stop) {
  for (int round = 0; round < kReadRoundsLimit && !stop; ++round) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, kPollMs) > 0) return true;
  }
  return false;
}

void SendAll(int fd, const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of a SIGPIPE; an
    // error or a zero ends the send and leaves the rest unsent.
    const ssize_t n = send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<std::size_t>(n);
  }
}

}  // namespace

std::string RecordedRequest::Header(const std::string& name) const {
  for (const auto& line : headerLines) {
    const auto colon = line.find(':');
    // The colon must sit right after the name, so "Content-Length-X: 3" does not match
    // "Content-Length"; the name is compared without regard to case.
    if (colon == name.size() && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0) {
      auto start = line.find_first_not_of(' ', colon + 1);
      // Leading spaces are cut, so "content-length: 5" gives "5"; a line with nothing after the
      // colon gives an empty string.
      return start == std::string::npos ? std::string() : line.substr(start);
    }
  }
  return {};
}

bool RecordedRequest::Has(const std::string& name) const {
  for (const auto& line : headerLines)
    if (line.find(':') == name.size() && strncasecmp(line.c_str(), name.c_str(), name.size()) == 0)
      return true;
  return false;
}

RecordingServer::RecordingServer(Behaviour behaviour, std::string answerBody)
    : behaviour_(behaviour), answerBody_(std::move(answerBody)) {
  listener_ = plat::testing::ListenOnLoopback(port_);
  // The thread starts only if listening worked; otherwise Requests just waits out its time-out and
  // returns nothing.
  if (listener_ >= 0) thread_ = std::thread([this] { Run(); });
}

RecordingServer::~RecordingServer() {
  // The thread checks stop_ in each poll round, so join returns soon; the listener is closed only
  // after the thread no longer uses it.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  if (listener_ >= 0) close(listener_);
}

std::string RecordingServer::Base() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<RecordedRequest> RecordingServer::Requests(std::size_t count) const {
  std::unique_lock lock(mutex_);
  // Waits at most 5 s and returns a copy of whatever is recorded, even if fewer than count
  // requests arrived.
  recorded_.wait_for(lock, std::chrono::seconds(5), [&] { return requests_.size() >= count; });
  return requests_;
}

void RecordingServer::Run() {
  while (!stop_) {
    pollfd p{listener_, POLLIN, 0};
    if (poll(&p, 1, kPollMs) <= 0) continue;
    // Clients are served one after another on this thread, so a second client waits until Serve
    // returns.
    const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) continue;
    Serve(client);
    close(client);
  }
}

void RecordingServer::Serve(int socket) {
  std::string received;
  std::size_t headerEnd = std::string::npos;
  std::size_t bodyLength = 0;
  char buffer[64 * 1024];
  while (received.size() < kRequestLimit) {
    // For example, headers ending at offset 100 with Content-Length 5 need 100 + 4 + 5 = 109 bytes
    // before the loop stops.
    if (headerEnd != std::string::npos && received.size() >= headerEnd + 4 + bodyLength) break;
    // Silence or a stop drops the connection without recording anything.
    if (!WaitReadable(socket, stop_)) return;
    const ssize_t n = recv(socket, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    received.append(buffer, static_cast<std::size_t>(n));
    if (headerEnd == std::string::npos && (headerEnd = received.find("\r\n\r\n")) != std::string::npos) {
      RecordedRequest probe;
      // Header lines start after the request line; this probe only reads Content-Length, and a
      // missing one parses as 0.
      std::size_t at = received.find("\r\n") + 2;
      while (at < headerEnd) {
        const auto next = received.find("\r\n", at);
        probe.headerLines.push_back(received.substr(at, next - at));
        at = next + 2;
      }
      bodyLength = std::strtoull(probe.Header("Content-Length").c_str(), nullptr, 10);
    }
  }
  // A connection that closed before the blank line is not recorded.
  if (headerEnd == std::string::npos) return;
  RecordedRequest request;
  const std::size_t lineEnd = received.find("\r\n");
  const std::string line = received.substr(0, lineEnd);
  const auto space = line.find(' ');
  request.verb = line.substr(0, space);
  // The target is the text between the first and last spaces, as in "POST /v1/logAnalytics
  // HTTP/1.1".
  request.target = line.substr(space + 1, line.rfind(' ') - space - 1);
  for (std::size_t at = lineEnd + 2; at < headerEnd;) {
    const auto next = received.find("\r\n", at);
    request.headerLines.push_back(received.substr(at, next - at));
    at = next + 2;
  }
  // The body is every byte after the blank line that was read.
  request.body = received.substr(headerEnd + 4);
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(request));
  }
  // Notified after the lock is released; waiting Requests calls then see the new entry.
  recorded_.notify_all();

  switch (behaviour_) {
    case Behaviour::Answer:
      // An exact length and Connection: close tell the client where the answer ends.
      SendAll(socket, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(answerBody_.size()) +
                          "\r\nConnection: close\r\n\r\n" + answerBody_);
      break;
    case Behaviour::Silent:
      // Holds the connection until the client gives up or the server stops.
      while (!stop_) {
        // Only a close or error from the client, or a stop, ends the wait; any data the client
        // sends is read and dropped.
        if (WaitReadable(socket, stop_) && recv(socket, buffer, sizeof buffer, 0) <= 0) return;
      }
      break;
    case Behaviour::Garbage:
      // Without a given body, 14 fixed bytes that do not form an HTTP status line are sent.
      SendAll(socket, answerBody_.empty() ? std::string("\x01\x02garbage\xff\r\n\r\n", 14) : answerBody_);
      break;
  }
}

ScopedEnv::ScopedEnv(const char* name, std::optional<std::string> value) : name_(name) {
  // Remembers whether the variable existed, so the destructor can restore it or remove it.
  if (const char* old = std::getenv(name)) old_ = old;
  // An empty optional removes the variable for the object's lifetime.
  if (value) setenv(name, value->c_str(), 1);
  else unsetenv(name);
}

ScopedEnv::~ScopedEnv() {
  if (old_) setenv(name_, old_->c_str(), 1);
  else unsetenv(name_);
}

}  // namespace telemetrytest
