/*
 * Tests DebugLog's record format, its file and folder lifetime, and its behaviour under concurrent
 * writers. A fixed clock makes every timestamp kJune5th, so file names and prefixes can be
 * compared exactly, and the Sandbox supplies the temporary folder. The thread tests read the file
 * back through RecordsOf, which checks that each line is one whole record and collects each
 * writer's sequence numbers, so lost, torn or reordered records show up.
 */
#include "stub/core/debuglog.h"

#include <gtest/gtest.h>

#include <fcntl.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include "sandbox.h"
#include "zipwriter.h"

namespace stubframework::debug {
namespace {

namespace fs = std::filesystem;

// The last field, 42, is the millisecond, printed right-aligned in three columns as " 42".
constexpr UtcTime kJune5th{2018, 6, 5, 16, 58, 13, 42};

struct PrefixCase {
  UtcTime time;
  int level;
  const char* expected;
};

TEST(DebugLogFormat, RecordPrefix) {
  // Milliseconds are padded with spaces to width 3 (0 gives "  0", 999 gives "999"); level 0,
  // which has no name, leaves an empty name before the bracket.
  const PrefixCase cases[] = {
      {kJune5th, kDebug, "[20180605 16:58:13  42 DEBUG] "},
      {kJune5th, kTrace, "[20180605 16:58:13  42 TRACE] "},
      {kJune5th, kError, "[20180605 16:58:13  42 ERROR] "},
      {kJune5th, kWarning, "[20180605 16:58:13  42 WARNING] "},
      {{2024, 12, 31, 0, 0, 0, 0}, kDebug, "[20241231 00:00:00   0 DEBUG] "},
      {{2024, 1, 2, 3, 4, 5, 999}, kDebug, "[20240102 03:04:05 999 DEBUG] "},
      {kJune5th, 0, "[20180605 16:58:13  42 ] "},
  };
  for (const auto& c : cases) EXPECT_EQ(RecordPrefix(c.time, c.level), c.expected);
}

TEST(DebugLogFormat, CompactTimestamp) {
  EXPECT_EQ(CompactTimestamp(kJune5th), "20180605165813");
}

class DebugLogFile : public ::testing::Test {
 protected:
  plat::testing::Sandbox sandbox_;
  DebugLog::Clock fixedClock_ = [] { return kJune5th; };
};

TEST_F(DebugLogFile, WritesRecordsIntoItsOwnTemporaryFolder) {
  std::string folder;
  {
    DebugLog log(fixedClock_);
    folder = log.folder();
    ASSERT_FALSE(log.path().empty());
    // The file name is CompactTimestamp of the clock's time at construction.
    EXPECT_EQ(fs::path(log.path()).filename(), "installer_log_20180605165813.txt");
    EXPECT_EQ(fs::path(folder).parent_path().parent_path(), fs::path(sandbox_.path("tmp")));

    log.Debug("EMGetTempPath %s", "C:\\T\\");
    log.Error("code %d", -5);
    // WriteText writes its text as it is: "%" and "%s" are not expanded.
    log.WriteText(kDebug, "100% %s verbatim");
    EXPECT_EQ(stubtest::ReadFile(log.path()),
              "[20180605 16:58:13  42 DEBUG] EMGetTempPath C:\\T\\\n"
              "[20180605 16:58:13  42 ERROR] code -5\n"
              "[20180605 16:58:13  42 DEBUG] 100% %s verbatim\n");

    log.Close();
    // Once closed, writes are dropped, but the file stays readable.
    log.Trace("after close");
    EXPECT_EQ(stubtest::ReadFile(log.path()).find("after close"), std::string::npos);
  }
  // Destroying the log removes its folder together with the file.
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(DebugLogFile, WithoutAFolderEveryWriteDoesNothing) {
  // Pointing TMPDIR at a missing folder makes folder creation fail; the path is then empty, and
  // every call, Close included, must do nothing.
  setenv("TMPDIR", sandbox_.path("missing/tmp").c_str(), 1);
  DebugLog log(fixedClock_);
  EXPECT_TRUE(log.path().empty());
  log.Debug("nothing %s", "here");
  log.Close();
}

TEST_F(DebugLogFile, ProgramsStartedLaterDoNotInheritTheLogFile) {
  DebugLog log(fixedClock_);
  ASSERT_FALSE(log.path().empty());
  int found = 0;
  // Walks the process's open descriptors: exactly one must refer to the log file, and it must
  // carry FD_CLOEXEC.
  for (const auto& entry : fs::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (fs::read_symlink(entry.path(), ec) != fs::path(log.path())) continue;
    const int fd = std::stoi(entry.path().filename().string());
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    ++found;
  }
  EXPECT_EQ(found, 1);
}

// Several writers at once: the jobs, their reporters and the transfer threads share one log.
class DebugLogThreads : public DebugLogFile {
 protected:
  static constexpr int kWriters = 8;
  // The prefix the fixed clock gives every Debug record.
  static constexpr std::string_view kPrefix = "[20180605 16:58:13  42 DEBUG] ";
  // Long enough that a record spans the stream's buffer boundaries now and then.
  const std::string padding_ = std::string(300, 'x');

  void WriteRecord(DebugLog& log, int writer, int n) {
    log.Debug("writer %d record %d %s", writer, n, padding_.c_str());
  }

  // Checks that every line is one whole record and returns, per writer, the record numbers in
  // the order of the file.
  std::map<int, std::vector<int>> RecordsOf(const std::string& text) {
    std::map<int, std::vector<int>> records;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      int writer = -1, n = -1;
      char tail[400] = {};
      // A line shorter than the prefix gives an empty body instead of an out-of-range substr.
      const std::string body = line.substr(std::min(line.size(), kPrefix.size()));
      // %399s fits the 400-byte tail buffer; reformatting and comparing the body also catches
      // extra text after the padding, which sscanf would ignore.
      const bool whole = line.rfind(kPrefix, 0) == 0 &&
                         std::sscanf(body.c_str(), "writer %d record %d %399s", &writer, &n, tail) == 3 &&
                         tail == padding_ && body == Format("writer %d record %d %s", writer, n, tail);
      EXPECT_TRUE(whole) << "not a whole record: " << line.substr(0, 80);
      if (whole) records[writer].push_back(n);
    }
    // The file must end with a newline, so no partial record trails it.
    EXPECT_TRUE(text.empty() || text.back() == '\n');
    return records;
  }
};

TEST_F(DebugLogThreads, EveryRecordOfSeveralWritersIsWholeOnALineOfItsOwn) {
  constexpr int kRecords = 4000;
  DebugLog log(fixedClock_);
  ASSERT_FALSE(log.path().empty());
  {
    // The jthreads join when the block ends, so the file is read only after every writer has
    // finished.
    std::vector<std::jthread> writers;
    for (int w = 0; w < kWriters; ++w)
      writers.emplace_back([&, w] {
        for (int n = 0; n < kRecords; ++n) WriteRecord(log, w, n);
      });
  }
  const auto records = RecordsOf(stubtest::ReadFile(log.path()));
  ASSERT_EQ(records.size(), std::size_t{kWriters});
  for (const auto& [writer, numbers] : records) {
    ASSERT_EQ(numbers.size(), std::size_t{kRecords}) << "writer " << writer;
    // Each writer's records must appear as 0..3999 in order: none lost, duplicated or reordered.
    for (int n = 0; n < kRecords; ++n) EXPECT_EQ(numbers[n], n) << "writer " << writer;
  }
}

TEST_F(DebugLogThreads, CloseWaitsForWritersAndKeepsEveryRecordWrittenBeforeIt) {
  DebugLog log(fixedClock_);
  ASSERT_FALSE(log.path().empty());
  // written[w] counts the writes of writer w that have returned.
  std::array<std::atomic<int>, kWriters> written{};  // records whose write has returned
  std::atomic<bool> stop = false;
  std::vector<std::jthread> writers;
  for (int w = 0; w < kWriters; ++w)
    writers.emplace_back([&, w] {
      // Bounded, so that a log that never closes cannot hold the test.
      for (int n = 0; n < 200000 && !stop; ++n) {
        WriteRecord(log, w, n);
        written[w] = n + 1;
      }
    });
  // Close once every writer is under way.
  for (int w = 0; w < kWriters; ++w)
    while (written[w] < 50 && !stop) std::this_thread::yield();
  // Every write counted here returned before Close, so each must be in the file.
  std::array<int, kWriters> beforeClose{};
  for (int w = 0; w < kWriters; ++w) beforeClose[w] = written[w];
  log.Close();
  // The file's content right after Close returned.
  const std::string atClose = stubtest::ReadFile(log.path());
  // The writers go on against the closed log for a while.
  std::array<int, kWriters> afterClose{};
  for (int w = 0; w < kWriters; ++w) afterClose[w] = written[w];
  for (int w = 0; w < kWriters; ++w)
    while (written[w] < afterClose[w] + 50 && written[w] < 200000) std::this_thread::yield();
  stop = true;
  // Clearing the vector joins the writers.
  writers.clear();

  // The file is unchanged, so no write after Close reached it.
  EXPECT_EQ(stubtest::ReadFile(log.path()), atClose) << "written after Close";
  const auto records = RecordsOf(atClose);
  for (int w = 0; w < kWriters; ++w) {
    const auto it = records.find(w);
    ASSERT_NE(it, records.end()) << "writer " << w;
    const auto& numbers = it->second;
    // At least, because writes still under way during Close may also have landed.
    EXPECT_GE(numbers.size(), std::size_t(beforeClose[w])) << "writer " << w;
    // No gaps: each writer's records in the file are exactly 0..k-1.
    for (std::size_t n = 0; n < numbers.size(); ++n)
      ASSERT_EQ(numbers[n], int(n)) << "writer " << w;
  }
}

}  // namespace
}  // namespace stubframework::debug
