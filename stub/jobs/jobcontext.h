// What a job reaches of the running application: the run's log, the product record with the
// property store, and the script bridge with the download's stop and size-probe flags and the
// unpack progress sink.
//
// Threads: the parts are owned by the application, which outlives every job (the job runner
// joins them before the parts go). The log, the property store, the flags and the unpack sink
// may be used from any thread; nothing else of the bridge may be used by a job. addReportFile
// is called on the job's thread; what it calls guards itself.
#pragma once

#include <atomic>
#include <functional>
#include <string>

namespace stubframework::debug {
class DebugLog;
}
namespace stubframework::core {
class ProductInfo;
}
namespace stubframework::htmlui {
class HtmlExternal;
}

namespace stubframework::jobs {

struct JobContext {
  debug::DebugLog& log;
  core::ProductInfo& product;
  htmlui::HtmlExternal& bridge;
  // Set when the program ends and waits for its jobs (JobRunner); a transfer stops on it as on
  // the page's stop request, which a starting download clears. Null: never.
  const std::atomic<bool>* shutdown = nullptr;

  // Adds a file to the run's error report (the installers' logs); empty: not collected.
  std::function<void(const std::string& path)> addReportFile = {};

  // Whether the running transfer is to stop.
  bool StopRequested() const;
  // Whether the program ends (only this stops the wait for an installer: a page's stop is
  // meant for downloads).
  bool ShuttingDown() const;
};

}  // namespace stubframework::jobs
