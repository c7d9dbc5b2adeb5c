/*
 * Downloads one whole resource into a memory buffer over one or more HTTP requests run through
 * requests_. A first 200 answer sizes the buffer and records the entity tag. Bytes are copied in
 * at position_. When a request ends cleanly short of the buffer's end, a new request asks for the
 * rest from position_ under that tag and accepts only a 206 that continues exactly there. The
 * TaskLock word fixes the first failure or cancel as the result, which OnComplete then hands to
 * the owner's callback.
 */
#include "stub/downloader/httptomemtask.h"

#include <cstring>

#include "stub/downloader/httptask.h"

namespace downloader {

HttpToMemTask::HttpToMemTask(std::string url, IHttpToMemCallback* callback, ILogger* logger)
    : url_(std::move(url)),
      callback_(Ref<IHttpToMemCallback>::Share(callback)),
      httpCallback_(Ref<IHttpCallback>::Adopt(
          details::Object<ForwardingHttpCallback<HttpToMemTask>>::Create(this))),
      logger_(Ref<ILogger>::Share(logger)) {}

HttpToMemTask::~HttpToMemTask() {
  requests_.Clear();
}

void HttpToMemTask::Start() {
  KeepAlive keep(this);
  if (!BeginStart()) return;
  logger_->Log("HttpToMemTask::Start", "Start download %s to memory.", UrlForLog(url_).c_str());
  // This reference keeps the task alive while requests run; OnComplete, or the failure path below,
  // releases it after the callback has received the result.
  AddRef();  // released after completion
  // On success, Leave drops the count that BeginStart gave to Start, so a Cancel that arrives
  // later can close the running request at once.
  if (StartHttp()) return Leave();
  // No request is running, so nothing else will complete: the result is reported here and the
  // self-reference is dropped directly.
  Finish(kEOutOfMemory);
  callback_->OnComplete(std::move(result_));
  callback_.reset();
  Release();
}

void HttpToMemTask::Cancel() {
  logger_->Log("HttpToMemTask::Cancel", "Cancel.");
  Finish(kOperationCancelled);
}

// Example: with a 1000-byte buffer filled up to 400, the range is offset 400, size 1000, with the
// stored tag, and the only accepted answer is a 206 for bytes 400..999 of 1000.
bool HttpToMemTask::StartHttp() {
  // A resumed request asks for as many bytes as the whole buffer from the position on; servers
  // answer with the rest of the resource.
  const HttpRange range = result_.buffer.empty()
                              ? HttpRange{}
                              : HttpRange{position_, result_.buffer.size(), entityTag_};
  result_.result = kSOk;
  auto http = Ref<ITask>::Adopt(CreateHttpTask(url_, range, httpCallback_.get(), logger_.get()));
  if (!http) {
    logger_->Log("HttpToMemTask::StartHttp", "Create HttpTask failed.");
    return false;
  }
  requests_.Run(std::move(http));
  return true;
}

void HttpToMemTask::OnHttpHeader(HttpHeader&& header) {
  if (header.status == 200) return OnHttpStatusOK(header);
  if (header.status == 206) return OnHttpStatusPartialContent(header);
  logger_->Log("HttpToMemTask::OnHttpHeader", "Unexpected HTTP status code %d.", header.status);
  // Kept so that the owner can tell which status was refused.
  result_.refusedStatus = header.status;
  Finish(kIncorrectFormat);
}

void HttpToMemTask::OnHttpStatusOK(const HttpHeader& header) {
  const std::int64_t total = header.total;
  // A whole answer must state its length, since the buffer is sized from it before any data
  // arrives.
  if (total < 0) {
    logger_->Log("HttpToMemTask::OnHttpStatusOK", "Unexpected content length %lld.",
                 static_cast<long long>(total));
    return Finish(kIncorrectFormat);
  }
  // The buffer is sized with a 32-bit count, so lengths of 0x7FFFFFFF and above are treated as not
  // fitting.
  if (total >= 0x7FFFFFFF) {
    logger_->Log("HttpToMemTask::OnHttpStatusOK", "Buffer::SetSize(%lld) failed.",
                 static_cast<long long>(total));
    return Finish(kEOutOfMemory);
  }
  // A repeated 200 of the same length keeps the buffer, which is then overwritten from the start.
  if (total != result_.buffer.size() &&
      !result_.buffer.SetSize(static_cast<std::uint32_t>(total))) {
    logger_->Log("HttpToMemTask::OnHttpStatusOK", "Buffer::SetSize(%lld) failed.",
                 static_cast<long long>(total));
    return Finish(kEOutOfMemory);
  }
  // Any earlier tag is replaced, so later resumes must match the version that this whole answer
  // began.
  entityTag_ = header.entityTag;
  position_ = 0;
}

void HttpToMemTask::OnHttpStatusPartialContent(const HttpHeader& header) {
  const std::int64_t bufferSize = result_.buffer.size();
  // Accepts only a range that begins at position_ and runs to the end of a resource of the
  // buffer's size. Example: with buffer 1000 and position 400, offset 400, size 600, total 1000
  // passes; offset 300 or total 1200 fails.
  if (header.total == bufferSize && header.offset == position_ &&
      header.offset + header.size == header.total)
    return;
  logger_->Log("HttpToMemTask::OnHttpStatusPartialContent",
               "Unexpected content range (OFFSET:%lld SIZE:%lld TOTAL:%lld)/(POS:%lld SIZE:%zu).",
               static_cast<long long>(header.offset), static_cast<long long>(header.size),
               static_cast<long long>(header.total), static_cast<long long>(position_),
               static_cast<std::size_t>(bufferSize));
  Finish(kIncorrectFormat);
}

void HttpToMemTask::OnData(const Buffer& chunk) {
  if (IsFinishing()) return;  // nothing of a refused or cancelled response is kept
  const std::int64_t end = position_ + chunk.size();
  // Data past the buffer's end would overrun it, so the answer is refused instead.
  if (end > result_.buffer.size()) {
    logger_->Log("HttpToMemTask::OnData", "Data large than expected %lld/%zu.",
                 static_cast<long long>(end), static_cast<std::size_t>(result_.buffer.size()));
    return Finish(kIncorrectFormat);
  }
  std::memcpy(result_.buffer.data() + position_, chunk.data(), chunk.size());
  position_ = end;
  requests_.Reached(position_);
}

void HttpToMemTask::OnComplete(HResult result) {
  // TryEnter fails once the task is finishing; the result is then already fixed and is only
  // reported.
  if (TryEnter()) {
    const std::int64_t bufferSize = result_.buffer.size();
    // A clean end short of the buffer's size is an early end. An empty buffer with position 0
    // counts as complete.
    if (!Failed(result) && position_ != bufferSize) {
      logger_->Log("HttpToMemTask::OnComplete", "Data not complete %lld/%zu.",
                   static_cast<long long>(position_), static_cast<std::size_t>(bufferSize));
      result = requests_.AskForTheRest(*logger_, "HttpToMemTask::OnComplete",
                                       [this] { return StartHttp(); });
      // A new request is now running, and its own OnComplete will end the task, so this call only
      // leaves.
      if (!Failed(result)) return Leave();
    }
    Finish(result);
  }
  logger_->Log("HttpToMemTask::OnComplete", "Complete.");
  callback_->OnComplete(std::move(result_));
  callback_.reset();
  // Balances the AddRef in Start.
  Release();
}

ITask* CreateHttpToMemTask(const std::string& url, IHttpToMemCallback* callback, ILogger* logger) {
  // Returns null for an empty url or a missing callback or logger; a task whose inner callback
  // could not be made is released and null is returned.
  if (url.empty() || !callback || !logger) return nullptr;
  auto* task = details::Object<HttpToMemTask>::Create(url, callback, logger);
  if (task && !task->valid()) {
    task->Release();
    return nullptr;
  }
  return task;
}

}  // namespace downloader
