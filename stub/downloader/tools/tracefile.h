// A trace log that appends time-stamped lines to a file.
#pragma once

#include <cstdio>
#include <memory>
#include <mutex>
#include <string>

#include "stub/downloader/logger.h"

namespace downloader::tools {

class TraceFile final : public stubframework::debug::TraceLog {
 public:
  // Null when the file cannot be opened for appending.
  static std::unique_ptr<TraceFile> Open(const std::string& path);
  ~TraceFile();
  void Trace(const std::string& line) override;

 private:
  explicit TraceFile(std::FILE* file) : file_(file) {}
  std::mutex mutex_;
  std::FILE* file_;
};

}  // namespace downloader::tools
