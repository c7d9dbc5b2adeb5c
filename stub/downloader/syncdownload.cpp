/*
 * Blocking wrappers around the transfer tasks. Each one builds a callback object that holds an
 * Event, starts the task and waits on that event; the task's OnComplete sets it on success and
 * failure alike. The memory download copies the task's buffer into the caller's. The file check
 * compares each block's digest with the meta's in order and cancels the hashing at the first
 * mismatch.
 */
#include "stub/downloader/syncdownload.h"

#include <cstring>

#include "stub/downloader/downloadmeta.h"
#include "stub/downloader/event.h"
#include "stub/downloader/file.h"
#include "stub/downloader/hashtask.h"
#include "stub/downloader/httptomemtask.h"
#include "stub/downloader/logger.h"

namespace stubframework::utils {

namespace dl = downloader;

namespace {

class HttpToMemCallback : public dl::IHttpToMemCallback {
 public:
  explicit HttpToMemCallback(dl::Buffer& out) : out_(out) {}

  void OnComplete(dl::HttpToMemResult&& result) override {
    if (!dl::Failed(result.result)) {
      const auto& received = result.buffer;
      // Resizes out only when its size differs; a failed resize leaves succeeded_ false and
      // nothing is copied.
      succeeded_ = received.size() == out_.size() || out_.SetSize(received.size());
      if (succeeded_ && !received.empty()) std::memcpy(out_.data(), received.data(), received.size());
    }
    // Set on every outcome, so Wait never blocks past the task's completion.
    done_.Set();
  }

  bool Wait() {
    done_.Wait();
    return succeeded_;
  }

 protected:
  ~HttpToMemCallback() = default;

 private:
  dl::Buffer& out_;
  dl::Event done_;
  bool succeeded_ = false;
};

class HashCallback : public dl::IHashCallback {
 public:
  explicit HashCallback(const dl::DownloadMeta& meta) : meta_(meta) {}

  void OnHash(const dl::Digest& digest, const std::uint8_t*, std::uint32_t) override {
    // A block beyond the meta's count, or one with the wrong digest, stops the hashing; matched_
    // then stays short and Wait returns false.
    if (matched_ >= meta_.digests.size() || digest != meta_.digests[matched_]) {
      if (task_) task_->Cancel();
      return;
    }
    ++matched_;
  }
  void OnComplete(dl::HashResult result) override {
    result_ = result;
    done_.Set();
  }

  void SetTask(dl::ITask* task) { task_ = task; }
  bool Wait() {
    done_.Wait();
    // Also false when the file has fewer blocks than the meta lists, because matched_ then ends
    // below the digest count.
    return result_ == dl::HashDone && matched_ == meta_.digests.size();
  }

 protected:
  ~HashCallback() = default;

 private:
  const dl::DownloadMeta& meta_;
  dl::ITask* task_ = nullptr;  // set before the task starts, valid until it completes
  std::size_t matched_ = 0;
  dl::HashResult result_ = dl::HashFailed;
  dl::Event done_;
};

}  // namespace

bool DownloadToMemory(const std::string& url, dl::Buffer& out) {
  // A logger with no trace log attached, so the transfer's log lines are discarded.
  auto logger = dl::Ref<dl::ILogger>::Adopt(debug::DownloadLogger::Create(nullptr));
  auto callback = dl::Ref<HttpToMemCallback>::Adopt(dl::details::Object<HttpToMemCallback>::Create(out));
  if (!logger || !callback) return false;
  auto task = dl::Ref<dl::ITask>::Adopt(dl::CreateHttpToMemTask(url, callback.get(), logger.get()));
  if (!task) return false;
  task->Start();
  return callback->Wait();
}

bool VerifyFileWithMeta(const std::string& path, const dl::Buffer& metaBytes) {
  dl::DownloadMeta meta;
  if (!dl::CreateDownloadMetaSimple(meta, metaBytes)) return false;
  std::uint32_t error = 0;
  auto file = dl::File::OpenExisting(path, error);
  if (!file) return false;
  auto callback = dl::Ref<HashCallback>::Adopt(dl::details::Object<HashCallback>::Create(meta));
  if (!callback) return false;
  auto task = dl::Ref<dl::ITask>::Adopt(dl::CreateHashTask(file.get(), callback.get()));
  if (!task) return false;
  // Set before Start so that OnHash can cancel from the first block on; meta and task both outlive
  // the wait below.
  callback->SetTask(task.get());
  task->Start();
  return callback->Wait();
}

}  // namespace stubframework::utils
