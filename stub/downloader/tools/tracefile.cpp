/*
 * Appends trace lines, each led by the stub log's record prefix, to a file opened in append mode;
 * one mutex serializes the writes and each line is flushed at once.
 */
#include "tracefile.h"

#include <cerrno>

#include "plat/diskfile.h"
#include "stub/core/debuglog.h"

namespace downloader::tools {

std::unique_ptr<TraceFile> TraceFile::Open(const std::string& path, std::string& why) {
  // Cleared so that a failure which sets no errno gets the generic text rather than a stale code.
  errno = 0;
  std::FILE* file = std::fopen(path.c_str(), "a");
  if (!file) {
    why = errno != 0 ? plat::DiskErrorText(errno) : "cannot be opened";
    return nullptr;
  }
  return std::unique_ptr<TraceFile>(new TraceFile(file));
}

TraceFile::~TraceFile() { std::fclose(file_); }

void TraceFile::Trace(const std::string& line) {
  namespace debug = stubframework::debug;
  const std::string prefix = debug::RecordPrefix(debug::NowUtc(), debug::kTrace);
  std::lock_guard lock(mutex_);
  std::fprintf(file_, "%s%s\n", prefix.c_str(), line.c_str());
  std::fflush(file_);
}

}  // namespace downloader::tools
