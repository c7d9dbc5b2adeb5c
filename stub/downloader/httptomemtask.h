// A checked transfer of a whole resource into memory, restarted for the rest when a connection
// ends early.
#pragma once

#include <string>

#include "stub/downloader/logger.h"
#include "stub/downloader/task.h"
#include "stub/downloader/tasklock.h"
#include "stub/downloader/transferrequests.h"

namespace downloader {

using IHttpToMemCallback = ITaskCallback<HttpToMemResult&&>;

class HttpToMemTask : public ITask, public TaskLock<HttpToMemTask> {
 public:
  HttpToMemTask(std::string url, IHttpToMemCallback* callback, ILogger* logger);

  void Start() override;
  void Cancel() override;

  // From the current HttpTask.
  void OnComplete(HResult result);
  void OnHttpHeader(HttpHeader&& header);
  void OnData(const Buffer& chunk);

  // False when the inner callback could not be made.
  bool valid() const { return static_cast<bool>(httpCallback_); }

 protected:
  ~HttpToMemTask();

 private:
  bool StartHttp();
  void OnHttpStatusOK(const HttpHeader& header);
  void OnHttpStatusPartialContent(const HttpHeader& header);
  void CloseActive() override { requests_.Cancel(); }
  HResult& ResultField() override { return result_.result; }

  std::string url_;
  Ref<IHttpToMemCallback> callback_;
  Ref<IHttpCallback> httpCallback_;
  TransferRequests requests_;
  std::string entityTag_;
  std::int64_t position_ = 0;
  HttpToMemResult result_;
  Ref<ILogger> logger_;
};

ITask* CreateHttpToMemTask(const std::string& url, IHttpToMemCallback* callback, ILogger* logger);

}  // namespace downloader
