// The verified, resumable download of one file: fetch the block-hash meta, size the target,
// hash what is on disk and download from the first block that does not match, until all match.
#pragma once

#include <memory>
#include <string>

#include "stub/downloader/currenttask.h"
#include "stub/downloader/downloadmeta.h"
#include "stub/downloader/file.h"
#include "stub/downloader/httptomemtask.h"
#include "stub/downloader/logger.h"
#include "stub/downloader/task.h"
#include "stub/downloader/tasklock.h"

namespace downloader {

// Downloads in a row from the same block, all leaving it bad, before the data is taken for wrong.
inline constexpr int kMaxPassesPerBlock = 3;

class DownloadSimpleTask : public ITask, public TaskLock<DownloadSimpleTask> {
 public:
  DownloadSimpleTask(std::string url, std::string metaUrl, std::string path,
                     IDownloadCallback* callback, ILogger* logger);

  void Start() override;
  void Cancel() override;

 protected:
  ~DownloadSimpleTask();

 private:
  class DownloadMetaCallback;
  class HashCallback;
  class DownloadFileCallback;

  bool StartMeta();
  void OnMetaComplete(HttpToMemResult& meta);
  bool PrepareStart();
  bool StartHash();
  void OnHash(const Digest& digest, const std::uint8_t* block, std::uint32_t size);
  void OnHashComplete(HashResult result);
  bool StartDownload();
  void OnFileProgress(std::int64_t offset, std::int64_t size);
  void OnFileComplete(HResult result);
  void Report();

  void CloseActive() override { current_.Cancel(); }
  HResult& ResultField() override { return result_; }
  std::int64_t VerifiedOffset() const { return static_cast<std::int64_t>(verified_) * kBlockSize; }

  std::string url_;
  std::string metaUrl_;
  std::string path_;
  Ref<IDownloadCallback> callback_;
  CurrentTask current_;
  HResult result_ = kSOk;
  DownloadMeta meta_;
  std::unique_ptr<File> file_;
  std::uint32_t verified_ = 0;
  std::int64_t progress_ = 0;
  std::int64_t total_ = 0;
  Ref<ILogger> logger_;

  std::int64_t downloadedFrom_ = -1;
  int passesAtBlock_ = 0;
  // The status for which the running file transfer refused an answer (its own steps only).
  std::int32_t refusedFileStatus_ = 0;
};

ITask* CreateDownloadSimpleTask(const std::string& url, const std::string& metaUrl,
                                const std::string& path, IDownloadCallback* callback,
                                ILogger* logger);

}  // namespace downloader
