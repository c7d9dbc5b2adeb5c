// Asynchronous HTTP requests: the system's HTTP client service.
//
// The shape is that of a session / connection / request handle chain with one status callback
// per request. Operations either finish at once or answer kErrorIoPending and finish later with a
// RequestComplete notification; closing a request ends with exactly one HandleClosing
// notification, after which the request says nothing more. Notifications come one after the
// other on a thread of the library's own, never inside a call made by the caller, so a handler
// may call back into the request (and may destroy it in HandleClosing).
//
// Errors are the platform's status numbers (plat/status.h: kErrorInternet..., kErrorHttp...);
// 0 is success.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "plat/status.h"

namespace plat::http {

// Request flags (the values the system's client uses).
inline constexpr std::uint32_t kFlagReload = 0x80000000;        // always ask the server
inline constexpr std::uint32_t kFlagNoCacheWrite = 0x04000000;  // keep no copy in a cache
inline constexpr std::uint32_t kFlagSecure = 0x00800000;        // TLS
inline constexpr std::uint32_t kFlagKeepConnection = 0x00400000;
inline constexpr std::uint32_t kFlagNoUi = 0x00000200;

enum class Scheme { Http, Https, Other };

// The parts of an absolute URL. `path` runs from the first "/" to the end, query included.
struct UrlParts {
  Scheme scheme = Scheme::Other;
  std::string schemeName;
  std::string host;
  std::uint16_t port = 0;
  std::string user;
  std::string password;
  std::string path;
};

// The HTTP client's own words for one of its error numbers above ("Couldn't connect to server");
// empty for a number that is not the client's.
std::string ErrorText(std::uint32_t error);

// Splits an absolute URL; returns the error number when it is not one.
std::uint32_t CrackUrl(const std::string& url, UrlParts& parts);

// The user-agent text of the system's browser.
std::uint32_t BrowserUserAgent(std::string& agent);

struct Timeouts {
  std::chrono::milliseconds connect{60000};
  std::chrono::milliseconds send{30000};
  std::chrono::milliseconds receive{30000};  // longest silence of a connected peer
};

enum class Status : std::uint32_t {
  ResolvingName = 10,
  NameResolved = 11,
  ConnectingToServer = 20,
  ConnectedToServer = 21,
  HandleClosing = 70,
  RequestComplete = 100,
  Redirect = 110,
  IntermediateResponse = 120,
};

struct StatusEvent {
  Status status;
  std::string info;         // host name, address or new URL of the informational events
  std::uint32_t error = 0;  // RequestComplete: 0 on success, else the error number
};

class RequestObserver {
 public:
  virtual void OnRequestStatus(const StatusEvent& event) = 0;

 protected:
  ~RequestObserver() = default;
};

class Session {
 public:
  // An asynchronous session that goes through the preconfigured proxy.
  static std::unique_ptr<Session> Open(const std::string& userAgent, std::uint32_t& error);
  virtual ~Session() = default;
  virtual void SetTimeouts(const Timeouts& timeouts) = 0;
};

class Connection {
 public:
  static std::unique_ptr<Connection> Open(Session& session, const std::string& host,
                                          std::uint16_t port, const std::string& user,
                                          const std::string& password, std::uint32_t& error);
  virtual ~Connection() = default;
};

// One GET request. Destroy it only after its HandleClosing notification, or before Send.
class Request {
 public:
  static std::unique_ptr<Request> Open(Connection& connection, const std::string& path,
                                       std::uint32_t flags, RequestObserver& observer,
                                       std::uint32_t& error);
  virtual ~Request() = default;

  // "Name: value"; a header of that name is replaced.
  virtual std::uint32_t AddHeader(const std::string& line) = 0;
  // Sends the request; RequestComplete follows once the final response header is in.
  virtual std::uint32_t Send() = 0;
  virtual std::uint32_t QueryStatusCode(std::int32_t& status) = 0;
  // kErrorHttpHeaderNotFound when the response has no such header.
  virtual std::uint32_t QueryHeader(const std::string& name, std::string& value) = 0;
  // Bytes that can be read at once; 0 at the end of the body. kErrorIoPending: `available` is
  // filled before the RequestComplete notification, so it must stay valid until then.
  virtual std::uint32_t QueryDataAvailable(std::uint32_t& available) = 0;
  virtual std::uint32_t Read(void* buffer, std::uint32_t size, std::uint32_t& read) = 0;
  // Aborts whatever is under way; HandleClosing follows on the transfer thread.
  virtual void Close() = 0;
};

}  // namespace plat::http
