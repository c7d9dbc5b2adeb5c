/*
 * Records what libcurl reports for one transfer into the RequestState it was given as context,
 * holding Transport's mutex for every write. Body bytes go into the bounded ring, header lines go
 * to TakeHeaderLine, and resolving, socket opening and connecting become queued status events. The
 * callbacks that see data or a connection refresh lastActivity, which the transfer thread's idle
 * check reads. The transfer thread later drains the queued events and completes pending operations
 * from the flags set here.
 */
#include "http_transfer_callbacks.h"

#include <arpa/inet.h>
#include <sys/socket.h>

#include <string>

#include "http_header_lines.h"
#include "http_transport.h"

namespace plat::http::detail {

namespace {

// Gives the numeric text of an IPv4 or IPv6 address. For any other family the zero-filled buffer
// is left untouched, so the result is an empty string.
std::string AddressText(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address->sa_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  else if (address->sa_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
              sizeof text);
  return text;
}

}  // namespace

size_t OnBody(char* bytes, size_t one, size_t count, void* context) {
  auto& state = *static_cast<RequestState*>(context);
  const size_t size = one * count;
  std::lock_guard lock(Transport::Instance().mutex());
  if (state.closeRequested) return 0;  // aborts the transfer
  // A body byte arriving means the final response headers are behind it, which lets a pending Send
  // complete.
  state.headersFinal = true;
  state.lastActivity = Clock::now();
  state.body.Reserve();
  // libcurl treats a count other than the full size as an error, so a piece that does not fit in
  // the ring is not split; the transfer pauses instead. The `paused` flag is what Run checks
  // before resuming.
  if (state.body.space() < size) {
    state.paused = true;
    return CURL_WRITEFUNC_PAUSE;  // libcurl keeps these bytes and offers them again later
  }
  state.body.Push(bytes, size);
  return size;
}

size_t OnHeaderLine(char* bytes, size_t one, size_t count, void* context) {
  auto& state = *static_cast<RequestState*>(context);
  const std::string line(bytes, one * count);
  std::lock_guard lock(Transport::Instance().mutex());
  state.lastActivity = Clock::now();
  TakeHeaderLine(state, line);
  // Returning the full length tells libcurl the line was taken.
  return line.size();
}

int OnResolverStart(void*, void*, void* context) {
  auto& state = *static_cast<RequestState*>(context);
  std::lock_guard lock(Transport::Instance().mutex());
  state.events.push_back({Status::ResolvingName, state.host, 0});
  return 0;
}

curl_socket_t OnOpenSocket(void* context, curlsocktype, curl_sockaddr* address) {
  auto& state = *static_cast<RequestState*>(context);
  const std::string text = AddressText(&address->addr);
  {
    std::lock_guard lock(Transport::Instance().mutex());
    state.events.push_back({Status::NameResolved, text, 0});
    state.events.push_back({Status::ConnectingToServer, text, 0});
  }
  // The events are queued before the socket is made. SOCK_CLOEXEC keeps the descriptor out of
  // programs started by exec. A failed socket() returns -1, which libcurl treats as a failed open.
  return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

int OnConnected(void* context, char* address, char*, int, int) {
  auto& state = *static_cast<RequestState*>(context);
  std::lock_guard lock(Transport::Instance().mutex());
  // Setting `connected` is what makes this transfer subject to the idle receive time-out.
  state.connected = true;
  state.lastActivity = Clock::now();
  state.events.push_back({Status::ConnectedToServer, address ? address : "", 0});
  return CURL_PREREQFUNC_OK;
}

}  // namespace plat::http::detail
