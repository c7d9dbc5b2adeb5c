// Asynchronous HTTP over libcurl: the public entry points.
//
// One transfer thread (http_transport) drives every request; libcurl's callbacks
// (http_transfer_callbacks) only record what arrived, header lines through http_header_lines and
// body bytes into a bounded ring (http_byte_ring); a delivery thread (http_delivery_thread) calls
// the observers without holding a lock, so handlers may call back into their request (http_request).
// Receiving goes on while a handler writes what it read, as with the system's client, whose
// callbacks also come on threads of their own. Errors map in http_curl_errors.
#include <memory>

#include "http_request.h"
#include "http_session.h"
#include "http_transport.h"
#include "plat/http.h"

namespace plat::http {

using detail::CurlConnection;
using detail::CurlSession;
using detail::RequestState;
using detail::Transport;

std::unique_ptr<Session> Session::Open(const std::string& userAgent, std::uint32_t& error) {
  Transport::Instance();  // libcurl is set up before the first request needs it
  error = 0;
  return std::make_unique<CurlSession>(userAgent);
}

std::unique_ptr<Connection> Connection::Open(Session& session, const std::string& host,
                                             std::uint16_t port, const std::string& user,
                                             const std::string& password, std::uint32_t& error) {
  error = 0;
  if (host.empty()) {
    error = kErrorInternetInvalidUrl;
    return nullptr;
  }
  return std::make_unique<CurlConnection>(static_cast<CurlSession&>(session), host, port, user,
                                          password);
}

std::unique_ptr<Request> Request::Open(Connection& connection, const std::string& path,
                                       std::uint32_t flags, RequestObserver& observer,
                                       std::uint32_t& error) {
  error = 0;
  auto& source = static_cast<CurlConnection&>(connection);
  auto state = std::make_shared<RequestState>();
  state->url = source.Origin(flags & kFlagSecure) + (path.empty() || path[0] != '/' ? "/" : "") + path;
  state->host = source.host();
  state->user = source.user();
  state->password = source.password();
  state->agent = source.agent();
  state->timeouts = source.timeouts();
  state->flags = flags;
  state->observer = &observer;
  return detail::MakeRequest(std::move(state));
}

}  // namespace plat::http
