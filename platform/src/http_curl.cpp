// Asynchronous HTTP over libcurl's multi interface.
//
// One transfer thread drives every request. libcurl's callbacks only record what arrived (header
// lines, body bytes into a bounded ring, informational events); after each round the thread
// completes the pending operations and hands the notifications to a delivery thread, which calls
// the observers in order and without holding a lock, so handlers may call back into their
// request. Receiving goes on while a handler writes what it read, as with the system's client,
// whose callbacks also come on threads of their own.
#include <arpa/inet.h>
#include <curl/curl.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "plat/http.h"

namespace plat::http {

namespace {

using Clock = std::chrono::steady_clock;

// The body ring: a transfer pauses when it cannot take more, so memory stays bounded whatever
// the size of the resource.
constexpr std::size_t kRingCapacity = 1u << 20;
constexpr long kReceiveBufferSize = 64L << 10;
// The largest count that a single QueryDataAvailable reports. Small pieces keep the bytes in the
// processor's caches on their way from the socket to the reader's file.
constexpr std::uint32_t kMaxAvailable = 64u << 10;
constexpr long kMaxRedirects = 30;

class ByteRing {
 public:
  std::size_t size() const { return size_; }
  std::size_t space() const { return data_.size() - size_; }
  void Reserve() {
    if (data_.empty()) data_.resize(kRingCapacity);
  }
  void Push(const char* bytes, std::size_t count) {
    std::size_t tail = (head_ + size_) % data_.size();
    const std::size_t first = std::min(count, data_.size() - tail);
    std::memcpy(data_.data() + tail, bytes, first);
    std::memcpy(data_.data(), bytes + first, count - first);
    size_ += count;
  }
  void Pop(void* out, std::size_t count) {
    if (count == 0) return;
    auto* target = static_cast<unsigned char*>(out);
    const std::size_t first = std::min(count, data_.size() - head_);
    std::memcpy(target, data_.data() + head_, first);
    std::memcpy(target + first, data_.data(), count - first);
    head_ = (head_ + count) % data_.size();
    size_ -= count;
  }
  void Release() {
    std::vector<unsigned char>().swap(data_);
    head_ = size_ = 0;
  }

 private:
  std::vector<unsigned char> data_;
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

std::string Trim(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos) return {};
  const auto last = text.find_last_not_of(" \t\r\n");
  return text.substr(first, last - first + 1);
}

// The client's error numbers for libcurl's failures. Where several failures share a number, the
// first row gives the number its words.
struct CurlError {
  CURLcode code;
  std::uint32_t error;
};
constexpr CurlError kCurlErrors[] = {
    {CURLE_OUT_OF_MEMORY, kErrorNotEnoughMemory},
    {CURLE_UNSUPPORTED_PROTOCOL, kErrorInternetUnrecognizedScheme},
    {CURLE_URL_MALFORMAT, kErrorInternetInvalidUrl},
    {CURLE_COULDNT_RESOLVE_HOST, kErrorInternetNameNotResolved},
    {CURLE_COULDNT_RESOLVE_PROXY, kErrorInternetNameNotResolved},
    {CURLE_COULDNT_CONNECT, kErrorInternetCannotConnect},
    {CURLE_OPERATION_TIMEDOUT, kErrorInternetTimeout},
    {CURLE_TOO_MANY_REDIRECTS, kErrorHttpRedirectFailed},
    {CURLE_SSL_CONNECT_ERROR, kErrorInternetSecurityChannelError},
    {CURLE_PEER_FAILED_VERIFICATION, kErrorWinHttpSecureFailure},
    {CURLE_SSL_CERTPROBLEM, kErrorWinHttpSecureFailure},
    {CURLE_SSL_CACERT_BADFILE, kErrorWinHttpSecureFailure},
    {CURLE_RECV_ERROR, kErrorInternetConnectionReset},
    {CURLE_SEND_ERROR, kErrorInternetConnectionReset},
    {CURLE_ABORTED_BY_CALLBACK, kErrorInternetOperationCancelled},
    {CURLE_GOT_NOTHING, kErrorHttpInvalidServerResponse},
    {CURLE_WEIRD_SERVER_REPLY, kErrorHttpInvalidServerResponse},
    {CURLE_BAD_CONTENT_ENCODING, kErrorHttpInvalidServerResponse},
};

std::uint32_t MapCurlError(CURLcode code) {
  // A peer that closes before the announced end: the body simply ends, and the caller, who
  // knows how much it expected, decides what to do about the rest.
  if (code == CURLE_OK || code == CURLE_PARTIAL_FILE) return 0;
  for (const CurlError& row : kCurlErrors)
    if (row.code == code) return row.error;
  return kErrorInternetInternalError;
}

bool IsFollowedRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

using Delivery = std::pair<RequestObserver*, std::vector<StatusEvent>>;

// Calls the observers, one batch after the other, on a thread of its own.
class DeliveryThread {
 public:
  DeliveryThread() : thread_([this] { Run(); }) {}
  ~DeliveryThread() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    wake_.notify_one();
    thread_.join();
  }
  void Post(std::vector<Delivery> deliveries) {
    if (deliveries.empty()) return;
    {
      std::lock_guard lock(mutex_);
      for (auto& delivery : deliveries) queue_.push_back(std::move(delivery));
    }
    wake_.notify_one();
  }

 private:
  void Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      wake_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      if (queue_.empty()) return;
      Delivery delivery = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      for (const auto& event : delivery.second) delivery.first->OnRequestStatus(event);
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<Delivery> queue_;
  bool stop_ = false;
  std::thread thread_;
};

// Everything about one request that the caller's handle and the transfer thread share.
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
  Transport() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    multi_ = curl_multi_init();
    thread_ = std::thread([this] { Run(); });
  }
  ~Transport() {
    {
      std::lock_guard lock(mutex_);
      stop_ = true;
    }
    Wake();
    if (thread_.joinable()) thread_.join();
    for (auto& state : active_) TearDown(*state);
    curl_multi_cleanup(multi_);
  }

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

// --- libcurl callbacks (transfer thread, inside curl_multi_perform) ---

size_t OnBody(char* bytes, size_t one, size_t count, void* context) {
  auto& state = *static_cast<RequestState*>(context);
  const size_t size = one * count;
  std::lock_guard lock(Transport::Instance().mutex());
  if (state.closeRequested) return 0;  // aborts the transfer
  state.headersFinal = true;
  state.lastActivity = Clock::now();
  state.body.Reserve();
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
  if (line.rfind("HTTP/", 0) == 0) {
    state.responseHeaders.clear();
    const auto space = line.find(' ');
    state.status = space == std::string::npos ? -1 : std::atoi(line.c_str() + space + 1);
    return line.size();
  }
  const std::string trimmed = Trim(line);
  if (trimmed.empty()) {
    std::string location;
    for (const auto& [name, value] : state.responseHeaders)
      if (name == "location") location = value;
    if (state.status >= 100 && state.status < 200) {
      state.events.push_back({Status::IntermediateResponse, {}, 0});
    } else if (IsFollowedRedirect(state.status) && !location.empty()) {
      state.events.push_back({Status::Redirect, location, 0});
    } else {
      state.headersFinal = true;
    }
    return line.size();
  }
  const auto colon = trimmed.find(':');
  if (colon != std::string::npos)
    state.responseHeaders.emplace_back(Lower(Trim(trimmed.substr(0, colon))),
                                       Trim(trimmed.substr(colon + 1)));
  return line.size();
}

int OnResolverStart(void*, void*, void* context) {
  auto& state = *static_cast<RequestState*>(context);
  std::lock_guard lock(Transport::Instance().mutex());
  state.events.push_back({Status::ResolvingName, state.host, 0});
  return 0;
}

std::string AddressText(const sockaddr* address) {
  char text[INET6_ADDRSTRLEN] = {};
  if (address->sa_family == AF_INET)
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  else if (address->sa_family == AF_INET6)
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
              sizeof text);
  return text;
}

curl_socket_t OnOpenSocket(void* context, curlsocktype, curl_sockaddr* address) {
  auto& state = *static_cast<RequestState*>(context);
  const std::string text = AddressText(&address->addr);
  {
    std::lock_guard lock(Transport::Instance().mutex());
    state.events.push_back({Status::NameResolved, text, 0});
    state.events.push_back({Status::ConnectingToServer, text, 0});
  }
  return socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

int OnConnected(void* context, char* address, char*, int, int) {
  auto& state = *static_cast<RequestState*>(context);
  std::lock_guard lock(Transport::Instance().mutex());
  state.connected = true;
  state.lastActivity = Clock::now();
  state.events.push_back({Status::ConnectedToServer, address ? address : "", 0});
  return CURL_PREREQFUNC_OK;
}

// --- the transfer thread ---

void Transport::StartTransfer(RequestState& state) {
  CURL* easy = curl_easy_init();
  if (!easy) {
    std::lock_guard lock(mutex_);
    state.done = true;
    state.doneError = kErrorNotEnoughMemory;
    return;
  }
  {
    std::lock_guard lock(mutex_);
    for (const auto& line : state.requestHeaders)
      state.headerList = curl_slist_append(state.headerList, line.c_str());
    state.lastActivity = Clock::now();
  }
  state.easy = easy;
  curl_easy_setopt(easy, CURLOPT_URL, state.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(state.timeouts.connect.count()));
  if (!state.agent.empty()) curl_easy_setopt(easy, CURLOPT_USERAGENT, state.agent.c_str());
  if (!state.user.empty()) curl_easy_setopt(easy, CURLOPT_USERNAME, state.user.c_str());
  if (!state.password.empty()) curl_easy_setopt(easy, CURLOPT_PASSWORD, state.password.c_str());
  if (!(state.flags & kFlagKeepConnection)) curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
  if (state.headerList) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, state.headerList);
  curl_easy_setopt(easy, CURLOPT_PRIVATE, &state);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &state);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, OnHeaderLine);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &state);
  curl_easy_setopt(easy, CURLOPT_RESOLVER_START_FUNCTION, OnResolverStart);
  curl_easy_setopt(easy, CURLOPT_RESOLVER_START_DATA, &state);
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETFUNCTION, OnOpenSocket);
  curl_easy_setopt(easy, CURLOPT_OPENSOCKETDATA, &state);
  curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, OnConnected);
  curl_easy_setopt(easy, CURLOPT_PREREQDATA, &state);
  if (curl_multi_add_handle(multi_, easy) != CURLM_OK) {
    TearDown(state);
    std::lock_guard lock(mutex_);
    state.done = true;
    state.doneError = kErrorInternetInternalError;
  }
}

void Transport::TearDown(RequestState& state) {
  if (state.easy) {
    curl_multi_remove_handle(multi_, state.easy);
    curl_easy_cleanup(state.easy);
    state.easy = nullptr;
  }
  if (state.headerList) {
    curl_slist_free_all(state.headerList);
    state.headerList = nullptr;
  }
}

void Transport::CollectFinishedTransfers() {
  int left = 0;
  while (CURLMsg* message = curl_multi_info_read(multi_, &left)) {
    if (message->msg != CURLMSG_DONE) continue;
    RequestState* state = nullptr;
    curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &state);
    if (!state) continue;
    const std::uint32_t error = MapCurlError(message->data.result);
    TearDown(*state);  // the connection itself stays in the multi handle's cache
    std::lock_guard lock(mutex_);
    state->done = true;
    state->doneError = error;
    if (error == 0) state->headersFinal = true;
  }
}

// libcurl has no time-out for a silent peer, so the thread watches each connected transfer that
// is not paused by its reader. A GET goes out in one write, so the send time-out never waits
// longer than the receive one and is covered by it.
void Transport::CheckIdleTimeouts() {
  const auto now = Clock::now();
  for (auto& state : active_) {
    bool expired = false;
    {
      std::lock_guard lock(mutex_);
      expired = state->easy && state->connected && !state->paused && !state->done &&
                now - state->lastActivity > state->timeouts.receive;
      if (expired) {
        state->done = true;
        state->doneError = kErrorInternetTimeout;
      }
    }
    if (expired) TearDown(*state);
  }
}

long Transport::PollTimeoutMs() {
  long timeout = 1000;
  long curlTimeout = -1;
  curl_multi_timeout(multi_, &curlTimeout);
  if (curlTimeout >= 0) timeout = std::min(timeout, curlTimeout);
  const auto now = Clock::now();
  std::lock_guard lock(mutex_);
  for (const auto& state : active_) {
    if (!state->easy || !state->connected || state->paused || state->done) continue;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        state->lastActivity + state->timeouts.receive - now);
    timeout = std::min<long>(timeout, std::max<long>(1, static_cast<long>(left.count()) + 1));
  }
  return timeout;
}

std::vector<Delivery> Transport::CollectDeliveries() {
  std::vector<Delivery> deliveries;
  std::lock_guard lock(mutex_);
  for (auto& state : active_) {
    std::vector<StatusEvent> events(state->events.begin(), state->events.end());
    state->events.clear();
    using Pending = RequestState::Pending;
    if (state->closeRequested && !state->closed) {
      state->closed = true;
      if (state->pending != Pending::None)
        events.push_back({Status::RequestComplete, {}, kErrorInternetOperationCancelled});
      state->pending = Pending::None;
      events.push_back({Status::HandleClosing, {}, 0});
    } else if (state->pending == Pending::Send && (state->headersFinal || state->done)) {
      state->pending = Pending::None;
      const bool answered = state->headersFinal && state->status >= 0;
      events.push_back({Status::RequestComplete, {}, answered ? 0 : state->doneError});
    } else if (state->pending == Pending::Query && (state->body.size() > 0 || state->done)) {
      state->pending = Pending::None;
      std::uint32_t error = 0;
      if (state->body.size() > 0)
        *state->availableOut = static_cast<std::uint32_t>(
            std::min<std::size_t>(state->body.size(), kMaxAvailable));
      else if (state->doneError == 0)
        *state->availableOut = 0;
      else
        error = state->doneError;
      events.push_back({Status::RequestComplete, {}, error});
    }
    if (!events.empty() && state->observer) deliveries.emplace_back(state->observer, std::move(events));
  }
  return deliveries;
}

void Transport::Run() {
  for (;;) {
    std::vector<std::shared_ptr<RequestState>> starting;
    {
      std::lock_guard lock(mutex_);
      if (stop_) return;
      starting.swap(incoming_);
    }
    for (auto& state : starting) {
      active_.push_back(state);
      bool start = false;
      {
        std::lock_guard lock(mutex_);
        start = !state->closeRequested && state->sendStarted;
      }
      if (start) StartTransfer(*state);
    }

    // Closing and resuming, both of which need libcurl calls without the lock.
    for (auto& state : active_) {
      bool close = false;
      bool resume = false;
      {
        std::lock_guard lock(mutex_);
        close = state->closeRequested && state->easy;
        resume = !close && state->resumeWanted && state->paused && state->easy;
        if (resume) {
          state->paused = false;
          state->resumeWanted = false;
          state->lastActivity = Clock::now();
        }
      }
      if (close) TearDown(*state);
      if (resume) curl_easy_pause(state->easy, CURLPAUSE_CONT);
    }

    int running = 0;
    curl_multi_perform(multi_, &running);
    CollectFinishedTransfers();
    CheckIdleTimeouts();

    deliveries_.Post(CollectDeliveries());

    {
      std::lock_guard lock(mutex_);
      std::erase_if(active_, [](const auto& state) { return state->closed; });
      if (!incoming_.empty() || stop_) continue;
    }
    curl_multi_poll(multi_, nullptr, 0, static_cast<int>(PollTimeoutMs()), nullptr);
  }
}

// --- the handles ---

class CurlSession final : public Session {
 public:
  explicit CurlSession(std::string agent) : agent_(std::move(agent)) {}
  void SetTimeouts(const Timeouts& timeouts) override { timeouts_ = timeouts; }
  const std::string& agent() const { return agent_; }
  const Timeouts& timeouts() const { return timeouts_; }

 private:
  std::string agent_;
  Timeouts timeouts_;
};

class CurlConnection final : public Connection {
 public:
  CurlConnection(const CurlSession& session, std::string host, std::uint16_t port,
                 std::string user, std::string password)
      : agent_(session.agent()),
        timeouts_(session.timeouts()),
        host_(std::move(host)),
        port_(port),
        user_(std::move(user)),
        password_(std::move(password)) {}

  std::string Origin(bool secure) const {
    const bool ipv6 = host_.find(':') != std::string::npos;
    return std::string(secure ? "https://" : "http://") + (ipv6 ? "[" + host_ + "]" : host_) +
           ":" + std::to_string(port_);
  }
  const std::string& agent() const { return agent_; }
  const Timeouts& timeouts() const { return timeouts_; }
  const std::string& host() const { return host_; }
  const std::string& user() const { return user_; }
  const std::string& password() const { return password_; }

 private:
  std::string agent_;
  Timeouts timeouts_;
  std::string host_;
  std::uint16_t port_;
  std::string user_;
  std::string password_;
};

class CurlRequest final : public Request {
 public:
  explicit CurlRequest(std::shared_ptr<RequestState> state) : state_(std::move(state)) {}
  ~CurlRequest() override {
    auto& transport = Transport::Instance();
    std::lock_guard lock(transport.mutex());
    state_->observer = nullptr;
    if (!state_->closeRequested) {
      state_->closeRequested = true;
      if (state_->submitted) transport.Wake();
    }
  }

  std::uint32_t AddHeader(const std::string& line) override {
    if (line.find_first_of("\r\n") != std::string::npos || line.find(':') == std::string::npos)
      return kErrorInvalidParameter;
    const std::string name = Lower(line.substr(0, line.find(':')));
    std::lock_guard lock(Transport::Instance().mutex());
    if (state_->sendStarted) return kErrorInvalidParameter;
    std::erase_if(state_->requestHeaders, [&](const std::string& existing) {
      return Lower(existing.substr(0, existing.find(':'))) == name;
    });
    state_->requestHeaders.push_back(line);
    return 0;
  }

  std::uint32_t Send() override {
    auto& transport = Transport::Instance();
    std::lock_guard lock(transport.mutex());
    if (state_->sendStarted || state_->closeRequested) return kErrorInvalidParameter;
    state_->sendStarted = true;
    state_->pending = RequestState::Pending::Send;
    transport.SubmitLocked(state_);
    return kErrorIoPending;
  }

  std::uint32_t QueryStatusCode(std::int32_t& status) override {
    std::lock_guard lock(Transport::Instance().mutex());
    if (!state_->headersFinal || state_->status < 0) return kErrorHttpHeaderNotFound;
    status = state_->status;
    return 0;
  }

  std::uint32_t QueryHeader(const std::string& name, std::string& value) override {
    const std::string wanted = Lower(name);
    std::lock_guard lock(Transport::Instance().mutex());
    for (const auto& [key, text] : state_->responseHeaders) {
      if (key == wanted) {
        value = text;
        return 0;
      }
    }
    return kErrorHttpHeaderNotFound;
  }

  std::uint32_t QueryDataAvailable(std::uint32_t& available) override {
    auto& transport = Transport::Instance();
    std::lock_guard lock(transport.mutex());
    auto& state = *state_;
    if (state.closeRequested) return kErrorInternetOperationCancelled;
    if (state.pending != RequestState::Pending::None) return kErrorInvalidParameter;
    if (state.body.size() > 0) {
      available = static_cast<std::uint32_t>(std::min<std::size_t>(state.body.size(), kMaxAvailable));
      return 0;
    }
    if (state.done) {
      if (state.doneError != 0) return state.doneError;
      available = 0;
      return 0;
    }
    state.pending = RequestState::Pending::Query;
    state.availableOut = &available;
    if (state.paused) state.resumeWanted = true;
    transport.Wake();
    return kErrorIoPending;
  }

  std::uint32_t Read(void* buffer, std::uint32_t size, std::uint32_t& read) override {
    auto& transport = Transport::Instance();
    std::lock_guard lock(transport.mutex());
    auto& state = *state_;
    if (state.closeRequested) return kErrorInternetOperationCancelled;
    read = static_cast<std::uint32_t>(std::min<std::size_t>(size, state.body.size()));
    state.body.Pop(buffer, read);
    if (state.paused && state.body.space() >= state.body.size()) {
      state.resumeWanted = true;
      transport.Wake();
    }
    if (state.done && state.body.size() == 0) state.body.Release();
    return 0;
  }

  void Close() override {
    auto& transport = Transport::Instance();
    std::lock_guard lock(transport.mutex());
    if (state_->closeRequested) return;
    state_->closeRequested = true;
    transport.SubmitLocked(state_);
  }

 private:
  std::shared_ptr<RequestState> state_;
};

}  // namespace

std::string ErrorText(std::uint32_t error) {
  for (const CurlError& row : kCurlErrors)
    if (row.error == error) return curl_easy_strerror(row.code);
  return {};
}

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
  return std::make_unique<CurlRequest>(std::move(state));
}

}  // namespace plat::http
