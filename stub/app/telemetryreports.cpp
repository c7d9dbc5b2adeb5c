#include "stub/app/telemetryreports.h"

#include <utility>

#include "stub/core/debuglog.h"
#include "stub/core/productinfo.h"
#include "stub/telemetry/analytics.h"
#include "stub/telemetry/machineidentity.h"
#include "stub/telemetry/reportqueue.h"

namespace stubframework::app {
namespace {

class TelemetryReports : public RunReports {
 public:
  TelemetryReports(core::ProductInfo& product, debug::DebugLog& log, core::TelemetrySettings settings)
      : product_(product), entropyWord_(settings.entropyWord), analytics_(inputs_, std::move(settings), &log) {}

  // The queue goes first: what is still queued runs while the rest is there.
  ~TelemetryReports() override { queue_.reset(); }

  void ReportStart() override {
    // The run's token is made here, before any report is queued, so that every report of the
    // run carries the same one.
    if (product_.requestToken().empty()) product_.SetRequestToken(utils::NewRequestToken());
    queue_->Post([this, inputs = TelemetryInputsOf(product_)]() mutable {
      // The machine's id can take a moment (the adapters, the id file): it is worked out here,
      // off the window's way, and kept in the product record for the reports after this one.
      FillIdentity(inputs);
      inputs_ = std::move(inputs);
      analytics_.Report(false);
    });
  }

  void ReportEnd() override {
    core::TelemetryInputs inputs = TelemetryInputsOf(product_);
    // A failed run's end report goes out with its error report, once the log is closed.
    if (inputs.status == core::kStatusErrorOccurred) {
      endOfFailedRun_ = std::move(inputs);
      return;
    }
    PostEndReport(std::move(inputs));
  }

  void SendErrorReport(const std::vector<std::string>& files) override {
    for (const std::string& file : files) analytics_.AddReportFile(file);
    if (endOfFailedRun_) {
      PostEndReport(std::move(*endOfFailedRun_));
      endOfFailedRun_.reset();
    }
  }

  void TrackUserActivity(const std::string& activity) override {
    queue_->Post([this, activity, inputs = TelemetryInputsOf(product_)]() mutable {
      FillIdentity(inputs);
      inputs_ = std::move(inputs);
      analytics_.TrackUserActivity(activity);
    });
  }

  int AddReportFile(const std::string& path) override { return analytics_.AddReportFile(path); }

 private:
  // The end report, and for a failed run the error report after it (unless the service left
  // the end report unanswered, see Analytics::Report).
  void PostEndReport(core::TelemetryInputs inputs) {
    queue_->Post([this, inputs = std::move(inputs)]() mutable {
      FillIdentity(inputs);
      inputs_ = std::move(inputs);
      analytics_.Report(true);
    });
  }

  // Worker thread: the first report works the machine's id out, the later ones find it in the
  // product record (the reports run one after the other).
  void FillIdentity(core::TelemetryInputs& inputs) {
    if (inputs.requestToken.empty()) inputs.requestToken = product_.requestToken();
    if (inputs.machineId.empty()) inputs.machineId = product_.machineId();
    if (inputs.machineId.empty()) {
      std::string id;
      if (utils::GetMachineId(id, entropyWord_)) product_.SetMachineId(id);
      inputs.machineId = product_.machineId();
    }
  }

  core::ProductInfo& product_;
  const std::string entropyWord_;
  core::TelemetryInputs inputs_;  // worker thread only (Analytics reads it there)
  core::Analytics analytics_;
  std::optional<core::TelemetryInputs> endOfFailedRun_;  // main thread only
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
