// What a run copy tells the maker's services: the start and the end of the run, the error
// report of a failed run with the files that explain it, and (for the pages and the jobs) user
// activities and the files of the error report.
//
// Threads: the main thread calls ReportStart, ReportEnd and SendErrorReport; the
// htmlui::RunTelemetry operations may come from any thread. An implementation may send from a
// thread of its own; its destructor waits for what it has under way.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "stub/htmlui/externalmethods.h"

namespace stubframework::debug {
class DebugLog;
}
namespace stubframework::core {
class ProductInfo;
}

namespace stubframework::app {

class RunReports : public htmlui::RunTelemetry {
 public:
  virtual void ReportStart() = 0;
  // The report of the run's final status.
  virtual void ReportEnd() = 0;
  // The error report of a failed run; `files`: the run's closed log and whatever else explains
  // the failure, on top of the files listed so far.
  virtual void SendErrorReport(const std::vector<std::string>& files) = 0;
};

// Reports nothing.
class NoRunReports : public RunReports {
 public:
  void ReportStart() override {}
  void ReportEnd() override {}
  void SendErrorReport(const std::vector<std::string>&) override {}
  void TrackUserActivity(const std::string&) override {}
  int AddReportFile(const std::string&) override { return 0; }
};

// The telemetry of a run of `product`, or nothing when the settings under its base key switch
// telemetry off. `product` and `log` outlive the reports.
std::unique_ptr<RunReports> MakeRunReports(core::ProductInfo& product, debug::DebugLog& log);

}  // namespace stubframework::app
