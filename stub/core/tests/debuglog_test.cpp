#include "stub/core/debuglog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "sandbox.h"
#include "zipwriter.h"

namespace stubframework::debug {
namespace {

namespace fs = std::filesystem;

constexpr UtcTime kJune5th{2018, 6, 5, 16, 58, 13, 42};

struct PrefixCase {
  UtcTime time;
  int level;
  const char* expected;
};

TEST(DebugLogFormat, RecordPrefix) {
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
    EXPECT_EQ(fs::path(log.path()).filename(), "installer_log_20180605165813.txt");
    EXPECT_EQ(fs::path(folder).parent_path().parent_path(), fs::path(sandbox_.path("tmp")));

    log.Debug("EMGetTempPath %s", "C:\\T\\");
    log.Error("code %d", -5);
    log.WriteText(kDebug, "100% %s verbatim");
    EXPECT_EQ(stubtest::ReadFile(log.path()),
              "[20180605 16:58:13  42 DEBUG] EMGetTempPath C:\\T\\\n"
              "[20180605 16:58:13  42 ERROR] code -5\n"
              "[20180605 16:58:13  42 DEBUG] 100% %s verbatim\n");

    log.Close();
    log.Trace("after close");
    EXPECT_EQ(stubtest::ReadFile(log.path()).find("after close"), std::string::npos);
  }
  EXPECT_FALSE(fs::exists(folder));
}

TEST_F(DebugLogFile, WithoutAFolderEveryWriteDoesNothing) {
  setenv("TMPDIR", sandbox_.path("missing/tmp").c_str(), 1);
  DebugLog log(fixedClock_);
  EXPECT_TRUE(log.path().empty());
  log.Debug("nothing %s", "here");
  log.Close();
}

}  // namespace
}  // namespace stubframework::debug
