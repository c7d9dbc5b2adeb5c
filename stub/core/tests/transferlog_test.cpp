/*
 * Tests the download logger adapter: each message reaches the debug log as a TRACE record tagged
 * with the caller's name.
 */
#include "stub/core/transferlog.h"

#include <gtest/gtest.h>

#include "sandbox.h"
#include "zipwriter.h"

namespace stubframework::debug {
namespace {

TEST(TransferLog, WritesTaggedTraceRecords) {
  plat::testing::Sandbox sandbox;
  // A fixed clock makes the timestamp predictable, and the last time field prints after the
  // seconds.
  DebugLog log([] { return UtcTime{2018, 6, 5, 16, 58, 13, 42}; });
  DebugTraceLog trace(log);
  downloader::ILogger* logger = DownloadLogger::Create(&trace);
  ASSERT_NE(logger, nullptr);
  logger->Log("HttpTask::Start", "range %d-%d", 0, 99);
  // The %s inside the argument passes through as text and is not used as a format.
  logger->Log("HttpTask::OnData", "%s", "100%s done");
  // The logger is made by Create and freed with Release, not delete.
  logger->Release();

  EXPECT_EQ(stubtest::ReadFile(log.path()),
            "[20180605 16:58:13  42 TRACE] HttpTask::Start> range 0-99\n"
            "[20180605 16:58:13  42 TRACE] HttpTask::OnData> 100%s done\n");
}

}  // namespace
}  // namespace stubframework::debug
