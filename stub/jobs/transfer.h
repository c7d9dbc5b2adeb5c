// The transfer step of the jobs: one package into a file, verified block by block and resumable
// (the block-hash meta beside it) or as a plain stream, with retries, and the small fetches
// around it. Everything runs on the calling thread (a job's) and blocks until the transfer has
// ended; every wait ends early when the context's stop is requested.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>

#include "plat/status.h"
#include "stub/jobs/contentsums.h"
#include "stub/jobs/jobcontext.h"
#include "stub/jobs/jobstatus.h"

namespace stubframework::jobs {

struct TransferSettings {
  int verifiedAttempts = 10;
  // A plain attempt that moved data gives the counter back its start value.
  int plainAttempts = 10;
  // However much each attempt moves, no more plain attempts than these are made in all.
  int plainAttemptLimit = 100;
  std::chrono::milliseconds retryPause{1000};
  // The connection check after a failed transfer: the longest wait for the server's host.
  std::chrono::milliseconds connectionCheckTimeout{3000};
  // How often a waiting job looks at the stop request.
  std::chrono::milliseconds stopPoll{20};
};

// Hears a plain transfer. Calls come on the transfer's threads, one at a time.
class PlainDownloadObserver {
 public:
  // The answer's data begins; `total` is its announced size, -1 when unknown. False aborts.
  virtual bool OnBeginData(std::int64_t total) = 0;
  // `current` bytes are in the file. False aborts.
  virtual bool OnData(std::int64_t current, std::int64_t total) = 0;

 protected:
  ~PlainDownloadObserver() = default;
};

// The job's observer of plain transfers: it keeps "downloadTotal" and "downloadCurrent" in the
// property store, aborts at the start of the data while the size is only probed, and at any
// point once a stop is requested. Any thread.
class JobPlainObserver final : public PlainDownloadObserver {
 public:
  explicit JobPlainObserver(JobContext& context) : context_(context) {}
  bool OnBeginData(std::int64_t total) override;
  bool OnData(std::int64_t current, std::int64_t total) override;
  // Whether the attempt moved any data since the last reset.
  bool madeProgress() const { return madeProgress_; }
  void ResetProgress() { madeProgress_ = false; }

 private:
  JobContext& context_;
  std::atomic<bool> madeProgress_{false};
};

// Fetches `url` into `path` (created, or emptied) as a plain stream: the announced size is
// allocated at the start, data is written in 8 KiB pieces. Results: 0; S_FALSE when the data
// ended before the announced size (the file is cut where it ended); 0x800C0006 for an answer
// "not found" (404, 410); 0x800C0005 when the server cannot be reached, 0x800C000B when it
// stops answering, 0x800C0008 for any other failed answer or transfer; E_ABORT when the observer
// or a stop request aborted it; the system's result when the file cannot be written.
plat::HResult PlainDownload(JobContext& context, const std::string& url, const std::string& path,
                            PlainDownloadObserver& observer, const TransferSettings& settings = {});

// One verified, resumable download of `url` into `path` against the meta at `metaUrl`, keeping
// "downloadTotal" and "downloadCurrent", and passing the proved content to `sums` when given.
// Results: 0, E_ABORT (stopped), E_OUTOFMEMORY (objects not made), and 0x800C0008 for every
// other failure.
plat::HResult DownloadPackage(JobContext& context, const std::string& url,
                              const std::string& metaUrl, const std::string& path,
                              const TransferSettings& settings = {},
                              ContentSumFolder* sums = nullptr);

// `url` and its meta address through the token service when `useToken` (each keeps its value
// when the service gives nothing), then the download with its retries: 0-5 or 8. A verified
// download that succeeds leaves the sums of the file in `sums` when given (none when they
// could not be made: the checks then read the file).
JobStatus TransferDownload(JobContext& context, const std::string& url, const std::string& path,
                           bool useToken, bool verified, const TransferSettings& settings = {},
                           TransferSums* sums = nullptr);

// Whether the host of `url` accepts a connection within the time-out.
bool CheckConnection(const std::string& url, std::chrono::milliseconds timeout);

// The whole resource at `url` when it has at most `limit` bytes; nullopt when the transfer
// failed, was stopped or the resource is larger.
std::optional<std::string> FetchSmallResource(JobContext& context, const std::string& url,
                                              std::size_t limit,
                                              const TransferSettings& settings = {});

// The address passed through the token service (unchanged when it gives nothing).
std::string TokenizedUrl(JobContext& context, const std::string& url);

// Waits `time`; false (at once) when a stop is requested meanwhile.
bool PauseUnlessStopped(const JobContext& context, std::chrono::milliseconds time,
                        std::chrono::milliseconds poll);

}  // namespace stubframework::jobs
