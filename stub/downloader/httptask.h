// One HTTP GET, optionally of a byte range, delivered as header, data chunks and one completion.
#pragma once

#include <memory>
#include <string>

#include "plat/http.h"
#include "stub/downloader/logger.h"
#include "stub/downloader/task.h"
#include "stub/downloader/tasklock.h"

namespace downloader {

// Time-outs of every new request: connect 60 s, send and receive 30 s unless changed (tests and
// tools shorten them).
plat::http::Timeouts HttpTimeouts();
void SetHttpTimeouts(const plat::http::Timeouts& timeouts);

// The URL as it may appear in a log: a password in it is masked.
std::string UrlForLog(const std::string& url);

class HttpTask : public ITask, public TaskLock<HttpTask>, private plat::http::RequestObserver {
 public:
  HttpTask(std::string url, HttpRange range, IHttpCallback* callback, ILogger* logger);

  void Start() override;
  void Cancel() override;

 protected:
  ~HttpTask();

 private:
  using Step = void (HttpTask::*)();

  HResult CreateSession();
  HResult Connect();
  void SendRequest();
  void AfterSend();
  void AfterData();
  void ProcessHeader();
  void PumpData();
  bool ProcessData();
  std::string GetHeader(const char* name);
  void CompleteAtOnce(HResult result);
  void CloseActive() override;
  HResult& ResultField() override { return result_; }
  void OnRequestStatus(const plat::http::StatusEvent& event) override;

  std::string url_;
  HttpRange range_;
  Ref<IHttpCallback> callback_;
  std::unique_ptr<plat::http::Session> session_;
  std::unique_ptr<plat::http::Connection> connection_;
  std::unique_ptr<plat::http::Request> request_;
  std::uint32_t available_ = 0;
  HResult result_ = kSOk;
  Step next_ = nullptr;
  Ref<ILogger> logger_;
};

// A new task with count 1, or null (no memory, or URL, callback or logger missing). The task
// holds a reference on the callback and on the logger.
ITask* CreateHttpTask(const std::string& url, const HttpRange& range, IHttpCallback* callback,
                      ILogger* logger);

}  // namespace downloader
