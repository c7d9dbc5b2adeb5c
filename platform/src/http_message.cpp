// Blocking HTTP exchanges for small messages, on libcurl's easy interface.
#include "plat/httpmessage.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include "http_curl_errors.h"
#include "plat/http.h"

namespace plat::http {
namespace {

struct EasyCleanup {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListCleanup {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

struct Answer {
  std::size_t limit = 0;
  std::string body;
  bool cutOff = false;
};

// Keeps at most the limit; returning less than was offered ends the exchange.
std::size_t OnAnswerBytes(char* data, std::size_t size, std::size_t count, void* context) {
  auto& answer = *static_cast<Answer*>(context);
  const std::size_t bytes = size * count;
  // cutOff marks this stop, because the exchange then ends with a write error that would not by
  // itself say why.
  if (answer.body.size() + bytes > answer.limit) {
    answer.cutOff = true;
    return 0;
  }
  answer.body.append(data, bytes);
  return bytes;
}

void InitialiseOnce() {
  static std::once_flag once;
  // curl_global_init is not thread-safe itself, so call_once lets concurrent first calls share one
  // set-up.
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

MessageResult SendMessage(const MessageRequest& request) {
  InitialiseOnce();
  MessageResult result;
  std::unique_ptr<CURL, EasyCleanup> easy(curl_easy_init());
  if (!easy) {
    result.error = kErrorNotEnoughMemory;
    return result;
  }
  std::unique_ptr<curl_slist, ListCleanup> headers;
  // A body of any size goes out at once: no "Expect: 100-continue" round trip.
  std::vector<std::string> lines = request.headers;
  lines.push_back("Expect:");
  for (const auto& line : lines) {
    curl_slist* longer = curl_slist_append(headers.get(), line.c_str());
    if (!longer) {
      result.error = kErrorNotEnoughMemory;
      return result;
    }
    // curl_slist_append returns the same head for a list that already has one. Release comes first
    // because reset while still holding that pointer would free the list being kept.
    headers.release();
    headers.reset(longer);
  }

  // An answer that is not wanted ends the exchange at its first body byte.
  Answer answer{request.responseLimit, {}, false};
  CURL* h = easy.get();
  curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  // Keeps libcurl from raising or catching signals during the exchange.
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  // Each call opens its own connection and closes it after the answer.
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()));
  curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.timeout.count()));
  if (!request.userAgent.empty()) curl_easy_setopt(h, CURLOPT_USERAGENT, request.userAgent.c_str());
  curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.verb.c_str());
  // POST makes libcurl send the POSTFIELDS body, while CUSTOMREQUEST puts the caller's verb on the
  // request line.
  curl_easy_setopt(h, CURLOPT_POST, 1L);
  // libcurl does not copy this body, so request.body must stay alive until curl_easy_perform
  // returns.
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
  // An explicit size sends bodies with null bytes whole, where libcurl would otherwise measure the
  // body with strlen.
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, OnAnswerBytes);
  curl_easy_setopt(h, CURLOPT_WRITEDATA, &answer);

  const CURLcode code = curl_easy_perform(h);

  long requestBytes = 0;
  curl_off_t bodyBytesSent = 0;
  curl_easy_getinfo(h, CURLINFO_REQUEST_SIZE, &requestBytes);
  curl_easy_getinfo(h, CURLINFO_SIZE_UPLOAD_T, &bodyBytesSent);
  // Example: a 10-byte body with 10 bytes uploaded counts as sent, even if the answer then fails.
  result.sent = requestBytes > 0 && bodyBytesSent == static_cast<curl_off_t>(request.body.size());
  long status = 0;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
  result.answered = result.sent && status > 0;
  result.complete = code == CURLE_OK && !answer.cutOff;
  result.response = std::move(answer.body);
  // An error is set only when the message did not go out; after sending, a failure shows only as
  // answered or complete being false.
  if (!result.sent) result.error = detail::MapCurlError(code);
  return result;
}

}  // namespace plat::http
