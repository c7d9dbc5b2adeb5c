// What the first byte of a resource tells about it: its size, whether the server answers byte
// ranges, and what identifies its version.
#pragma once

#include <cstdint>
#include <string>

#include "stub/downloader/logger.h"
#include "stub/downloader/task.h"

namespace downloader::tools {

struct ProbeAnswer {
  ProbeAnswer() = default;
  explicit ProbeAnswer(HResult failure) : result(failure) {}

  HResult result = kSOk;      // of the request; kSOk once a header has come (the rest is not read)
  std::int32_t status = -1;  // -1 when no header came
  std::int64_t total = -1;   // the resource's size; -1 when the answer does not tell it
  bool ranges = false;       // the range was answered with a usable Content-Range
  std::string validator;     // see ResumeValidator; empty when there is none
};

// Asks for the first byte and reads the header only. Ctrl-C cancels the wait.
ProbeAnswer ProbeSize(const std::string& url, ILogger* logger);

}  // namespace downloader::tools
