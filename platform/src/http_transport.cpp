// The transfer thread: starts, resumes, times out and tears down the transfers, and turns what
// arrived into notifications.
#include "http_transport.h"

#include <algorithm>

#include "http_curl_errors.h"
#include "http_transfer_callbacks.h"

namespace plat::http::detail {

namespace {

// Sets libcurl's receive buffer to 64 KiB, the same size as kMaxAvailable.
constexpr long kReceiveBufferSize = 64L << 10;
constexpr long kMaxRedirects = 30;

}  // namespace

// libcurl is initialised and the multi handle created before the thread starts, because Run uses
// multi_ at once.
Transport::Transport() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  multi_ = curl_multi_init();
  thread_ = std::thread([this] { Run(); });
}

// stop_ is set under the lock and Wake interrupts curl_multi_poll, so Run sees stop_ and returns.
// Handles are torn down only after the join, when no other thread touches them. The multi handle
// is cleaned up last, after every easy handle has been removed.
Transport::~Transport() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  Wake();
  if (thread_.joinable()) thread_.join();
  for (auto& state : active_) TearDown(*state);
  curl_multi_cleanup(multi_);
}

// Runs on the transfer thread. If the easy handle cannot be made or added, the state is marked
// done with an error, and CollectDeliveries then completes a pending Send with that doneError.
void Transport::StartTransfer(RequestState& state) {
  CURL* easy = curl_easy_init();
  if (!easy) {
    std::lock_guard lock(mutex_);
    state.done = true;
    state.doneError = kErrorNotEnoughMemory;
    return;
  }
  {
    // requestHeaders is mutex-guarded, so the libcurl header list is built from it under the lock.
    std::lock_guard lock(mutex_);
    for (const auto& line : state.requestHeaders)
      state.headerList = curl_slist_append(state.headerList, line.c_str());
    state.lastActivity = Clock::now();
  }
  // easy belongs to the transfer thread alone, so it is set outside the lock.
  state.easy = easy;
  curl_easy_setopt(easy, CURLOPT_URL, state.url.c_str());
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
  curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // Stops libcurl from using signals, which a multithreaded program needs.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBufferSize);
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(state.timeouts.connect.count()));
  if (!state.agent.empty()) curl_easy_setopt(easy, CURLOPT_USERAGENT, state.agent.c_str());
  if (!state.user.empty()) curl_easy_setopt(easy, CURLOPT_USERNAME, state.user.c_str());
  if (!state.password.empty()) curl_easy_setopt(easy, CURLOPT_PASSWORD, state.password.c_str());
  // Without kFlagKeepConnection, the connection is closed after its transfer instead of being kept
  // for reuse.
  if (!(state.flags & kFlagKeepConnection)) curl_easy_setopt(easy, CURLOPT_FORBID_REUSE, 1L);
  if (state.headerList) curl_easy_setopt(easy, CURLOPT_HTTPHEADER, state.headerList);
  // Lets CollectFinishedTransfers get back from the easy handle to its RequestState.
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
  // TearDown runs without the lock because it touches only libcurl and transfer-thread fields. The
  // done flags are then set under the lock.
  if (curl_multi_add_handle(multi_, easy) != CURLM_OK) {
    TearDown(state);
    std::lock_guard lock(mutex_);
    state.done = true;
    state.doneError = kErrorInternetInternalError;
  }
}

// Clears each pointer after freeing it, so a second call does nothing. easy == nullptr is what the
// close, resume and idle checks read as "no transfer running".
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

// Only CURLMSG_DONE messages count. On success headersFinal is set even when no body arrived, for
// example for an empty response, so a pending Send still completes.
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
      // Example: a 30 s receive time-out and last activity 31 s ago expires the transfer. The
      // teardown happens after the lock is released.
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

// Starts from a 1 s cap and lowers it to libcurl's own deadline when there is one (-1 means none).
// It then lowers it to the time left before the earliest idle deadline plus 1 ms, but never below
// 1 ms. Example: a 5000 ms time-out with 4200 ms gone leaves 800 ms, so the wait is 801 ms; the
// extra millisecond puts the wake past the strict > test in CheckIdleTimeouts. An overdue transfer
// gives 1 ms.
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
    // The queue is cleared even when there is no observer, so events for such a state are dropped.
    std::vector<StatusEvent> events(state->events.begin(), state->events.end());
    state->events.clear();
    using Pending = RequestState::Pending;
    // A close is handled once, guarded by `closed`. Any pending operation ends as cancelled before
    // HandleClosing is sent, and only one of the three branches runs per round.
    if (state->closeRequested && !state->closed) {
      state->closed = true;
      if (state->pending != Pending::None)
        events.push_back({Status::RequestComplete, {}, kErrorInternetOperationCancelled});
      state->pending = Pending::None;
      events.push_back({Status::HandleClosing, {}, 0});
    } else if (state->pending == Pending::Send && (state->headersFinal || state->done)) {
      state->pending = Pending::None;
      // A transfer that ended without a parsed status (status < 0) reports doneError instead of
      // success.
      const bool answered = state->headersFinal && state->status >= 0;
      events.push_back({Status::RequestComplete, {}, answered ? 0 : state->doneError});
    } else if (state->pending == Pending::Query && (state->body.size() > 0 || state->done)) {
      state->pending = Pending::None;
      std::uint32_t error = 0;
      // Reports at most 64 KiB: 100000 bytes buffered gives 65536. An empty ring on a transfer
      // that finished cleanly gives 0, meaning the end of the body. An empty ring with an error
      // gives that error.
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
      // Every incoming state joins active_ so its events and close are handled. Only a state whose
      // send has started and which is not closing gets a transfer.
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
        // A close is acted on only while a handle still exists. A resume needs both the reader's
        // request and a pause made by OnBody.
        close = state->closeRequested && state->easy;
        resume = !close && state->resumeWanted && state->paused && state->easy;
        if (resume) {
          state->paused = false;
          state->resumeWanted = false;
          // Resetting lastActivity stops the time spent paused from counting toward the idle
          // time-out.
          state->lastActivity = Clock::now();
        }
      }
      if (close) TearDown(*state);
      // CURLPAUSE_CONT makes libcurl offer the held bytes to OnBody again.
      if (resume) curl_easy_pause(state->easy, CURLPAUSE_CONT);
    }

    int running = 0;
    // Runs without the lock, because the callbacks it invokes take the mutex themselves.
    curl_multi_perform(multi_, &running);
    CollectFinishedTransfers();
    CheckIdleTimeouts();

    deliveries_.Post(CollectDeliveries());

    {
      std::lock_guard lock(mutex_);
      // A closed state is dropped only after the round that collected its HandleClosing. The
      // shared_ptr keeps it alive until then.
      std::erase_if(active_, [](const auto& state) { return state->closed; });
      // New requests or a stop skip the poll, so they are handled without waiting.
      if (!incoming_.empty() || stop_) continue;
    }
    // Wakes on socket activity, on Wake, or when the computed time-out ends.
    curl_multi_poll(multi_, nullptr, 0, static_cast<int>(PollTimeoutMs()), nullptr);
  }
}

}  // namespace plat::http::detail
