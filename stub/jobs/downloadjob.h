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
#include <string>

#include "stub/jobs/jobcontext.h"
#include "stub/jobs/jobstatus.h"
#include "stub/jobs/transfer.h"

namespace stubframework::htmlui {
class ScriptFunction;
}

namespace stubframework::jobs {

// Property names shared with the pages.
inline constexpr const char* kDownloadTotal = "downloadTotal";
inline constexpr const char* kDownloadCurrent = "downloadCurrent";
inline constexpr const char* kInstallTotal = "installTotal";
inline constexpr const char* kInstallCurrent = "installCurrent";
inline constexpr const char* kExtractInDownload = "isExtractInDownload";
inline constexpr const char* kDownloadOnly = "isDownloadOnly";
inline constexpr const char* kExtractProgress = "__Extract_ZIP_In_Download_Progress__";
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

// What the job shares with its progress reporter.
struct JobProgress {
  std::mutex mutex;                  // guards the three fields
  std::int64_t current = 0;          // last passed to the page
  std::int64_t total = 0;
  std::int32_t status = kJobRunning;
};

// The page's view of a count: two 32-bit numbers. Counts beyond their range are halved together
// until they fit, so the ratio the page shows stays right.
void ScaleForPage(std::int64_t total, std::int64_t current, std::int32_t& pageTotal,
                  std::int32_t& pageCurrent);

// Fetches the package's signature (URL + ".sig", through the token service when `useToken`),
// keeps it beside the target as path + ".sig" and checks it. False with the reason.
bool CheckPackageSignature(JobContext& context, const DownloadJobParams& params,
                           std::string& reason);

// The whole job; returns when the final call has been made.
void DownloadThreadFunc(JobContext& context, DownloadJobParams params);

}  // namespace stubframework::jobs
