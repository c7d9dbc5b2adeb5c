/*
 * Downloads a file and checks it block by block against a published meta. The meta is fetched into
 * memory, the target file is opened and set to the meta's size, and a hash pass checks blocks from
 * the first one not yet verified. A mismatch stops that pass; the file is then fetched again from
 * that block to its end and hashed again. This repeats until every block matches, or until one
 * block fails too many times in a row. Each step runs as a sub-task held in current_ so that
 * Cancel can reach it. Each completion either starts the next step and calls Leave, or ends
 * through Report.
 */
#include "stub/downloader/downloadsimpletask.h"

#include <algorithm>

#include "stub/downloader/hashtask.h"
#include "stub/downloader/httptask.h"
#include "stub/downloader/httptofiletask.h"

namespace downloader {

// The callbacks hold a plain pointer to the task; each completion takes a KeepAlive before it
// calls in.
class DownloadSimpleTask::DownloadMetaCallback : public IHttpToMemCallback {
 public:
  explicit DownloadMetaCallback(DownloadSimpleTask* task) : task_(task) {}
  // The next step may end on another thread and drop the task's last reference while this one
  // still runs in it.
  void OnComplete(HttpToMemResult&& result) override {
    KeepAlive keep(task_);
    task_->OnMetaComplete(result);
  }

 protected:
  ~DownloadMetaCallback() = default;

 private:
  DownloadSimpleTask* task_;
};

class DownloadSimpleTask::HashCallback : public IHashCallback {
 public:
  explicit HashCallback(DownloadSimpleTask* task) : task_(task) {}
  void OnHash(const Digest& digest, const std::uint8_t* block, std::uint32_t size) override {
    task_->OnHash(digest, block, size);
  }
  void OnComplete(HashResult result) override {
    KeepAlive keep(task_);  // as for the meta: the download it starts may end first
    task_->OnHashComplete(result);
  }

 protected:
  ~HashCallback() = default;

 private:
  DownloadSimpleTask* task_;
};

class DownloadSimpleTask::DownloadFileCallback : public IHttpToFileCallback {
 public:
  explicit DownloadFileCallback(DownloadSimpleTask* task) : task_(task) {}
  void OnProgress(std::int64_t offset, std::int64_t size) override {
    task_->OnFileProgress(offset, size);
  }
  // Remembered so that OnFileComplete can name the refused status when the file download fails.
  void OnStatusRefused(std::int32_t status) override { task_->refusedFileStatus_ = status; }
  void OnComplete(HResult result) override {
    KeepAlive keep(task_);
    task_->OnFileComplete(result);
  }

 protected:
  ~DownloadFileCallback() = default;

 private:
  DownloadSimpleTask* task_;
};

DownloadSimpleTask::DownloadSimpleTask(std::string url, std::string metaUrl, std::string path,
                                       IDownloadCallback* callback, ILogger* logger)
    : url_(std::move(url)),
      metaUrl_(std::move(metaUrl)),
      path_(std::move(path)),
      callback_(Ref<IDownloadCallback>::Share(callback)),
      logger_(Ref<ILogger>::Share(logger)) {}

DownloadSimpleTask::~DownloadSimpleTask() = default;

void DownloadSimpleTask::Start() {
  KeepAlive keep(this);
  if (!BeginStart()) return;
  logger_->Log("DownloadSimpleTask::Start", "Start download %s to %s.", UrlForLog(url_).c_str(),
               path_.c_str());
  AddRef();  // released after completion
  // When the meta request is running, its completion carries on; otherwise Finish has already set
  // the failure, and Report ends the task here, releasing the reference just taken.
  if (StartMeta()) return Leave();
  Report();
}

void DownloadSimpleTask::Cancel() {
  logger_->Log("DownloadSimpleTask::Cancel", "Cancel.");
  Finish(kEAbort);
}

// The end of the task: the callback hears the result once, and the reference taken in Start
// goes.
void DownloadSimpleTask::Report() {
  // The sub-task and the file go before the client hears the result, and Release comes last
  // because it may destroy this object.
  current_.Set(nullptr);
  file_.reset();
  callback_->OnComplete(result_);
  callback_.reset();
  Release();
}

bool DownloadSimpleTask::StartMeta() {
  auto callback =
      Ref<IHttpToMemCallback>::Adopt(details::Object<DownloadMetaCallback>::Create(this));
  if (!callback) {
    logger_->Log("DownloadSimpleTask::StartMeta", "Create DownloadMetaCallback failed.");
    Finish(kEOutOfMemory);
    return false;
  }
  auto task = Ref<ITask>::Adopt(CreateHttpToMemTask(metaUrl_, callback.get(), logger_.get()));
  callback.reset();
  if (!task) {
    logger_->Log("DownloadSimpleTask::StartMeta", "Create HttpToMemTask failed.");
    Finish(kEOutOfMemory);
    return false;
  }
  current_.Set(task);
  task->Start();
  return true;
}

void DownloadSimpleTask::OnMetaComplete(HttpToMemResult& meta) {
  // When TryEnter refuses, the meta is ignored and the task ends with the result it already holds.
  if (!TryEnter()) return Report();
  if (Failed(meta.result)) {
    callback_->OnRequestFailed(metaUrl_, meta.refusedStatus);
    Finish(meta.result);
    return Report();
  }
  if (!CreateDownloadMetaSimple(meta_, meta.buffer)) {
    logger_->Log("DownloadSimple::OnMetaComplete", "CreateDownloadMetaSimple failed.");
    // Status 0 marks a meta that arrived but is malformed, as opposed to a request the server
    // refused.
    callback_->OnRequestFailed(metaUrl_, 0);
    Finish(kEFail);
    return Report();
  }
  total_ = meta_.size;
  progress_ = 0;
  callback_->OnProgress(0, total_);
  if (!PrepareStart()) return Report();
  // The meta request is done, so it is no longer the sub-task that Cancel reaches.
  current_.Set(nullptr);
  if (StartHash()) return Leave();
  Report();
}

bool DownloadSimpleTask::PrepareStart() {
  static constexpr const char* kTag = "DownloadSimpleTask::PrepareStart";
  std::uint32_t error = 0;
  file_ = File::OpenAlways(path_, error);
  if (!file_) {
    logger_->Log(kTag, "CreateFileW failed %u.", error);
    Finish(HResultFromWin32(error));
    return false;
  }
  // Seeking to the meta's size and setting the end there makes the file exactly that long, cutting
  // a longer file and extending a shorter one. Existing content is kept, so blocks already on disk
  // can pass the hash without being fetched.
  if ((error = file_->Seek(meta_.size)) != 0) {
    logger_->Log(kTag, "SetFilePointerEx failed %u.", error);
  } else if ((error = file_->SetEnd()) != 0) {
    logger_->Log(kTag, "SetEndOfFile failed %u.", error);
  }
  if (error != 0) {
    file_.reset();
    Finish(HResultFromWin32(error));
    return false;
  }
  // Hashing starts from block 0.
  verified_ = 0;
  return true;
}

bool DownloadSimpleTask::StartHash() {
  static constexpr const char* kTag = "DownloadSimpleTask::StartHash";
  // The hash task is given the file, positioned at the first block not yet verified.
  if (const std::uint32_t error = file_->Seek(VerifiedOffset())) {
    logger_->Log(kTag, "SetFilePointerEx failed %u.", error);
    Finish(HResultFromWin32(error));
    return false;
  }
  auto callback = Ref<IHashCallback>::Adopt(details::Object<HashCallback>::Create(this));
  if (!callback) {
    logger_->Log(kTag, "Create HashCallback failed.");
    Finish(kEOutOfMemory);
    return false;
  }
  auto task = Ref<ITask>::Adopt(CreateHashTask(file_.get(), callback.get()));
  if (!task) {
    logger_->Log(kTag, "Create HashTask failed.");
    Finish(kEOutOfMemory);
    return false;
  }
  logger_->Log(kTag, "Start hash from block %zu.", static_cast<std::size_t>(verified_));
  current_.Set(task);
  task->Start();
  return true;
}

void DownloadSimpleTask::OnHash(const Digest& digest, const std::uint8_t* block,
                                std::uint32_t size) {
  const std::size_t blocks = meta_.digests.size();
  // More hashed blocks than the meta lists is a failure.
  if (verified_ >= blocks) {
    logger_->Log("DownloadSimpleTask::OnHash", "Unexpected hash data %zu/%zu.",
                 static_cast<std::size_t>(verified_), blocks);
    return Finish(kEFail);
  }
  // Cancelling stops the hash pass at this block, so OnHashComplete sees verified_ short of the
  // count and fetches the file again from here.
  if (digest != meta_.digests[verified_]) {
    logger_->Log("DownloadSimpleTask::OnHash", "Hash mismatch found for block %zu.",
                 static_cast<std::size_t>(verified_));
    current_.Cancel();
    return;
  }
  // The client gets data only after its digest has matched, together with its offset.
  callback_->OnVerifiedData(VerifiedOffset(), block, size);
  ++verified_;
  // After a short last block, VerifiedOffset can pass meta_.size, so progress is capped at the
  // size and never moves backward.
  const std::int64_t good = std::min(VerifiedOffset(), meta_.size);
  if (good > progress_) progress_ = good;
  callback_->OnProgress(progress_, total_);
}

void DownloadSimpleTask::OnHashComplete(HashResult result) {
  if (!TryEnter()) return Report();
  if (result == HashFailed) {
    logger_->Log("DownloadSimpleTask::OnHashComplete", "Hash failed.");
    Finish(kEFail);
    return Report();
  }
  if (verified_ < meta_.digests.size()) {
    logger_->Log("DownloadSimpleTask::OnHashComplete", "Hash mismatch.");
    // Data that keeps failing its digest right where it was fetched would be fetched forever.
    if (VerifiedOffset() == downloadedFrom_ && passesAtBlock_ >= kMaxPassesPerBlock) {
      logger_->Log("DownloadSimpleTask::OnHashComplete",
                   "Block %zu does not match the meta after %d downloads.",
                   static_cast<std::size_t>(verified_), passesAtBlock_);
      Finish(kEFail);
      return Report();
    }
    current_.Set(nullptr);
    if (StartDownload()) return Leave();
    return Report();
  }
  logger_->Log("DownloadSimpleTask::OnHashComplete", "Hash success.");
  // Every block has matched its digest.
  Finish(kSOk);
  Report();
}

bool DownloadSimpleTask::StartDownload() {
  static constexpr const char* kTag = "DownloadSimpleTask::StartDownload";
  const std::int64_t offset = VerifiedOffset();
  // The download writes from the first unverified block to the file's end. For size 2,500,000 and
  // offset 1,048,576, that is 1,451,424 bytes.
  if (const std::uint32_t error = file_->Seek(offset)) {
    logger_->Log(kTag, "SetFilePointerEx failed %u.", error);
    Finish(HResultFromWin32(error));
    return false;
  }
  // Progress drops back to the offset, because the bytes after it are about to be fetched again.
  progress_ = offset;
  callback_->OnProgress(progress_, total_);
  auto callback =
      Ref<IHttpToFileCallback>::Adopt(details::Object<DownloadFileCallback>::Create(this));
  if (!callback) {
    logger_->Log(kTag, "Create DownloadFileCallback failed.");
    Finish(kEOutOfMemory);
    return false;
  }
  auto task = Ref<ITask>::Adopt(CreateHttpToFileTask(url_, file_.get(), offset, meta_.size - offset,
                                                     callback.get(), logger_.get()));
  if (!task) {
    logger_->Log(kTag, "Create HttpToFileTask failed.");
    Finish(kEOutOfMemory);
    return false;
  }
  // A download starting at the same offset as the last one adds to its count, and any other offset
  // restarts it at 1.
  passesAtBlock_ = offset == downloadedFrom_ ? passesAtBlock_ + 1 : 1;
  downloadedFrom_ = offset;
  current_.Set(task);
  task->Start();
  return true;
}

void DownloadSimpleTask::OnFileProgress(std::int64_t offset, std::int64_t size) {
  // offset + size is the end of the bytes written so far.
  progress_ = offset + size;
  callback_->OnProgress(progress_, total_);
}

void DownloadSimpleTask::OnFileComplete(HResult result) {
  if (!TryEnter()) return Report();
  if (Failed(result)) {
    // The URL is reported only when the server refused with a status; other failures only set the
    // result.
    if (refusedFileStatus_ != 0) callback_->OnRequestFailed(url_, refusedFileStatus_);
    Finish(result);
    return Report();
  }
  current_.Set(nullptr);
  // Newly downloaded data is hashed from the first unverified block.
  if (StartHash()) return Leave();
  Report();
}

ITask* CreateDownloadSimpleTask(const std::string& url, const std::string& metaUrl,
                                const std::string& path, IDownloadCallback* callback,
                                ILogger* logger) {
  // Missing arguments give nullptr before any task is created.
  if (url.empty() || metaUrl.empty() || path.empty() || !callback || !logger) return nullptr;
  return details::Object<DownloadSimpleTask>::Create(url, metaUrl, path, callback, logger);
}

}  // namespace downloader
