// One short, blocking HTTP exchange for small reports and look-ups: the request goes out whole,
// the answer is read only when asked for and only up to a limit, and the whole exchange ends
// within its time-out. Proxies come from the user's environment ("http_proxy", "https_proxy",
// "all_proxy" and the "no_proxy" list); nothing is detected automatically. HTTPS certificates
// are checked. Any thread may call SendMessage; calls share nothing.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace plat::http {

struct MessageRequest {
  std::string url;  // http or https; other schemes fail
  std::string verb = "POST";
  std::string userAgent;
  // Lines sent exactly as given ("Content-Type:application/xml"); "Name:" with nothing after
  // the colon keeps the client from adding a header of that name.
  std::vector<std::string> headers;
  std::string_view body;
  std::chrono::milliseconds timeout{2000};  // the whole exchange, connecting included
  // 0: the answer is not read (the exchange ends at its first byte of body). Otherwise the most
  // body bytes kept; a longer answer is cut off and not complete.
  std::size_t responseLimit = 0;
};

struct MessageResult {
  bool sent = false;      // the request line, headers and whole body went out
  bool answered = false;  // the answer's status line came back within the time-out
  bool complete = false;  // the answer's body arrived whole within responseLimit
  std::string response;   // the body bytes read (at most responseLimit)
  std::uint32_t error = 0;  // the client's error number (see http.h) when nothing was sent
};

MessageResult SendMessage(const MessageRequest& request);

}  // namespace plat::http
