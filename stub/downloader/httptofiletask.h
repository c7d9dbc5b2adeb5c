// A checked transfer of one byte range into a file, restarted for the rest when a connection
// ends early.
#pragma once

#include <string>

#include "stub/downloader/file.h"
#include "stub/downloader/logger.h"
#include "stub/downloader/task.h"
#include "stub/downloader/tasklock.h"
#include "stub/downloader/transferrequests.h"

namespace downloader {

// How a file transfer makes sure that the rest it asks for after an early end belongs to the
// version it has begun with. Left empty, it takes the entity tag of a first whole (200) answer
// and nothing else: what the verified download needs, whose hashes judge the bytes anyway.
struct ResumeGuard {
  std::string validator;  // see ResumeValidator; sent as "If-Range" from the first request on
  // A plain download, which nothing else checks: its validator comes from any answer that has
  // one, a partial answer of another version is refused, and without a validator an early end
  // fails the transfer instead of asking for a rest that may belong to another version.
  bool strict = false;
};

class HttpToFileTask : public ITask, public TaskLock<HttpToFileTask> {
 public:
  // Writes at the file's current position, which the owner sets before Start. The file is not
  // owned and must outlive the task's completion.
  HttpToFileTask(std::string url, File* file, std::int64_t offset, std::int64_t size,
                 IHttpToFileCallback* callback, ILogger* logger, ResumeGuard guard);

  void Start() override;
  void Cancel() override;

  // From the current HttpTask.
  void OnComplete(HResult result);
  void OnHttpHeader(HttpHeader&& header);
  void OnData(const Buffer& chunk);

 protected:
  ~HttpToFileTask();

 private:
  bool StartHttp();
  HResult AskForTheRest();
  void OnHttpStatusOK(const HttpHeader& header);
  void OnHttpStatusPartialContent(const HttpHeader& header);
  void CloseActive() override { requests_.Cancel(); }
  HResult& ResultField() override { return result_; }

  std::string url_;
  File* file_;
  std::int64_t offset_;
  std::int64_t size_;
  Ref<IHttpToFileCallback> callback_;
  TransferRequests requests_;
  std::string entityTag_;
  bool strict_;
  HResult result_ = kSOk;
  Ref<ILogger> logger_;
};

ITask* CreateHttpToFileTask(const std::string& url, File* file, std::int64_t offset,
                            std::int64_t size, IHttpToFileCallback* callback, ILogger* logger,
                            ResumeGuard guard = {});

}  // namespace downloader
