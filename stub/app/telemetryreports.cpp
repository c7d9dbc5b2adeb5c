#include "stub/app/telemetryreports.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "stub/core/debuglog.h"
#include "stub/core/productinfo.h"
#include "stub/telemetry/analytics.h"
#include "stub/telemetry/machineidentity.h"
#include "stub/telemetry/reportqueue.h"

namespace stubframework::app {
namespace {

// How long the end report waits for the reports before it. Longer means that one of them waits
// for a service that does not answer; its request went out long before, so the end report goes
// out beside it instead of adding that wait to the end of the run.
constexpr std::chrono::milliseconds kEndReportPatience{20};

class TelemetryReports : public RunReports {
 public:
  TelemetryReports(core::ProductInfo& product, debug::DebugLog& log, core::TelemetrySettings settings)
      : product_(product), log_(log), settings_(std::move(settings)), files_(activityInputs_, settings_, &log) {}

  // What is under way or queued still goes out, each within the telemetry time-out.
  ~TelemetryReports() override {
    queue_.reset();
    if (endReport_.joinable()) endReport_.join();
  }

  void ReportStart() override {
    // The run's token is made here, before any report is queued, so that every report of the
    // run carries the same one.
    if (product_.requestToken().empty()) product_.SetRequestToken(utils::NewRequestToken());
    queue_->Post([this, inputs = TelemetryInputsOf(product_)]() mutable {
      FillIdentity(inputs);
      core::Analytics(inputs, settings_, &log_).Report(false);
    });
  }

  void ReportEnd() override {
    core::TelemetryInputs inputs = TelemetryInputsOf(product_);
    // A failed run's end report goes out with its error report, once the log is closed.
    if (inputs.status == core::kStatusErrorOccurred) {
      endOfFailedRun_ = std::move(inputs);
      return;
    }
    SendEndReport(std::move(inputs));
  }

  void SendErrorReport(const std::vector<std::string>& files) override {
    for (const std::string& file : files) files_.AddReportFile(file);
    if (endOfFailedRun_) {
      SendEndReport(std::move(*endOfFailedRun_));
      endOfFailedRun_.reset();
    }
  }

  void TrackUserActivity(const std::string& activity) override {
    queue_->Post([this, activity, inputs = TelemetryInputsOf(product_)]() mutable {
      FillIdentity(inputs);
      activityInputs_ = std::move(inputs);
      files_.TrackUserActivity(activity);  // reads the inputs here, sends from its own thread
    });
  }

  int AddReportFile(const std::string& path) override { return files_.AddReportFile(path); }

 private:
  // The end report, and for a failed run the error report after it (unless the service left
  // the end report unanswered, see Analytics::Report).
  void SendEndReport(core::TelemetryInputs inputs) {
    auto report = [this, inputs = std::move(inputs)]() mutable {
      FillIdentity(inputs);
      core::Analytics end(inputs, settings_, &log_);
      for (const std::string& file : files_.ReportFiles()) end.AddReportFile(file);
      end.Report(true);
    };
    if (queue_->DrainFor(kEndReportPatience)) {
      queue_->Post(std::move(report));
    } else {
      endReport_ = std::thread(std::move(report));
    }
  }

  // The first report works the machine's id out; the later ones find it in the product record.
  // The lock keeps an end report that goes out beside a queued one from working it out twice.
  void FillIdentity(core::TelemetryInputs& inputs) {
    std::lock_guard lock(identityMutex_);
    if (inputs.requestToken.empty()) inputs.requestToken = product_.requestToken();
    if (inputs.machineId.empty()) inputs.machineId = product_.machineId();
    if (inputs.machineId.empty()) {
      std::string id;
      if (utils::GetMachineId(id, settings_.entropyWord)) product_.SetMachineId(id);
      inputs.machineId = product_.machineId();
    }
  }

  core::ProductInfo& product_;
  debug::DebugLog& log_;
  const core::TelemetrySettings settings_;
  core::TelemetryInputs activityInputs_;  // the queue's worker only
  // Keeps the error report's files (any thread) and sends the activities (from the worker).
  core::Analytics files_;
  std::mutex identityMutex_;
  std::optional<core::TelemetryInputs> endOfFailedRun_;  // main thread only
  std::thread endReport_;                                // main thread only
  std::unique_ptr<core::ReportQueue> queue_ = std::make_unique<core::ReportQueue>();
};

}  // namespace

core::TelemetryInputs TelemetryInputsOf(core::ProductInfo& product) {
  core::TelemetryInputs inputs;
  inputs.requestToken = product.requestToken();
  inputs.country = product.country();
  inputs.productId = product.productId();
  inputs.productVersion = product.productVersion();
  inputs.channel = product.channel();
  inputs.installLanguage = product.installLanguage();
  inputs.status = product.status();
  for (const auto& [name, value] : product.externalProperties()) inputs.externalProperties.emplace_back(name, value);
  inputs.osName = product.osName();
  inputs.uiLanguageRow = product.uiLanguageRow();
  inputs.architecture = product.architecture();
  inputs.defaultBrowser = product.defaultBrowser();
  inputs.clientVersion = product.clientVersion();
  inputs.machineId = product.machineId();
  return inputs;
}

std::unique_ptr<RunReports> MakeTelemetryReports(core::ProductInfo& product, debug::DebugLog& log,
                                                 core::TelemetrySettings settings) {
  return std::make_unique<TelemetryReports>(product, log, std::move(settings));
}

std::unique_ptr<RunReports> MakeRunReports(core::ProductInfo& product, debug::DebugLog& log) {
  core::TelemetrySettings settings = core::LoadTelemetrySettings(product.baseKey());
  if (!settings.enabled) return std::make_unique<NoRunReports>();
  return MakeTelemetryReports(product, log, std::move(settings));
}

}  // namespace stubframework::app
