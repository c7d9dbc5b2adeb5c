// What the jobs share for keeping the page informed: the record a job shares with its progress
// reporter, the reporters themselves (run on a thread of their own), and the final report.
//
// Threads: a reporter runs on its own thread while the job's thread works; both use
// `JobProgress` only under its lock, and the reporter calls the page only while holding it, so
// the page's function is never called by both at once. The job joins its reporter before it
// makes the final call or lets the record go.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>

#include "stub/jobs/jobcontext.h"
#include "stub/jobs/jobstatus.h"

namespace stubframework::htmlui {
class ScriptFunction;
}

namespace stubframework::jobs {

// Property names shared with the pages.
inline constexpr const char* kDownloadTotal = "downloadTotal";
inline constexpr const char* kDownloadCurrent = "downloadCurrent";
inline constexpr const char* kInstallTotal = "installTotal";
inline constexpr const char* kInstallCurrent = "installCurrent";
inline constexpr const char* kExtractProgress = "__Extract_ZIP_In_Download_Progress__";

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

// One call of the page's function with the counts scaled for it.
void CallPage(htmlui::ScriptFunction& page, std::int32_t status, std::int64_t total,
              std::int64_t current);

// A count of the property store as a signed 64-bit number (larger values are capped).
std::int64_t AsCount(std::uint64_t value);

// Stores `status` in the record under its lock; a status other than 10 ends a reporter's loop.
void StoreStatus(JobProgress& progress, std::int32_t status);

// The download reporter: passes "downloadCurrent" and "downloadTotal" on (the current count
// scaled to 95 % while the package is to be unpacked afterwards); once the current count
// reaches the total, the record's status becomes 0 and the loop ends.
void ReportDownloadProgress(JobContext& context, JobProgress& progress,
                            htmlui::ScriptFunction& page, std::chrono::milliseconds pace);

// The unpacking reporter: "installCurrent" of "installTotal" moves the last 5 % of the download
// bar; ends with status 0 once the unpacking has reached its count.
void ReportExtractionProgress(JobContext& context, JobProgress& progress,
                              htmlui::ScriptFunction& page, std::chrono::milliseconds pace);

// The install reporter: passes "installCurrent" of "installTotal" on, blended into the download
// bar as the unpacking reporter does while "__Extract_ZIP_In_Download_Progress__" is "true";
// ends with status 0 once the current count reaches the total.
void ReportInstallProgress(JobContext& context, JobProgress& progress,
                           htmlui::ScriptFunction& page, std::chrono::milliseconds pace);

// Waits until the reporter has ended its loop by itself (status no longer 10), at most `bound`;
// a stop request ends the wait early. Polls every millisecond.
void AwaitReporterDone(const JobContext& context, JobProgress& progress,
                       std::chrono::milliseconds bound);

// The end of a job whose reporter has ended: stores the final status, sets the counters named
// to 0 of 1, and makes the one final call with the record's last counts.
void FinalReport(JobContext& context, JobProgress& progress, htmlui::ScriptFunction& page,
                 std::int32_t status, const char* currentName, const char* totalName);

}  // namespace stubframework::jobs
