// The run's reports to the maker's analytics service: the start and end reports, user
// activities and the error report with the run's log files.
//
// Threads: the reports and AddReportFile run on the thread that drives the run (the UI thread);
// TrackUserActivity returns at once and sends from a thread of its own, which the destructor
// waits for (each send ends within the telemetry time-out). `files_` and `activities_` are
// guarded by `mutex_`. The inputs record is read only on the calling thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "stub/telemetry/documents.h"
#include "stub/telemetry/messageclient.h"
#include "stub/telemetry/settings.h"

namespace stubframework::debug {
class DebugLog;
}

namespace stubframework::core {

// Results of AddReportFile.
inline constexpr int kFileAdded = 0;
inline constexpr int kNoApplication = 200;
inline constexpr int kNoPath = 201;
inline constexpr int kFileMissing = 202;
// Results of Report.
inline constexpr int kReportSent = 0;
inline constexpr int kReportFailed = 300;

inline constexpr int kStatusErrorOccurred = 2;

class Analytics {
 public:
  // `inputs` and `log` (which may be null) must outlive the object.
  Analytics(const TelemetryInputs& inputs, TelemetrySettings settings, debug::DebugLog* log);
  ~Analytics();
  Analytics(const Analytics&) = delete;
  Analytics& operator=(const Analytics&) = delete;

  // Posts the analytics document: the start report, or the report of the current status.
  bool SendAnalytics(bool started);
  // Puts the listed files into "log.zip" and sends it; false when the list is empty, a file
  // cannot be read or the send fails. The archive's folder is removed in every case.
  bool SendErrorReport();
  // Start report (end clear) or end report (end set), the latter followed by the error report
  // when it went out and the status is "error occurred" -- unless the service let the end
  // report go unanswered: a service that stalls would only hold the end of the run for a
  // second time-out. kReportSent when the last send succeeded, kReportFailed otherwise.
  int Report(bool end);

  // Lists a file for the error report: kFileAdded, kFileMissing or kNoPath. A path already
  // listed is not listed twice.
  int AddReportFile(const std::string& path);
  std::vector<std::string> ReportFiles() const;

  // Sends the user-activity document from a new thread; a failure is logged. While
  // kMaxActivitiesUnderWay are still under way (a stalled service), further ones are dropped
  // with a log line, so that a page cannot pile up threads.
  void TrackUserActivity(const std::string& activity);
  static constexpr std::size_t kMaxActivitiesUnderWay = 16;

 private:
  const TelemetryInputs& inputs_;
  const TelemetrySettings settings_;
  const MessageClient client_;
  debug::DebugLog* const log_;
  mutable std::mutex mutex_;
  std::vector<std::string> files_;         // guarded by mutex_
  struct Activity {
    std::shared_ptr<std::atomic<bool>> done;
    std::jthread thread;
  };
  std::vector<Activity> activities_;  // guarded by mutex_
};

// AddReportFile for a run that may have no application object (kNoApplication then).
int AddReportFile(Analytics* analytics, const std::string& path);

}  // namespace stubframework::core
