// The run's log: one file per run in a fresh temporary folder of its own, one record per line,
// "[" timestamp " " level "] " message.
//
// Threads: the jobs, their progress reporters and the transfer threads all write to the one log
// of the run. Every write and Close may be called from any thread at any time; each record goes
// into the file whole, on lines of its own (one, unless the message holds line breaks), in the
// order the writes took the log's lock. Construction and destruction belong to the owner (the
// main thread), after every other writer has ended.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace stubframework::debug {

enum LogLevel : int { kTrace = 1, kError = 2, kWarning = 3, kDebug = 4 };

// "TRACE", "ERROR", "WARNING", "DEBUG"; "" for any other level.
std::string_view LevelName(int level);

struct UtcTime {
  int year = 1970;
  int month = 1;
  int day = 1;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

UtcTime NowUtc();

// "20180605165813": the stamp in the names of log files.
std::string CompactTimestamp(const UtcTime& t);
// "[20180605 16:58:13  42 DEBUG] ": what precedes every record's message.
std::string RecordPrefix(const UtcTime& t, int level);

// printf-style formatting into a string.
std::string FormatV(const char* format, std::va_list args);
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

class DebugLog {
 public:
  // Called from every writing thread, under the log's lock.
  using Clock = std::function<UtcTime()>;

  // Makes the log's folder and opens the file. Without a folder there is no log and every
  // write does nothing.
  explicit DebugLog(Clock clock = NowUtc);
  ~DebugLog();  // closes the file and deletes the log's folder with its content
  DebugLog(const DebugLog&) = delete;
  DebugLog& operator=(const DebugLog&) = delete;

  static constexpr int kThreshold = kDebug;

  void Write(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
  void WriteV(int level, const char* format, std::va_list args);
  // The message as it stands, never used as a format (for text from outside).
  void WriteText(int level, std::string_view message);

  void Debug(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Error(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void Trace(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // Ends writing, so that the file can be collected while the run goes on. It waits for a
  // record that is being written; every write that returned before is in the file, and later
  // writes are dropped.
  void Close();

  // Fixed at construction; any thread may read them.
  const std::string& path() const { return path_; }      // "" when there is no log
  const std::string& folder() const { return folder_; }  // with a trailing separator

 private:
  struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
  };

  const Clock clock_;
  std::string folder_;
  std::string path_;
  // Lets writes to a closed log skip the formatting; the stream itself is checked under mutex_.
  std::atomic<bool> open_{false};
  std::mutex mutex_;                               // guards stream_ and the file's content
  std::unique_ptr<std::FILE, FileCloser> stream_;  // guarded by mutex_
};

}  // namespace stubframework::debug
