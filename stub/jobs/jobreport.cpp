/*
 * Drives the page's progress bar from the property store: each reporter reads the store every pace
 * under the JobProgress lock, converts the counts, calls the page's function with status 10, and
 * ends its loop once the work is complete or another thread stores a different status. Counts stay
 * 64-bit until they are scaled to 32 bits for each call. FinalReport is the job's last step after
 * its reporter ended; AwaitReporterDone gives the reporter time to reach its own end first.
 */
#include "stub/jobs/jobreport.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <thread>

#include "stub/core/productinfo.h"
#include "stub/htmlui/dispatch.h"

namespace stubframework::jobs {

namespace {

// The download fills 95 % of the bar when an unpacking follows; BlendedDownloadCount moves the
// rest.
constexpr double kDownloadShare = 0.95;  // of the bar, when the package is unpacked afterwards

// The download bar's count while the unpacking or the installation moves its last 5 %.
std::uint64_t BlendedDownloadCount(double downloadTotal, std::uint64_t current, std::uint64_t total) {
  // share reaches 1 once current is a tenth of total and is capped there; e.g. downloadTotal 1000
  // with 3 of 60 gives share 0.5 and floor(0.5 × 50 + 950 + 0.5) = 975, while total 0 gives 950.
  const double share =
      total > 0 ? static_cast<double>(current) * 10 / static_cast<double>(total) : 0;
  return static_cast<std::uint64_t>(std::floor(std::min(share, 1.0) *
                                                   (downloadTotal * (1 - kDownloadShare)) +
                                               downloadTotal * kDownloadShare + 0.5));
}

// One reporter: `round` passes the counts on under the record's lock and answers whether the
// work is complete, which ends the loop with status 0.
template <class Round>
void ReportWhileRunning(JobProgress& progress, std::chrono::milliseconds pace, Round round) {
  // The lock is held during round, so the page is called under it, and released only for the
  // sleep; a status stored meanwhile by another thread ends the loop at the next check.
  std::unique_lock lock(progress.mutex);
  while (progress.status == kJobRunning) {
    // After success the loop still sleeps one pace before it sees the new status.
    if (round()) progress.status = kJobSuccess;
    lock.unlock();
    std::this_thread::sleep_for(pace);
    lock.lock();
  }
}

}  // namespace

void ScaleForPage(std::int64_t total, std::int64_t current, std::int32_t& pageTotal,
                  std::int32_t& pageCurrent) {
  constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();
  // Negative counts become 0; e.g. total 6,000,000,000 and current 3,000,000,000 are halved twice
  // to 1,500,000,000 and 750,000,000.
  total = std::max<std::int64_t>(total, 0);
  current = std::max<std::int64_t>(current, 0);
  while (total > kLimit || current > kLimit) {
    total >>= 1;
    current >>= 1;
  }
  pageTotal = static_cast<std::int32_t>(total);
  pageCurrent = static_cast<std::int32_t>(current);
}

void CallPage(htmlui::ScriptFunction& page, std::int32_t status, std::int64_t total,
              std::int64_t current) {
  std::int32_t pageTotal = 0;
  std::int32_t pageCurrent = 0;
  ScaleForPage(total, current, pageTotal, pageCurrent);
  page.Call(status, pageTotal, pageCurrent);
}

std::int64_t AsCount(std::uint64_t value) {
  return static_cast<std::int64_t>(
      std::min<std::uint64_t>(value, std::numeric_limits<std::int64_t>::max()));
}

void StoreStatus(JobProgress& progress, std::int32_t status) {
  std::lock_guard lock(progress.mutex);
  progress.status = status;
}

void ReportDownloadProgress(JobContext& context, JobProgress& progress,
                            htmlui::ScriptFunction& page, std::chrono::milliseconds pace) {
  auto& properties = context.product.properties();
  // Read once, so a change of the flag during the download does not reach this reporter.
  const bool extracting = properties.Get(kExtractProgress) == "true";
  ReportWhileRunning(progress, pace, [&] {
    const std::int64_t current = AsCount(properties.GetNumber(kDownloadCurrent));
    const std::int64_t total = AsCount(properties.GetNumber(kDownloadTotal));
    progress.current = extracting ? static_cast<std::int64_t>(current * kDownloadShare) : current;
    progress.total = total;
    CallPage(page, kJobRunning, progress.total, progress.current);
    // A total of 0 completes the loop on the first round; a current past the total is stored back
    // as the total.
    if (current < total) return false;
    properties.SetNumber(kDownloadCurrent, static_cast<std::uint64_t>(total));
    return true;
  });
}

void ReportExtractionProgress(JobContext& context, JobProgress& progress,
                              htmlui::ScriptFunction& page, std::chrono::milliseconds pace) {
  auto& properties = context.product.properties();
  // Read once; each round writes the blended count back to "downloadCurrent" so the page's
  // property moves too.
  const double downloadTotal = static_cast<double>(properties.GetNumber(kDownloadTotal));
  ReportWhileRunning(progress, pace, [&] {
    const std::uint64_t unpacked = properties.GetNumber(kInstallCurrent);
    const std::uint64_t entries = properties.GetNumber(kInstallTotal);
    const std::uint64_t combined = BlendedDownloadCount(downloadTotal, unpacked, entries);
    properties.SetNumber(kDownloadCurrent, combined);
    progress.current = AsCount(combined);
    progress.total = static_cast<std::int64_t>(downloadTotal);
    CallPage(page, kJobRunning, progress.total, progress.current);
    if (unpacked < entries) return false;
    properties.SetNumber(kInstallCurrent, entries);
    return true;
  });
}

void ReportInstallProgress(JobContext& context, JobProgress& progress,
                           htmlui::ScriptFunction& page, std::chrono::milliseconds pace) {
  auto& properties = context.product.properties();
  ReportWhileRunning(progress, pace, [&] {
    const std::uint64_t current = properties.GetNumber(kInstallCurrent);
    const std::uint64_t total = properties.GetNumber(kInstallTotal);
    // Unlike the download reporter, this one reads the flag every round.
    if (properties.Get(kExtractProgress) == "true") {
      const std::uint64_t downloadTotal = properties.GetNumber(kDownloadTotal);
      const std::uint64_t combined =
          BlendedDownloadCount(static_cast<double>(downloadTotal), current, total);
      properties.SetNumber(kDownloadCurrent, combined);
      progress.current = AsCount(combined);
      progress.total = AsCount(downloadTotal);
    } else {
      progress.current = AsCount(current);
      progress.total = AsCount(total);
    }
    CallPage(page, kJobRunning, progress.total, progress.current);
    if (current < total) return false;
    properties.SetNumber(kInstallCurrent, total);
    return true;
  });
}

void AwaitReporterDone(const JobContext& context, JobProgress& progress,
                       std::chrono::milliseconds bound) {
  const auto end = std::chrono::steady_clock::now() + bound;
  // A timeout or a stop request returns with the status still 10.
  while (std::chrono::steady_clock::now() < end && !context.StopRequested()) {
    {
      std::lock_guard lock(progress.mutex);
      if (progress.status != kJobRunning) return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void FinalReport(JobContext& context, JobProgress& progress, htmlui::ScriptFunction& page,
                 std::int32_t status, const char* currentName, const char* totalName) {
  std::int64_t total = 0;
  std::int64_t current = 0;
  {
    std::lock_guard lock(progress.mutex);
    // Storing the status here also ends the loop of a reporter still running.
    progress.status = status;
    total = progress.total;
    current = progress.current;
  }
  auto& properties = context.product.properties();
  // The named counters go to 0 of 1 after the counts for the final call were taken.
  properties.SetNumber(currentName, 0);
  properties.SetNumber(totalName, 1);
  CallPage(page, status, total, current);
}

}  // namespace stubframework::jobs
