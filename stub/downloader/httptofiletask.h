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

class HttpToFileTask : public ITask, public TaskLock<HttpToFileTask> {
 public:
  // Writes at the file's current position, which the owner sets before Start. The file is not
  // owned and must outlive the task's completion.
  HttpToFileTask(std::string url, File* file, std::int64_t offset, std::int64_t size,
                 IHttpToFileCallback* callback, ILogger* logger);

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
  HResult result_ = kOk;
  Ref<ILogger> logger_;
};

ITask* CreateHttpToFileTask(const std::string& url, File* file, std::int64_t offset,
                            std::int64_t size, IHttpToFileCallback* callback, ILogger* logger);

}  // namespace downloader
