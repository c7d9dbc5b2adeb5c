#include "sizeprobe.h"

#include "interrupt.h"
#include "stub/downloader/event.h"
#include "stub/downloader/httptask.h"

namespace downloader::tools {

namespace {

// Keeps the header of the answer and stops the request once it is in.
class HeaderCatcher : public IHttpCallback {
 public:
  bool OnHttpHeader(HttpHeader&& header) override {
    header_ = std::move(header);
    if (task_) task_->Cancel();  // the header is all we want
    return true;
  }
  void OnData(const Buffer&) override {}
  void OnComplete(HResult result) override {
    result_ = result;
    done_.Set();
  }

  // Runs the request to its end; an interrupt cancels it.
  void Run(ITask& task) {
    task_ = &task;
    task.Start();
    WaitCancellable(done_, [&task] { task.Cancel(); });
  }

  // Valid after Run.
  const HttpHeader& header() const { return header_; }
  HResult result() const { return result_; }

 protected:
  ~HeaderCatcher() = default;

 private:
  ITask* task_ = nullptr;
  HttpHeader header_;
  HResult result_ = kSOk;
  Event done_;
};

ProbeAnswer Interpret(const HttpHeader& header) {
  ProbeAnswer answer;
  answer.status = header.status;
  answer.validator = ResumeValidator(header);
  if (header.status == 206) {
    // Without a Content-Range the length is that of the answer, not of the resource.
    answer.ranges = header.rangeKnown && header.offset == 0;
    if (answer.ranges) answer.total = header.total;
  } else if (header.status == 200) {
    answer.total = header.total;
  } else if (header.status == 416) {
    answer.total = 0;  // not even the first byte: an empty resource
  }
  return answer;
}

}  // namespace

ProbeAnswer ProbeSize(const std::string& url, ILogger* logger) {
  auto catcher = Ref<HeaderCatcher>::Adopt(details::Object<HeaderCatcher>::Create());
  if (!catcher) return ProbeAnswer(kEOutOfMemory);
  auto task = Ref<ITask>::Adopt(CreateHttpTask(url, HttpRange{0, 1, {}}, catcher.get(), logger));
  if (!task) return ProbeAnswer(kEOutOfMemory);
  catcher->Run(*task);
  if (catcher->header().status < 0) return ProbeAnswer(catcher->result());
  return Interpret(catcher->header());
}

}  // namespace downloader::tools
