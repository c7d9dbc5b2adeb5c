// The transfer library's only link to the log.
#pragma once

#include <string>

#include "stub/downloader/object.h"

namespace downloader {

class ILogger : public IObject {
 public:
  // `tag` names the step ("HttpTask::Start"); the rest is printf-style.
  [[gnu::format(printf, 3, 4)]] virtual void Log(const char* tag, const char* format, ...) = 0;

 protected:
  ~ILogger() = default;
};

}  // namespace downloader

namespace stubframework::debug {

// Where the download logger writes: a log that records a line at its TRACE level.
class TraceLog {
 public:
  virtual void Trace(const std::string& line) = 0;

 protected:
  ~TraceLog() = default;
};

// Writes "tag> message" lines to a trace log; with none attached it discards everything.
class DownloadLogger : public downloader::ILogger {
 public:
  static constexpr std::size_t kMaxMessage = 1023;

  explicit DownloadLogger(TraceLog* log) : log_(log) {}
  [[gnu::format(printf, 3, 4)]] void Log(const char* tag, const char* format, ...) override;

  // A new logger with count 1, or null.
  static downloader::ILogger* Create(TraceLog* log);

 protected:
  ~DownloadLogger() = default;

 private:
  TraceLog* log_;
};

}  // namespace stubframework::debug
