// The download job: the background work behind the page's "download". It skips the transfer
// when the target already has the expected CRC, refuses a read-only volume, downloads with
// retries (verified or plain), checks the CRC and the package's signature, may unpack a ".zip"
// package at once, and keeps the page informed: progress calls (status 10) while it runs and
// exactly one final call with its JobStatus.
//
// Threads: DownloadThreadFunc runs on the job's own thread (started through the JobRunner) and
// starts one progress reporter thread at a time, which it joins before it goes on. `JobProgress`
// is shared by the two under its lock; the property store, the log and the bridge's flags have
// their own guards (see jobcontext.h). The page's function is called from both threads, never
// at the same time (the reporter calls it under the JobProgress lock, the job only after the
// reporter has ended).
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "stub/jobs/contentsums.h"
#include "stub/jobs/jobcontext.h"
#include "stub/jobs/jobreport.h"
#include "stub/jobs/jobstatus.h"
#include "stub/jobs/transfer.h"

namespace stubframework::jobs {

// Property names shared with the pages (the counters are in jobreport.h).
inline constexpr const char* kExtractInDownload = "isExtractInDownload";
inline constexpr const char* kDownloadOnly = "isDownloadOnly";
inline constexpr const char* kUnzipFolderSuffix = "__ZIP_Unzip_Folder__";
inline constexpr const char* kSetupFolderSuffix = "__ZIP_EXE_Path__";
// Below the base key: where a resumed run finds the unpacked package.
inline constexpr const char* kExtractFoldersKey = "\\ResumeRecord\\ExtractFolders";

struct DownloadJobParams {
  std::string url;
  std::string path;
  std::string expectedCrc;  // unsigned decimal; empty: not checked
  bool useToken = false;
  bool verified = false;
  std::shared_ptr<htmlui::ScriptFunction> callback;  // released when the job ends

  TransferSettings transfer;
  std::chrono::milliseconds reportPace{10};  // between two progress calls
  std::string signingKey;  // PEM of the maker's public key; empty: the built-in one
};

// Fetches the signature of the file downloaded from `url` (URL + ".sig", through the token
// service when `useToken`), keeps it beside the file as `path` + ".sig" and checks it under
// `signingKey` (PEM; empty: the built-in key), against the file's SHA-256 from `sums` while
// they still hold for the file, else read from it. False with the reason.
bool FetchAndCheckSignature(JobContext& context, const std::string& url, const std::string& path,
                            bool useToken, const TransferSettings& settings,
                            const std::string& signingKey, std::string& reason,
                            const std::optional<ContentSums>& sums = std::nullopt);

// The same for the download job's package.
bool CheckPackageSignature(JobContext& context, const DownloadJobParams& params,
                           std::string& reason,
                           const std::optional<ContentSums>& sums = std::nullopt);

// A transfer with the download reporter running beside it. On success the counters show the
// whole file and the reporter has passed them on; otherwise the record holds the status. The
// reporter has ended when this returns. `sums` as for TransferDownload.
JobStatus TransferWithReporter(JobContext& context, const std::string& url, const std::string& path,
                               bool useToken, bool verified, const TransferSettings& settings,
                               JobProgress& progress, htmlui::ScriptFunction& page,
                               std::chrono::milliseconds pace, TransferSums* sums = nullptr);

// The whole job; returns when the final call has been made.
void DownloadThreadFunc(JobContext& context, DownloadJobParams params);

}  // namespace stubframework::jobs
