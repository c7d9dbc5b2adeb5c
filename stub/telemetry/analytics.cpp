/*
 * Sends the run's telemetry through one MessageClient built from the settings. Start and end
 * reports are POSTed analytics documents, and the error report is a PUT of a ZIP of the listed log
 * files. User activities are sent from threads of their own. Report(true) sends the error report
 * only after an answered end report with an error status. Listed files and running activity
 * threads are kept under one mutex; finished threads are joined the next time an activity is
 * tracked, and the rest when the object is destroyed.
 */
#include "stub/telemetry/analytics.h"

#include <algorithm>
#include <filesystem>

#include "stub/core/debuglog.h"
#include "stub/core/folders.h"
#include "stub/telemetry/logarchive.h"

namespace stubframework::core {
namespace {

constexpr std::string_view kAnalyticsPath = "/v1/logAnalytics";
constexpr std::string_view kUserActivityPath = "/v1/logUserActivity";
constexpr std::string_view kErrorReportPath = "/v1/reportError";

// Removes a fresh temporary folder with its content when the report is done with it.
class TempFolder {
 public:
  // An empty path means the folder could not be made, and the destructor then has nothing to
  // delete.
  TempFolder() : path_(utils::CreateFreshTempFolder()) {}
  ~TempFolder() {
    if (!path_.empty()) utils::DeleteFolderTree(path_);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::string& path() const { return path_; }

 private:
  const std::string path_;
};

}  // namespace

Analytics::Analytics(const TelemetryInputs& inputs, TelemetrySettings settings, debug::DebugLog* log)
    : inputs_(inputs),
      settings_(std::move(settings)),
      client_(settings_.enabled ? settings_.analyticsBase : std::string()),
      log_(log) {}

Analytics::~Analytics() {
  std::vector<Activity> activities;
  {
    std::lock_guard lock(mutex_);
    // The threads are taken out under the lock and joined when the local vector ends with this
    // body. That happens before the members they use (client_, log_) are destroyed.
    activities.swap(activities_);
  }
  // jthread joins on destruction; each send ends within the telemetry time-out.
}

bool Analytics::SendAnalytics(bool started) {
  return client_.Send(AnalyticsDocument(inputs_, started), kAnalyticsPath, "POST");
}

bool Analytics::SendErrorReport() {
  const std::vector<std::string> files = ReportFiles();
  // Nothing is sent when no file is listed or when telemetry is disabled.
  if (files.empty() || !settings_.enabled) return false;
  TempFolder folder;
  // TempFolder removes the folder and the archive in it on every return below.
  if (folder.path().empty()) return false;
  const std::string zipPath = folder.path() + "log.zip";
  if (!WriteLogArchive(files, zipPath)) return false;
  const auto archive = ReadWholeFile(zipPath);
  if (!archive) return false;
  // The request token and machine ID travel in the query string of the PUT.
  const std::string path = std::string(kErrorReportPath) + "?token=" + inputs_.requestToken +
                           "&machineId=" + inputs_.machineId;
  return client_.Send(*archive, path, "PUT");
}

int Analytics::Report(bool end) {
  if (!end) return SendAnalytics(true) ? kReportSent : kReportFailed;
  bool answered = false;
  // `answered` tells whether the service replied; an unanswered end report skips the error report.
  bool sent = client_.Send(AnalyticsDocument(inputs_, false), kAnalyticsPath, "POST", &answered);
  if (sent && answered && inputs_.status == kStatusErrorOccurred) sent = SendErrorReport();
  return sent ? kReportSent : kReportFailed;
}

int Analytics::AddReportFile(const std::string& path) {
  if (path.empty()) return kNoPath;
  std::error_code error;
  // The file must exist when it is listed, and a duplicate still returns kFileAdded.
  if (!std::filesystem::is_regular_file(path, error)) return kFileMissing;
  std::lock_guard lock(mutex_);
  if (std::find(files_.begin(), files_.end(), path) == files_.end()) files_.push_back(path);
  return kFileAdded;
}

std::vector<std::string> Analytics::ReportFiles() const {
  std::lock_guard lock(mutex_);
  return files_;
}

void Analytics::TrackUserActivity(const std::string& activity) {
  // The document is made here, so that the thread reads nothing of the record.
  std::string document = UserActivityDocument(inputs_, activity);
  std::lock_guard lock(mutex_);
  // Threads that have ended are joined at once.
  std::erase_if(activities_, [](const Activity& a) { return a.done->load(); });
  // At the cap the activity is dropped, not queued.
  if (activities_.size() >= kMaxActivitiesUnderWay) {
    if (log_) log_->Error("TrackUserActivity activity:%s dropped, too many still under way", activity.c_str());
    return;
  }
  // The flag is shared, so both the thread and the list entry keep it alive. The thread sets it as
  // its last step, so joining a finished entry returns at once.
  auto done = std::make_shared<std::atomic<bool>>(false);
  // The lambda owns copies of the activity name and the document but still uses this, which the
  // destructor's join keeps valid.
  activities_.push_back(Activity{done, std::jthread([this, done, activity, document = std::move(document)] {
                                   if (!client_.Send(document, kUserActivityPath, "POST") && log_)
                                     log_->Error("TrackUserActivityTreadFunc track activity:%s failed!",
                                                 activity.c_str());
                                   done->store(true);
                                 })});
}

int AddReportFile(Analytics* analytics, const std::string& path) {
  // A null analytics object yields kNoApplication.
  return analytics ? analytics->AddReportFile(path) : kNoApplication;
}

}  // namespace stubframework::core
