// A trace log that appends the stub log's records ("[20180605 16:58:13  42 TRACE] message") to a
// file of the user's choice. Trace may be called from any thread; one lock keeps lines whole.
#pragma once

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "stub/downloader/logger.h"

namespace downloader::tools {

class TraceFile final : public stubframework::debug::TraceLog {
 public:
  // Null when the file cannot be opened for appending; `why` then has the system's words.
  static std::unique_ptr<TraceFile> Open(const std::string& path, std::string& why);
  ~TraceFile();
  void Trace(const std::string& line) override;

 private:
  explicit TraceFile(std::FILE* file) : file_(file) {}
  std::mutex mutex_;
  std::FILE* file_;
};

}  // namespace downloader::tools
