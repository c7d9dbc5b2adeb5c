/*
 * Downloads a byte range of a URL into a File already at the right position, through an inner
 * HttpTask whose events come back by way of a ForwardingHttpCallback. The header is checked
 * against the expected status, range and version validator. Each chunk is written, reported as
 * progress, and advances offset_ and shrinks size_. When the inner request ends with success but
 * short, requests_ asks again for the rest; otherwise one OnComplete is reported and the
 * self-reference is dropped. The guard's strict flag decides whether validators must be kept and
 * matched.
 */
#include "stub/downloader/httptofiletask.h"

#include "stub/downloader/httptask.h"

namespace downloader {

namespace {

// Whether an answer may belong to the version that `validator` names: not when it carries a
// validator of the same kind (an entity tag, or a date) that differs.
bool MayBeVersion(const HttpHeader& header, const std::string& validator) {
  // A validator that starts with a quote is taken as an entity tag, any other as a date. Validator
  // "\"a\"" against tag "\"b\"" gives false; against an empty tag it gives true.
  const bool tag = !validator.empty() && validator.front() == '"';
  const std::string& theirs = tag ? header.entityTag : header.lastModified;
  return validator.empty() || theirs.empty() || theirs == validator;
}

}  // namespace

HttpToFileTask::HttpToFileTask(std::string url, File* file, std::int64_t offset,
                               std::int64_t size, IHttpToFileCallback* callback, ILogger* logger,
                               ResumeGuard guard)
    : url_(std::move(url)),
      file_(file),
      offset_(offset),
      size_(size),
      callback_(Ref<IHttpToFileCallback>::Share(callback)),
      entityTag_(std::move(guard.validator)),
      strict_(guard.strict),
      logger_(Ref<ILogger>::Share(logger)) {}

HttpToFileTask::~HttpToFileTask() = default;

void HttpToFileTask::Start() {
  KeepAlive keep(this);
  if (!BeginStart()) return;
  logger_->Log("HttpToFileTask::Start", "Start download %s (OFFSET:%lld SIZE:%lld) to file.",
               UrlForLog(url_).c_str(), static_cast<long long>(offset_),
               static_cast<long long>(size_));
  AddRef();  // released after completion
  // When the inner request starts, the task waits for its completion; otherwise the failure is
  // reported here and the self-reference dropped.
  if (StartHttp()) return Leave();
  Finish(kEOutOfMemory);
  callback_->OnComplete(result_);
  callback_.reset();
  Release();
}

void HttpToFileTask::Cancel() {
  logger_->Log("HttpToFileTask::Cancel", "Cancel.");
  Finish(kOperationCancelled);
}

bool HttpToFileTask::StartHttp() {
  auto callback = Ref<IHttpCallback>::Adopt(
      details::Object<ForwardingHttpCallback<HttpToFileTask>>::Create(this));
  if (!callback) {
    logger_->Log("HttpToFileTask::StartHttp", "Create HttpCallback failed.");
    return false;
  }
  auto http = Ref<ITask>::Adopt(
      CreateHttpTask(url_, HttpRange{offset_, size_, entityTag_}, callback.get(), logger_.get()));
  if (!http) {
    logger_->Log("HttpToFileTask::StartHttp", "Create HttpTask failed.");
    return false;
  }
  callback.reset();  // the HttpTask holds its own
  requests_.Run(std::move(http));
  return true;
}

void HttpToFileTask::OnHttpHeader(HttpHeader&& header) {
  // Only 200 and 206 are accepted; any other status is passed to OnStatusRefused before the task
  // finishes.
  if (header.status == 200) return OnHttpStatusOK(header);
  if (header.status == 206) return OnHttpStatusPartialContent(header);
  logger_->Log("HttpToFileTask::OnHttpHeader", "Unexpected HTTP status code %d.", header.status);
  callback_->OnStatusRefused(header.status);
  Finish(kIncorrectFormat);
}

void HttpToFileTask::OnHttpStatusOK(const HttpHeader& header) {
  // A whole-entity 200 is accepted only for a request from offset 0 whose size equals the whole
  // length. A resume at 1048576 answered with 200 fails, because its bytes would not start at
  // offset_.
  if (offset_ == 0 && header.total == size_) {
    // Strict mode keeps only a strong tag or the date; otherwise the raw tag is kept, weak or not.
    entityTag_ = strict_ ? ResumeValidator(header) : header.entityTag;
    return;
  }
  logger_->Log("HttpToFileTask::OnHttpStatusOK",
               "Unexpected content length %lld/(OFFSET:%lld SIZE:%lld).",
               static_cast<long long>(header.total), static_cast<long long>(offset_),
               static_cast<long long>(size_));
  Finish(kIncorrectFormat);
}

void HttpToFileTask::OnHttpStatusPartialContent(const HttpHeader& header) {
  // A server that ignores "If-Range" would go on with another version's bytes.
  if (strict_ && !MayBeVersion(header, entityTag_)) {
    logger_->Log("HttpToFileTask::OnHttpStatusPartialContent", "Entity changed %s/%s.",
                 ResumeValidator(header).c_str(), entityTag_.c_str());
    return Finish(kIncorrectFormat);
  }
  // The returned range must match exactly what was asked for.
  if (header.offset == offset_ && header.size == size_) {
    // The first strict answer can supply the validator that later requests for the rest must
    // match.
    if (strict_ && entityTag_.empty()) entityTag_ = ResumeValidator(header);
    return;
  }
  logger_->Log("HttpToFileTask::OnHttpStatusPartialContent",
               "Unexpected content range (OFFSET:%lld SIZE:%lld TOTAL:%lld)/(OFFSET:%lld SIZE:%lld).",
               static_cast<long long>(header.offset), static_cast<long long>(header.size),
               static_cast<long long>(header.total), static_cast<long long>(offset_),
               static_cast<long long>(size_));
  Finish(kIncorrectFormat);
}

void HttpToFileTask::OnData(const Buffer& chunk) {
  // Nothing of a refused or cancelled response reaches the file.
  if (IsFinishing()) return;
  const std::int64_t n = chunk.size();
  // A chunk larger than the bytes still expected is refused before anything is written.
  if (n > size_) {
    logger_->Log("HttpToFileTask::OnData", "Data large than expected %lld",
                 static_cast<long long>(n - size_));
    return Finish(kIncorrectFormat);
  }
  std::uint32_t written = 0;
  if (const std::uint32_t error = file_->Write(chunk.data(), chunk.size(), written)) {
    logger_->Log("HttpToFileTask::OnData", "WriteFile failed %u.", error);
    // After a failed write, the bytes that did reach the file are still reported and counted.
    Finish(HResultFromWin32(error));
  }
  callback_->OnProgress(offset_, written);
  offset_ += written;
  size_ -= written;
  requests_.Reached(offset_);
}

void HttpToFileTask::OnComplete(HResult result) {
  // TryEnter fails when the task is already finishing, and result_ is then reported as it stands.
  if (TryEnter()) {
    // A success that falls short asks again from the current offset_ for the remaining size_: 1000
    // bytes asked, 600 received, gives a new request at offset 600 for 400.
    if (!Failed(result) && size_ != 0) {
      logger_->Log("HttpToFileTask::OnComplete", "Data not complete %lld needed.",
                   static_cast<long long>(size_));
      result = AskForTheRest();
      // When the new request has started, completion waits for it.
      if (!Failed(result)) return Leave();
    }
    Finish(result);
  }
  logger_->Log("HttpToFileTask::OnComplete", "Complete.");
  requests_.Clear();
  callback_->OnComplete(result_);
  callback_.reset();
  Release();
}

HResult HttpToFileTask::AskForTheRest() {
  // Strict mode with no validator cannot tie the rest to the same version, so the task ends as an
  // aborted connection.
  if (strict_ && entityTag_.empty()) {
    logger_->Log("HttpToFileTask::OnComplete", "No validator to ask for the rest with.");
    return HResultFromWin32(plat::kErrorInternetConnectionAborted);
  }
  return requests_.AskForTheRest(*logger_, "HttpToFileTask::OnComplete",
                                 [this] { return StartHttp(); });
}

ITask* CreateHttpToFileTask(const std::string& url, File* file, std::int64_t offset,
                            std::int64_t size, IHttpToFileCallback* callback, ILogger* logger,
                            ResumeGuard guard) {
  // An empty URL or a missing file, callback or logger gives null.
  if (url.empty() || !file || !callback || !logger) return nullptr;
  return details::Object<HttpToFileTask>::Create(url, file, offset, size, callback, logger,
                                                 std::move(guard));
}

}  // namespace downloader
