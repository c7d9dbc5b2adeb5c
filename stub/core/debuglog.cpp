/*
 * Formats and writes the run's log records. Format and FormatV build printf-style text, and
 * RecordPrefix puts the UTC stamp and level name before each message. DebugLog makes its own
 * temporary folder and file at construction. Each write then checks the level, formats the text
 * and appends one whole record under the mutex, flushing at once. Close ends writing, and the
 * destructor also deletes the folder.
 */
#include "stub/core/debuglog.h"

#include <chrono>
#include <vector>

#include "stub/core/folders.h"

namespace stubframework::debug {

std::string_view LevelName(int level) {
  switch (level) {
    case kTrace: return "TRACE";
    case kError: return "ERROR";
    case kWarning: return "WARNING";
    case kDebug: return "DEBUG";
    default: return "";
  }
}

UtcTime NowUtc() {
  using namespace std::chrono;
  // Whole days since the epoch give today's midnight, and the rest is the time of day, split into
  // hours, minutes, seconds and milliseconds; system_clock counts UTC.
  const auto now = system_clock::now();
  const auto today = floor<days>(now);
  const year_month_day date{today};
  const hh_mm_ss time{floor<milliseconds>(now - today)};
  UtcTime t;
  t.year = static_cast<int>(date.year());
  t.month = static_cast<int>(static_cast<unsigned>(date.month()));
  t.day = static_cast<int>(static_cast<unsigned>(date.day()));
  t.hour = static_cast<int>(time.hours().count());
  t.minute = static_cast<int>(time.minutes().count());
  t.second = static_cast<int>(time.seconds().count());
  t.millisecond = static_cast<int>(time.subseconds().count());
  return t;
}

std::string CompactTimestamp(const UtcTime& t) {
  return Format("%4d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour, t.minute, t.second);
}

std::string RecordPrefix(const UtcTime& t, int level) {
  const std::string stamp = Format("%4d%02d%02d %02d:%02d:%02d %3d", t.year, t.month, t.day,
                                   t.hour, t.minute, t.second, t.millisecond);
  return Format("[%s %s] ", stamp.c_str(), std::string(LevelName(level)).c_str());
}

std::string FormatV(const char* format, std::va_list args) {
  // A vsnprintf call uses up its va_list, so the length is measured on a copy and the original is
  // used for writing; a negative result (a format error) or zero gives an empty string.
  std::va_list probe;
  va_copy(probe, args);
  const int needed = std::vsnprintf(nullptr, 0, format, probe);
  va_end(probe);
  if (needed <= 0) return {};
  // One more byte for the terminating null that vsnprintf writes.
  std::vector<char> buffer(static_cast<std::size_t>(needed) + 1);
  std::vsnprintf(buffer.data(), buffer.size(), format, args);
  return std::string(buffer.data(), static_cast<std::size_t>(needed));
}

std::string Format(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::string text = FormatV(format, args);
  va_end(args);
  return text;
}

DebugLog::DebugLog(Clock clock) : clock_(std::move(clock)) {
  folder_ = utils::CreateFreshTempFolder();
  // Without a folder, open_ stays false and path_ empty, so every write returns at once.
  if (folder_.empty()) return;
  path_ = folder_ + Format("installer_log_%s.txt", CompactTimestamp(clock_()).c_str());
  // "e": the programs the stub starts do not inherit the log's descriptor.
  stream_.reset(std::fopen(path_.c_str(), "a+e"));
  // When the file cannot be opened the path is cleared, but the folder stays and the destructor
  // still deletes it.
  if (stream_) open_ = true;
  else path_.clear();
}

DebugLog::~DebugLog() {
  Close();
  if (!folder_.empty()) utils::DeleteFolderTree(folder_);
}

void DebugLog::WriteText(int level, std::string_view message) {
  // kThreshold is kDebug, the highest level, so all four levels pass. The unlocked open_ test only
  // saves work; stream_ is checked again under the lock because Close may have run in between.
  if (!open_ || level > kThreshold) return;
  // The stamp is taken under the lock, so that the lines of the file are in time order, and the
  // record goes out in one write: lines of different threads never mix.
  const std::lock_guard lock(mutex_);
  if (!stream_) return;
  std::string record = RecordPrefix(clock_(), level);
  record.append(message);
  record += '\n';
  std::fwrite(record.data(), 1, record.size(), stream_.get());
  std::fflush(stream_.get());
}

void DebugLog::WriteV(int level, const char* format, std::va_list args) {
  if (!open_ || level > kThreshold) return;
  WriteText(level, FormatV(format, args));
}

void DebugLog::Write(int level, const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  WriteV(level, format, args);
  va_end(args);
}

void DebugLog::Debug(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  WriteV(kDebug, format, args);
  va_end(args);
}

void DebugLog::Error(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  WriteV(kError, format, args);
  va_end(args);
}

void DebugLog::Trace(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  WriteV(kTrace, format, args);
  va_end(args);
}

void DebugLog::Close() {
  const std::lock_guard lock(mutex_);
  open_ = false;
  stream_.reset();
}

}  // namespace stubframework::debug
