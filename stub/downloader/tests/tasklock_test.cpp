/*
 * Tests TaskLock through LockedTask, which exposes its protected steps and records its two hooks:
 * CloseActive counts into closes, and ResultField points at result. The expectations trace the
 * pending word: all ones before start, then 1 after BeginStart for Start's own operation, one more
 * per TryEnter, and 0x80000000 once a Finish has run and every operation has left. Finish keeps
 * only the first result and calls CloseActive once no operation is inside.
 */
#include <gtest/gtest.h>

#include "stub/downloader/tasklock.h"

namespace downloader {
namespace {

// A task reduced to its lock: counts the aborts and keeps the result.
class LockedTask final : public TaskLock<LockedTask> {
 public:
  using TaskLock::BeginStart;
  using TaskLock::Finish;
  using TaskLock::Leave;
  using TaskLock::PendingWord;
  using TaskLock::TryEnter;

  HResult result = 0;
  int closes = 0;

 private:
  HResult& ResultField() override { return result; }
  void CloseActive() override { ++closes; }
};

// BeginStart succeeds once. Its operation counts as pending, which is why it takes two Leaves to
// reach 0.
TEST(TaskLockTest, StartsOnceAndCountsOperations) {
  LockedTask task;
  EXPECT_EQ(task.PendingWord(), 0xFFFFFFFFu);
  EXPECT_FALSE(task.TryEnter());  // not started
  EXPECT_TRUE(task.BeginStart());
  EXPECT_FALSE(task.BeginStart());
  EXPECT_EQ(task.PendingWord(), 1u);
  EXPECT_TRUE(task.TryEnter());
  EXPECT_EQ(task.PendingWord(), 2u);
  task.Leave();
  task.Leave();
  EXPECT_EQ(task.PendingWord(), 0u);
  EXPECT_EQ(task.closes, 0);
}

TEST(TaskLockTest, FinishWhileIdleAbortsAtOnce) {
  LockedTask task;
  task.BeginStart();
  task.Leave();
  // With no operation pending, Finish calls CloseActive at once, and TryEnter fails from then on.
  task.Finish(kOperationCancelled);
  EXPECT_EQ(task.closes, 1);
  EXPECT_EQ(task.result, kOperationCancelled);
  EXPECT_FALSE(task.TryEnter());
}

TEST(TaskLockTest, FinishDuringAStepAbortsAfterTheLastLeave) {
  LockedTask task;
  task.BeginStart();
  ASSERT_TRUE(task.TryEnter());  // a step of the transfer runs
  // Finish while two operations are inside only records the result. CloseActive runs at the Leave
  // that empties the count.
  task.Finish(kOperationCancelled);
  EXPECT_EQ(task.closes, 0);
  task.Leave();
  EXPECT_EQ(task.closes, 0);  // Start's own operation is still running
  task.Leave();
  EXPECT_EQ(task.closes, 1);
  EXPECT_EQ(task.PendingWord(), 0x80000000u);
}

TEST(TaskLockTest, TheFirstResultWins) {
  LockedTask task;
  task.BeginStart();
  // The second Finish neither replaces the result nor adds a close.
  task.Finish(kIncorrectFormat);
  task.Finish(kOperationCancelled);
  task.Leave();
  EXPECT_EQ(task.result, kIncorrectFormat);
  EXPECT_EQ(task.closes, 1);
}

TEST(TaskLockTest, FinishBeforeStartIsIgnored) {
  LockedTask task;
  // Before BeginStart, Finish changes nothing, and the task can still be started.
  task.Finish(kEAbort);
  EXPECT_EQ(task.closes, 0);
  EXPECT_EQ(task.result, 0);
  EXPECT_TRUE(task.BeginStart());
}

}  // namespace
}  // namespace downloader
