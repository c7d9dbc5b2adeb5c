// The transfer library's logger writing into the run's log: "tag> message" at TRACE.
#pragma once

#include <string>

#include "stub/core/debuglog.h"
#include "stub/downloader/logger.h"

namespace stubframework::debug {

// The trace sink that `DownloadLogger` writes to, over a `DebugLog`. The line arrives already
// formatted and goes into the log as it stands. Called from the transfer threads; the log
// keeps each line whole (see debuglog.h). The log must outlive the sink.
class DebugTraceLog final : public TraceLog {
 public:
  explicit DebugTraceLog(DebugLog& log) : log_(log) {}
  virtual ~DebugTraceLog() = default;
  void Trace(const std::string& line) override { log_.WriteText(kTrace, line); }

 private:
  DebugLog& log_;
};

}  // namespace stubframework::debug
