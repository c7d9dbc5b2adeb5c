/*
 * Runs one HTTP GET through the platform's asynchronous HTTP client. Start opens the session,
 * connection and request; SendRequest then moves through the steps stored in next_, first
 * AfterSend and then AfterData. Each step runs inline when a call completes at once, or from
 * OnRequestStatus on RequestComplete. The header is parsed once into an HttpHeader for
 * OnHttpHeader, body chunks go to OnData, and for a sent request OnComplete comes from
 * HandleClosing with result_. Cancel and every error go through Finish. Also keeps the
 * process-wide time-outs and masks passwords in URLs for logs.
 */
#include "stub/downloader/httptask.h"

#include <cstdio>
#include <mutex>

#include "stub/downloader/decimal.h"

namespace downloader {

namespace {

namespace http = plat::http;

constexpr std::uint32_t kRequestFlags =
    http::kFlagReload | http::kFlagNoCacheWrite | http::kFlagKeepConnection | http::kFlagNoUi;

// Shared by all tasks under timeoutsMutex; a session reads them when it is created, so a change
// affects only later sessions.
std::mutex timeoutsMutex;
http::Timeouts timeoutsSetting;

}  // namespace

std::string ResumeValidator(const HttpHeader& header) {
  // Weak tags ("W/" prefix) are never returned: the strong entity tag is used, else Last-Modified,
  // which may be empty.
  const bool weak = header.entityTag.rfind("W/", 0) == 0;
  if (!header.entityTag.empty() && !weak) return header.entityTag;
  return header.lastModified;
}

http::Timeouts HttpTimeouts() {
  std::lock_guard lock(timeoutsMutex);
  return timeoutsSetting;
}

void SetHttpTimeouts(const http::Timeouts& timeouts) {
  std::lock_guard lock(timeoutsMutex);
  timeoutsSetting = timeouts;
}

std::string UrlForLog(const std::string& url) {
  const auto start = url.find("://");
  if (start == std::string::npos) return url;
  const auto hostStart = start + 3;
  const auto authorityEnd = url.find_first_of("/?#", hostStart);
  const auto at = url.rfind('@', authorityEnd == std::string::npos ? url.size() : authorityEnd);
  if (at == std::string::npos || at < hostStart) return url;
  const auto colon = url.find(':', hostStart);
  if (colon == std::string::npos || colon > at) return url;
  return url.substr(0, colon + 1) + "***" + url.substr(at);
}

HttpTask::HttpTask(std::string url, HttpRange range, IHttpCallback* callback, ILogger* logger)
    : url_(std::move(url)),
      range_(std::move(range)),
      callback_(Ref<IHttpCallback>::Share(callback)),
      logger_(Ref<ILogger>::Share(logger)) {}

HttpTask::~HttpTask() = default;

void HttpTask::Start() {
  KeepAlive keep(this);  // a synchronous completion may drop the owner's reference
  if (!BeginStart()) return;
  logger_->Log("HttpTask::Start", "Start %s (OFFSET:%lld,SIZE:%lld,ETAG:%s).",
               UrlForLog(url_).c_str(), static_cast<long long>(range_.offset),
               static_cast<long long>(range_.size), range_.entityTag.c_str());
  // These failures happen before any request handle exists, so no HandleClosing will follow and
  // completion is reported directly.
  if (const HResult hr = CreateSession(); Failed(hr)) return CompleteAtOnce(hr);
  if (const HResult hr = Connect(); Failed(hr)) {
    // The session is dropped here because no HandleClosing will come to release it.
    session_.reset();
    return CompleteAtOnce(hr);
  }
  AddRef();  // held for the transport until the request handle has closed
  SendRequest();
  Leave();
}

void HttpTask::Cancel() {
  logger_->Log("HttpTask::Cancel", "Cancel");
  // The cancelled result goes through Finish like any other failure.
  Finish(HResultFromWin32(plat::kErrorInternetOperationCancelled));
}

void HttpTask::CompleteAtOnce(HResult result) {
  callback_->OnComplete(result);
  callback_.reset();
}

HResult HttpTask::CreateSession() {
  std::string agent;
  if (const std::uint32_t error = http::BrowserUserAgent(agent)) {
    const HResult hr = HResultFromWin32(error);
    logger_->Log("HttpTask::CreateSession", "ObtailUserAgentString failed: 0x%08X.",
                 static_cast<unsigned>(hr));
    return hr;
  }
  std::uint32_t error = 0;
  session_ = http::Session::Open(agent, error);
  if (!session_) {
    logger_->Log("HttpTask::CreateSession", "InternetOpenA failed: %u.", error);
    return HResultFromWin32(error);
  }
  session_->SetTimeouts(HttpTimeouts());
  return kSOk;
}

HResult HttpTask::Connect() {
  http::UrlParts parts;
  if (const std::uint32_t error = http::CrackUrl(url_, parts)) {
    logger_->Log("HttpTask::Connect", "InternetCrackUrlW failed: %u.", error);
    return HResultFromWin32(error);
  }
  std::uint32_t flags = kRequestFlags;
  if (parts.scheme == http::Scheme::Https)
    flags |= http::kFlagSecure;
  else if (parts.scheme != http::Scheme::Http)
    return kInvalidUrl;

  std::uint32_t error = 0;
  connection_ =
      http::Connection::Open(*session_, parts.host, parts.port, parts.user, parts.password, error);
  if (!connection_) {
    logger_->Log("HttpTask::Connect", "InternetConnectW failed: %u.", error);
    return HResultFromWin32(error);
  }
  request_ = http::Request::Open(*connection_, parts.path, flags, *this, error);
  if (!request_) {
    logger_->Log("HttpTask::Connect", "HttpOpenRequestW failed: %u.", error);
    connection_.reset();
    return HResultFromWin32(error);
  }
  return kSOk;
}

void HttpTask::SendRequest() {
  // Size 0 means the whole resource, with no Range header. Offset 1048576 and size 1048576 give
  // "bytes=1048576-2097151", since the last byte is inclusive.
  if (range_.size != 0) {
    char range[64];
    std::snprintf(range, sizeof range, "Range: bytes=%lld-%lld",
                  static_cast<long long>(range_.offset),
                  static_cast<long long>(range_.offset + range_.size - 1));
    logger_->Log("HttpTask::SetRange", "%s", range);
    std::uint32_t error = request_->AddHeader(range);
    // If-Range is sent only together with Range and a validator, so a changed resource is answered
    // with the whole entity (200) and not with a part of it.
    if (error == 0 && !range_.entityTag.empty()) {
      const std::string ifRange = "If-Range: " + range_.entityTag;
      logger_->Log("HttpTask::SetIfRange", "%s", ifRange.c_str());
      error = request_->AddHeader(ifRange);
    }
    if (error != 0) {
      logger_->Log("HttpTask::SendRequest", "HttpAddRequestHeadersA failed: %u.", error);
      return Finish(HResultFromWin32(error));
    }
  }
  // next_ is set before Send, because an asynchronous completion runs next_ from the status
  // callback.
  next_ = &HttpTask::AfterSend;
  const std::uint32_t error = request_->Send();
  // 0 means Send finished at once and the header is processed here; kErrorIoPending means
  // RequestComplete will run AfterSend later.
  if (error == 0) {
    AfterSend();
  } else if (error != plat::kErrorIoPending) {
    logger_->Log("HttpTask::SendRequest", "HttpSendRequestA failed: %u.", error);
    Finish(HResultFromWin32(error));
  }
}

void HttpTask::AfterSend() {
  ProcessHeader();
  // Once the header is handled, every later completion belongs to a read.
  next_ = &HttpTask::AfterData;
  PumpData();
}

void HttpTask::AfterData() {
  if (ProcessData()) PumpData();
}

void HttpTask::ProcessHeader() {
  HttpHeader header;
  if (const std::uint32_t error = request_->QueryStatusCode(header.status)) {
    logger_->Log("HttpTask::GetStatusCode", "HttpQueryInfoA failed %u.", error);
    header.status = -1;
  }
  header.entityTag = GetHeader("ETag");
  header.lastModified = GetHeader("Last-Modified");

  const std::string contentRange = GetHeader("Content-Range");
  if (!contentRange.empty()) {
    long long first = 0, last = 0, total = 0;
    if (std::sscanf(contentRange.c_str(), "bytes %lld-%lld/%lld", &first, &last, &total) == 3) {
      header.offset = first;
      header.size = last - first + 1;
      header.total = total;
      header.rangeKnown = first >= 0 && last >= first && total > last;
    } else {
      logger_->Log("HttpTask::GetContentRange", "Unknown content range %s.", contentRange.c_str());
    }
  }
  // When total is still negative, for example with no Content-Range, Content-Length becomes the
  // total, and also the size when positive; text that cannot be parsed leaves -1.
  if (header.total < 0) {
    std::int64_t length = -1;
    std::string text;
    if (request_->QueryHeader("Content-Length", text) == 0 && !ParseDecimal(text, length))
      length = -1;
    header.total = length;
    if (length > 0) header.size = length;
  }

  logger_->Log("HttpTask::ProcessHeader", "%d (OFFSET:%lld SIZE:%lld TOTAL:%lld ETAG:%s).",
               header.status, static_cast<long long>(header.offset),
               static_cast<long long>(header.size), static_cast<long long>(header.total),
               header.entityTag.c_str());
  callback_->OnHttpHeader(std::move(header));
}

std::string HttpTask::GetHeader(const char* name) {
  std::string value;
  const std::uint32_t error = request_->QueryHeader(name, value);
  // A missing header gives an empty value, like other query errors, but it is not logged.
  if (error == plat::kErrorHttpHeaderNotFound) return {};
  if (error != 0) {
    logger_->Log("HttpTask::GetHeader", "HttpQueryInfoA failed: %u", error);
    return {};
  }
  return value;
}

// Reads while data is at hand. Once the task is finishing (the owner refused the response or
// asked to cancel) nothing more is read, so nothing of it reaches the owner.
void HttpTask::PumpData() {
  while (!IsFinishing()) {
    const std::uint32_t error = request_->QueryDataAvailable(available_);
    // The availability answer comes later, and RequestComplete then runs AfterData on it.
    if (error == plat::kErrorIoPending) return;
    if (error != 0) {
      logger_->Log("HttpTask::QueryAvailable", "InternetQueryDataAvailable failed: %u.", error);
      return Finish(HResultFromWin32(error));
    }
    if (!ProcessData()) return;
  }
}

bool HttpTask::ProcessData() {
  // Zero available bytes marks the end of the body, and the task finishes with success.
  if (available_ == 0) {
    logger_->Log("HttpTask::ProcessData", "Complete.");
    Finish(kSOk);
    return false;
  }
  Buffer chunk;
  if (!chunk.SetSize(available_)) {
    logger_->Log("HttpTask::ProcessData", "Buffer::SetSize(%u) failed.", available_);
    Finish(kEOutOfMemory);
    return false;
  }
  std::uint32_t read = 0;
  if (const std::uint32_t error = request_->Read(chunk.data(), available_, read)) {
    logger_->Log("HttpTask::ProcessData", "InternetReadFile failed: %u.", error);
    Finish(HResultFromWin32(error));
    return false;
  }
  // A partial read is not passed on; it ends the task with kInternalError.
  if (read < available_) {
    logger_->Log("HttpTask::ProcessData", "InternetReadFile doesn't read all data.");
    Finish(kInternalError);
    return false;
  }
  // Returning true keeps PumpData reading.
  callback_->OnData(chunk);
  return true;
}

void HttpTask::CloseActive() {
  // Only the request handle is closed here; the connection and session are released in
  // HandleClosing.
  if (request_) request_->Close();
}

void HttpTask::OnRequestStatus(const http::StatusEvent& event) {
  static constexpr const char* kTag = "HttpTask::InternetStatusCallback";
  const char* info = event.info.c_str();
  switch (event.status) {
    case http::Status::ResolvingName:
      logger_->Log(kTag, "INTERNET_STATUS_RESOLVING_NAME %s", info);
      break;
    case http::Status::NameResolved:
      logger_->Log(kTag, "INTERNET_STATUS_NAME_RESOLVED %s", info);
      break;
    case http::Status::ConnectingToServer:
      logger_->Log(kTag, "INTERNET_STATUS_CONNECTING_TO_SERVER %s", info);
      break;
    case http::Status::ConnectedToServer:
      logger_->Log(kTag, "INTERNET_STATUS_CONNECTED_TO_SERVER %s", info);
      break;
    case http::Status::Redirect:
      logger_->Log(kTag, "INTERNET_STATUS_REDIRECT %s", UrlForLog(event.info).c_str());
      break;
    case http::Status::IntermediateResponse:
      logger_->Log(kTag, "INTERNET_STATUS_INTERMEDIATE_RESPONSE");
      break;
    case http::Status::RequestComplete:
      if (event.error == 0) {
        // TryEnter fails once the task is finishing, and then the pending step is skipped.
        if (!TryEnter()) break;
        (this->*next_)();
        Leave();
      } else if (event.error != plat::kErrorInternetOperationCancelled) {
        logger_->Log(kTag, "INTERNET_STATUS_REQUEST_COMPLETE failed: %u.", event.error);
        Finish(HResultFromWin32(event.error));
      }
      break;
    // For a sent request, HandleClosing is where OnComplete is reported, and it drops the
    // reference taken before SendRequest.
    case http::Status::HandleClosing: {
      connection_.reset();
      session_.reset();
      callback_->OnComplete(result_);
      callback_.reset();
      Release();
      break;
    }
  }
}

ITask* CreateHttpTask(const std::string& url, const HttpRange& range, IHttpCallback* callback,
                      ILogger* logger) {
  // An empty URL or a missing callback or logger gives null.
  if (url.empty() || !callback || !logger) return nullptr;
  return details::Object<HttpTask>::Create(url, range, callback, logger);
}

}  // namespace downloader
