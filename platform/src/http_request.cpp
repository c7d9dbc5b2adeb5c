// One request handle: the caller's side of a RequestState. Every call takes Transport::mutex().
#include "http_request.h"

#include <algorithm>

#include "plat/ascii.h"
#include "http_header_lines.h"
#include "http_transport.h"

namespace plat::http::detail {

namespace {

class CurlRequest final : public Request {
 public:
  explicit CurlRequest(std::shared_ptr<RequestState> state) : state_(std::move(state)) {}
  // Destroying the handle closes it as Close would, and it also clears the observer under the
  // lock, so the state keeps no pointer to an observer that may be gone.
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
    // A line break would split the header into more lines, and a line without a colon has no name.
    if (line.find_first_of("\r\n") != std::string::npos || line.find(':') == std::string::npos)
      return kErrorInvalidParameter;
    const std::string name = ascii::Lower(line.substr(0, line.find(':')));
    std::lock_guard lock(Transport::Instance().mutex());
    if (state_->sendStarted) return kErrorInvalidParameter;
    // Earlier headers of the same name are replaced, compared case-insensitively: "Accept: a" then
    // "accept: b" leaves only "accept: b".
    std::erase_if(state_->requestHeaders, [&](const std::string& existing) {
      return ascii::Lower(existing.substr(0, existing.find(':'))) == name;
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
    // The outcome reaches the observer later; a second Send, or one after Close, is refused.
    return kErrorIoPending;
  }

  std::uint32_t QueryStatusCode(std::int32_t& status) override {
    std::lock_guard lock(Transport::Instance().mutex());
    // Interim and redirect responses never set headersFinal, so their codes are not reported.
    if (!state_->headersFinal || state_->status < 0) return kErrorHttpHeaderNotFound;
    status = state_->status;
    return 0;
  }

  std::uint32_t QueryHeader(const std::string& name, std::string& value) override {
    // Names are lowercased as they arrive, so lowering the wanted name makes lookup
    // case-insensitive, and the first match wins.
    const std::string wanted = ascii::Lower(name);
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
    // Buffered bytes are reported before any end or error, so a transfer that failed after
    // delivering data still yields that data first.
    if (state.body.size() > 0) {
      available = static_cast<std::uint32_t>(std::min<std::size_t>(state.body.size(), kMaxAvailable));
      return 0;
    }
    if (state.done) {
      if (state.doneError != 0) return state.doneError;
      available = 0;
      return 0;
    }
    // The caller's variable's address is kept for the answer, and a paused transfer is asked to
    // resume so bytes can arrive.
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
    // Never waits: read is whatever is buffered, up to size, and 0 when the ring is empty.
    read = static_cast<std::uint32_t>(std::min<std::size_t>(size, state.body.size()));
    state.body.Pop(buffer, read);
    // Resumes once the ring is at most half full; with its 1 MiB capacity, that is 512 KiB
    // buffered or less.
    if (state.paused && state.body.space() >= state.body.size()) {
      state.resumeWanted = true;
      transport.Wake();
    }
    // The ring's memory is freed once the transfer has finished and the caller has drained it.
    if (state.done && state.body.size() == 0) state.body.Release();
    return 0;
  }

  void Close() override {
    auto& transport = Transport::Instance();
    std::lock_guard lock(transport.mutex());
    if (state_->closeRequested) return;
    state_->closeRequested = true;
    // Later calls on the handle then fail with a cancellation error, and a second Close does
    // nothing.
    transport.SubmitLocked(state_);
  }

 private:
  std::shared_ptr<RequestState> state_;
};

}  // namespace

std::unique_ptr<Request> MakeRequest(std::shared_ptr<RequestState> state) {
  return std::make_unique<CurlRequest>(std::move(state));
}

}  // namespace plat::http::detail
