/*
 * Runs the job's package transfers on the calling thread: each one builds a callback object,
 * starts a transfer task that reports to it on the library's threads, and blocks in
 * WaitCancellingOnStop until the callback sets its done event, then reads the result the callback
 * kept. Plain streams go through PlainSink into a file and notify a PlainDownloadObserver;
 * verified downloads go through PackageCallback, which feeds progress to the property store and
 * proved bytes to the content sums. TransferDownload wraps both in retry loops and, after a
 * network or not-found failure, probes the connection to tell a missing network apart.
 */
#include "stub/jobs/transfer.h"

#include <algorithm>
#include <functional>
#include <mutex>
#include <system_error>
#include <thread>

#include "plat/httpmessage.h"
#include "stub/core/debuglog.h"
#include "stub/core/productinfo.h"
#include "stub/core/transferlog.h"
#include "stub/downloader/downloadsimpletask.h"
#include "stub/downloader/event.h"
#include "stub/downloader/file.h"
#include "stub/downloader/httptask.h"
#include "stub/downloader/httptomemtask.h"
#include "stub/htmlui/htmlexternal.h"
#include "stub/jobs/filecheck.h"
#include "stub/telemetry/settings.h"
#include "stub/telemetry/tokenizer.h"

namespace stubframework::jobs {

namespace dl = downloader;

namespace {

// Largest write handed to the file at once, so a stop request is seen between pieces of a big
// chunk.
constexpr std::size_t kPlainPiece = 8192;

// Wraps a newly created library object in a Ref through Adopt; the callbacks' destructors are
// protected, so they are released only through such references.
template <class T, class... Args>
dl::Ref<T> Make(Args&&... args) {
  return dl::Ref<T>::Adopt(dl::details::Object<T>::Create(std::forward<Args>(args)...));
}

// The transfer library's records go to the run's log at TRACE.
class JobLogger {
 public:
  // sink_ is declared before logger_, so it is built first and is already alive when the logger is
  // given its address.
  explicit JobLogger(JobContext& context)
      : sink_(context.log),
        logger_(dl::Ref<dl::ILogger>::Adopt(debug::DownloadLogger::Create(&sink_))) {}
  dl::ILogger* get() const { return logger_.get(); }

 private:
  debug::DebugTraceLog sink_;
  dl::Ref<dl::ILogger> logger_;
};

// Waits for `done`, cancelling the task once when a stop is requested meanwhile.
void WaitCancellingOnStop(const JobContext& context, dl::Event& done,
                          const std::function<void()>& cancel,
                          std::chrono::milliseconds poll) {
  // Keeps waiting after the cancel: the callback still uses objects on the caller's stack until it
  // sets `done`, so returning early would leave it writing to freed memory.
  bool cancelled = false;
  while (!done.WaitFor(poll)) {
    if (!cancelled && context.StopRequested()) {
      cancelled = true;
      cancel();
    }
  }
}

// The result a plain transfer's own failure stands for.
plat::HResult PlainFailure(plat::HResult transfer) {
  // Only the Win32 code inside the result is looked at, e.g. a failed name lookup and a refused
  // connection both give kInetResourceNotFound.
  switch (plat::Win32FromHResult(transfer)) {
    case plat::kErrorInternetCannotConnect:
    case plat::kErrorInternetNameNotResolved:
      return kInetResourceNotFound;
    case plat::kErrorInternetTimeout:
      return kInetConnectionTimeout;
    default:
      return kInetDownloadFailure;
  }
}

// Receives a plain transfer into the file. The transfer's calls come one at a time; the job
// thread only forces a result (a stop) and waits, so `forced_` is guarded by `mutex_`.
class PlainSink : public dl::IHttpCallback {
 public:
  PlainSink(JobContext& context, dl::File& file, PlainDownloadObserver& observer)
      : context_(context), file_(file), observer_(observer) {}

  void SetTask(dl::ITask* task) { task_ = task; }

  // Fixes the result (the first one wins) and stops the transfer.
  void Abort(plat::HResult result) {
    {
      std::lock_guard lock(mutex_);
      if (forced_) return;
      forced_ = result;
    }
    // Called outside the lock because cancelling may call back into this sink, and OnData reads
    // forced_ under the same mutex.
    task_->Cancel();
  }

  bool OnHttpHeader(dl::HttpHeader&& header) override {
    // The status decides before anything is written; returning false ends the transfer after Abort
    // has fixed its result.
    if (header.status == 404 || header.status == 410) {
      Abort(kInetObjectNotFound);
      return false;
    }
    if (header.status != 200) {
      Abort(kInetDownloadFailure);
      return false;
    }
    total_ = header.total;
    if (!observer_.OnBeginData(total_)) {
      Abort(plat::kEAbort);
      return false;
    }
    if (total_ > 0) {
      // The whole size at once: a full disk shows before any data is fetched.
      std::uint32_t error = file_.Seek(total_);
      if (error == 0) error = file_.SetEnd();
      if (error == 0) error = file_.Seek(0);
      if (error != 0) {
        Abort(plat::HResultFromWin32(error));
        return false;
      }
    }
    return true;
  }

  void OnData(const dl::Buffer& chunk) override {
    if (forced()) return;
    // A 20000-byte chunk is written as 8192, 8192 and 3616 bytes; position_ counts what was
    // written even when a write fails midway.
    for (std::uint32_t at = 0; at < chunk.size();) {
      const auto piece = static_cast<std::uint32_t>(std::min<std::size_t>(kPlainPiece, chunk.size() - at));
      std::uint32_t written = 0;
      const std::uint32_t error = file_.Write(chunk.data() + at, piece, written);
      position_ += written;
      if (error != 0) return Abort(plat::HResultFromWin32(error));
      if (context_.StopRequested()) return Abort(plat::kEAbort);
      at += piece;
    }
    if (!observer_.OnData(position_, total_)) Abort(plat::kEAbort);
  }

  void OnComplete(plat::HResult result) override {
    // Precedence: a forced result, then the transfer's own failure, then a short body, then
    // success.
    std::optional<plat::HResult> forcedResult = forced();
    if (forcedResult) {
      result_ = *forcedResult;
    } else if (plat::Failed(result)) {
      result_ = PlainFailure(result);
    } else if (position_ != file_.Size()) {
      result_ = kSFalse;  // the data ended before its announced size
    } else {
      result_ = plat::kSOk;
    }
    // Nothing past what arrived stays in the file.
    if (result_ != plat::kSOk && file_.Seek(position_) == 0) file_.SetEnd();
    done_.Set();
  }

  dl::Event& done() { return done_; }
  plat::HResult result() const { return result_; }

 protected:
  ~PlainSink() = default;

 private:
  std::optional<plat::HResult> forced() const {
    std::lock_guard lock(mutex_);
    return forced_;
  }

  JobContext& context_;
  dl::File& file_;
  PlainDownloadObserver& observer_;
  dl::ITask* task_ = nullptr;  // set before the start; the waiting job holds it until the end
  std::int64_t total_ = -1;
  std::int64_t position_ = 0;
  plat::HResult result_ = plat::kSOk;  // read by the job after done_
  dl::Event done_;
  mutable std::mutex mutex_;
  std::optional<plat::HResult> forced_;  // guarded by mutex_
};

// The verified download's callback: progress into the property store, the proved content to
// the sums when there are any, one completion.
class PackageCallback : public dl::IDownloadCallback {
 public:
  PackageCallback(JobContext& context, ContentSumFolder* sums) : context_(context), sums_(sums) {}
  void OnVerifiedData(std::int64_t offset, const std::uint8_t* data, std::uint32_t size) override {
    if (sums_) sums_->Add(offset, data, size);
  }
  void OnProgress(std::int64_t current, std::int64_t total) override {
    auto& properties = context_.product.properties();
    properties.SetNumber("downloadTotal", static_cast<std::uint64_t>(total));
    properties.SetNumber("downloadCurrent", static_cast<std::uint64_t>(current));
  }
  void OnComplete(plat::HResult result) override {
    // Every failure other than a stop becomes kInetDownloadFailure, so JobStatusForTarget sees one
    // code for all of them.
    result_ = result == plat::kSOk || result == plat::kEAbort ? result : kInetDownloadFailure;
    done_.Set();
  }
  dl::Event& done() { return done_; }
  plat::HResult result() const { return result_; }

 protected:
  ~PackageCallback() = default;

 private:
  JobContext& context_;
  ContentSumFolder* sums_;  // outlives the transfer
  plat::HResult result_ = plat::kSOk;  // read by the job after done_
  dl::Event done_;
};

// Collects a small resource; calls come one at a time, the result is read after done_.
class SmallResourceCallback : public dl::IHttpToMemCallback {
 public:
  explicit SmallResourceCallback(std::size_t limit) : limit_(limit) {}
  void OnComplete(dl::HttpToMemResult&& result) override {
    // A failed transfer or a body over the limit leaves content_ empty, which the caller reads as
    // nullopt.
    if (!dl::Failed(result.result) && result.buffer.size() <= limit_)
      content_.emplace(reinterpret_cast<const char*>(result.buffer.data()), result.buffer.size());
    done_.Set();
  }
  dl::Event& done() { return done_; }
  const std::optional<std::string>& content() const { return content_; }

 protected:
  ~SmallResourceCallback() = default;

 private:
  std::size_t limit_;
  std::optional<std::string> content_;
  dl::Event done_;
};

}  // namespace

bool JobPlainObserver::OnBeginData(std::int64_t total) {
  // An unknown size (-1) leaves downloadTotal as it was.
  if (total >= 0) context_.product.properties().SetNumber("downloadTotal", static_cast<std::uint64_t>(total));
  // Returning false during a size probe stops the transfer right after the size has been recorded.
  return !context_.bridge.sizeProbe() && !context_.StopRequested();
}

bool JobPlainObserver::OnData(std::int64_t current, std::int64_t /*total*/) {
  // Set on every data call, so TransferDownload can tell an attempt that moved bytes from one that
  // did not.
  madeProgress_ = true;
  context_.product.properties().SetNumber("downloadCurrent", static_cast<std::uint64_t>(current));
  return !context_.StopRequested();
}

bool PauseUnlessStopped(const JobContext& context, std::chrono::milliseconds time,
                        std::chrono::milliseconds poll) {
  // The stop is checked before the clock, so a zero time still returns false when a stop is
  // already requested.
  const auto end = std::chrono::steady_clock::now() + time;
  for (;;) {
    if (context.StopRequested()) return false;
    const auto now = std::chrono::steady_clock::now();
    if (now >= end) return true;
    // Sleeps at most `poll`, and never past `end`.
    std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(poll, end - now));
  }
}

plat::HResult PlainDownload(JobContext& context, const std::string& url, const std::string& path,
                            PlainDownloadObserver& observer, const TransferSettings& settings) {
  std::uint32_t error = 0;
  std::unique_ptr<dl::File> file = dl::File::OpenAlways(path, error);
  if (!file) return plat::HResultFromWin32(error);
  // Every attempt starts from nothing.
  if (file->Size() != 0 && (error = file->SetEnd()) != 0) return plat::HResultFromWin32(error);

  JobLogger logger(context);
  auto sink = Make<PlainSink>(context, *file, observer);
  // The sink references *file and observer; both outlive it because the wait below lasts until the
  // sink's completion.
  if (!sink || !logger.get()) return plat::kEOutOfMemory;
  auto task = dl::Ref<dl::ITask>::Adopt(dl::CreateHttpTask(url, dl::HttpRange{}, sink.get(), logger.get()));
  if (!task) return plat::kEOutOfMemory;
  // Set before Start, since a header or data call can Abort, which cancels through task_.
  sink->SetTask(task.get());
  task->Start();
  // A stop goes through Abort, so kEAbort is fixed as the result unless another one was forced
  // first.
  WaitCancellingOnStop(context, sink->done(), [&] { sink->Abort(plat::kEAbort); },
                       settings.stopPoll);
  return sink->result();
}

plat::HResult DownloadPackage(JobContext& context, const std::string& url,
                              const std::string& metaUrl, const std::string& path,
                              const TransferSettings& settings, ContentSumFolder* sums) {
  JobLogger logger(context);
  auto callback = Make<PackageCallback>(context, sums);
  if (!callback || !logger.get()) return plat::kEOutOfMemory;
  auto task = dl::Ref<dl::ITask>::Adopt(
      dl::CreateDownloadSimpleTask(url, metaUrl, path, callback.get(), logger.get()));
  if (!task) return plat::kEOutOfMemory;
  task->Start();
  // A stop cancels the task directly; PackageCallback keeps the kEAbort the task then reports.
  WaitCancellingOnStop(context, callback->done(), [&] { task->Cancel(); }, settings.stopPoll);
  return callback->result();
}

std::string TokenizedUrl(JobContext& context, const std::string& url) {
  std::string tokenized = url;
  // The telemetry settings are loaded again on each call.
  const core::TelemetrySettings telemetry = core::LoadTelemetrySettings(context.product.baseKey());
  core::TokenizeUrl(tokenized, telemetry.tokenUrl);
  return tokenized;
}

bool CheckConnection(const std::string& url, std::chrono::milliseconds timeout) {
  plat::http::MessageRequest request;
  request.url = url;
  request.verb = "GET";
  request.timeout = timeout;
  request.responseLimit = 0;  // the request going out is all that is asked
  return plat::http::SendMessage(request).sent;
}

JobStatus TransferDownload(JobContext& context, const std::string& url, const std::string& path,
                           bool useToken, bool verified, const TransferSettings& settings,
                           TransferSums* sums) {
  std::string fileUrl = url;
  // The meta address is derived from the plain URL before either is tokenized, so each is passed
  // through the token service on its own.
  std::string metaUrl = url + ".meta";
  if (useToken) {
    fileUrl = TokenizedUrl(context, fileUrl);
    metaUrl = TokenizedUrl(context, metaUrl);
  }
  const std::string volume = VolumeFolder(path);
  JobStatus status = kJobFailed;
  if (verified) {
    // Only network failures and general failures are retried; success, not-found, disk-full or any
    // other status ends the loop at once.
    for (int attempt = 1; attempt <= settings.verifiedAttempts; ++attempt) {
      // Each attempt proves the file from its start, so its sums start afresh.
      std::optional<ContentSumFolder> folder;
      if (sums) {
        try {
          folder.emplace(path, sums->withCrc);
        } catch (const std::system_error&) {
          // No thread for the sums: the checks read the file instead.
        }
      }
      const plat::HResult result = DownloadPackage(context, fileUrl, metaUrl, path, settings,
                                                   folder ? &*folder : nullptr);
      context.log.Debug("TransferDownloadError HRESULT: %x", static_cast<unsigned>(result));
      status = JobStatusForTarget(result, volume);
      // Sums are kept only from an attempt that succeeded; a failed attempt's folder is dropped
      // with its partial content.
      if (folder && status == kJobSuccess) sums->result = folder->Finish();
      if (status != kJobNetworkFailure && status != kJobFailed) break;
      if (attempt == settings.verifiedAttempts) break;
      if (!PauseUnlessStopped(context, settings.retryPause, settings.stopPoll)) {
        status = kJobCancelled;
        break;
      }
    }
  } else {
    JobPlainObserver observer(context);
    // Example with the defaults: ten attempts in a row without data end the loop, while an attempt
    // that moved data resets the counter to ten, up to 100 attempts in all.
    int counter = settings.plainAttempts;
    for (int attempt = 1; attempt <= settings.plainAttemptLimit; ++attempt) {
      observer.ResetProgress();
      const plat::HResult result = PlainDownload(context, fileUrl, path, observer, settings);
      context.log.Debug("TransferDownloadError HRESULT: %x", static_cast<unsigned>(result));
      status = JobStatusForTarget(result, volume);
      if (status != kJobNetworkFailure && status != kJobFailed) break;
      counter = observer.madeProgress() ? settings.plainAttempts : counter - 1;
      if (counter <= 0 || attempt == settings.plainAttemptLimit) break;
      if (!PauseUnlessStopped(context, settings.retryPause, settings.stopPoll)) {
        status = kJobCancelled;
        break;
      }
    }
  }
  // A failure is reported as no connection only when the host cannot be reached, not when the
  // server answered.
  if ((status == kJobNetworkFailure || status == kJobNotFound) &&
      !CheckConnection(fileUrl, settings.connectionCheckTimeout))
    status = kJobNoConnection;
  return status;
}

std::optional<std::string> FetchSmallResource(JobContext& context, const std::string& url,
                                              std::size_t limit, const TransferSettings& settings) {
  JobLogger logger(context);
  auto callback = Make<SmallResourceCallback>(limit);
  if (!callback || !logger.get()) return std::nullopt;
  auto task = dl::Ref<dl::ITask>::Adopt(dl::CreateHttpToMemTask(url, callback.get(), logger.get()));
  if (!task) return std::nullopt;
  task->Start();
  WaitCancellingOnStop(context, callback->done(), [&] { task->Cancel(); }, settings.stopPoll);
  // A stop discards content that may already have arrived, so the caller never gets a result from
  // a cancelled fetch.
  if (context.StopRequested()) return std::nullopt;
  return callback->content();
}

}  // namespace stubframework::jobs
