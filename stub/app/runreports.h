// What a run copy tells the maker's services: the start and the end of the run, and the error
// report of a failed run with the files that explain it.
//
// Threads: the main thread calls these; an implementation may send from a thread of its own.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace stubframework::core {
class ProductInfo;
}

namespace stubframework::app {

class RunReports {
 public:
  virtual ~RunReports() = default;
  virtual void ReportStart() = 0;
  virtual void ReportEnd() = 0;
  // `files`: the run's log and whatever else explains the failure.
  virtual void SendErrorReport(const std::vector<std::string>& files) = 0;
};

// Reports nothing: the telemetry library is not part of the program yet.
class NoRunReports : public RunReports {
 public:
  void ReportStart() override {}
  void ReportEnd() override {}
  void SendErrorReport(const std::vector<std::string>&) override {}
};

// The reports of a run of `product` (which outlives them).
std::unique_ptr<RunReports> MakeRunReports(core::ProductInfo& product);

}  // namespace stubframework::app
