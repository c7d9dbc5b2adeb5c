#include "tracefile.h"

#include <chrono>
#include <ctime>

namespace downloader::tools {

std::unique_ptr<TraceFile> TraceFile::Open(const std::string& path) {
  std::FILE* file = std::fopen(path.c_str(), "a");
  if (!file) return nullptr;
  return std::unique_ptr<TraceFile>(new TraceFile(file));
}

TraceFile::~TraceFile() { std::fclose(file_); }

void TraceFile::Trace(const std::string& line) {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  const auto millis = duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000;
  std::lock_guard lock(mutex_);  // also guards gmtime's shared result
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", std::gmtime(&seconds));
  std::fprintf(file_, "[%s.%03d TRACE] %s\n", stamp, static_cast<int>(millis), line.c_str());
  std::fflush(file_);
}

}  // namespace downloader::tools
