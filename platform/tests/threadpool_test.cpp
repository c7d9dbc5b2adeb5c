/*
 * Checks the work queue: that all items run, that a blocked item does not stall the next, and that
 * empty work is refused.
 */
#include "plat/threadpool.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace plat {
namespace {

TEST(ThreadPoolTest, RunsEveryItem) {
  std::mutex mutex;
  std::condition_variable changed;
  int done = 0;
  for (int i = 0; i < 100; ++i) {
    ASSERT_TRUE(QueueWork([&] {
      std::lock_guard lock(mutex);
      ++done;
      changed.notify_all();
    }));
  }
  std::unique_lock lock(mutex);
  // The 30-second bound turns a lost item into a failure instead of a hang.
  EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return done == 100; }));
}

TEST(ThreadPoolTest, ALongItemDoesNotHoldUpTheNext) {
  std::mutex mutex;
  std::condition_variable changed;
  bool secondRan = false;
  bool release = false;
  bool firstDone = false;
  // The first item blocks until release is set, so the second running at all shows items are not
  // run one after another.
  ASSERT_TRUE(QueueWork([&] {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return release; });
    firstDone = true;
    changed.notify_all();
  }));
  ASSERT_TRUE(QueueWork([&] {
    std::lock_guard lock(mutex);
    secondRan = true;
    changed.notify_all();
  }));
  std::unique_lock lock(mutex);
  EXPECT_TRUE(changed.wait_for(lock, std::chrono::seconds(30), [&] { return secondRan; }));
  release = true;
  changed.notify_all();
  // The items capture locals by reference, so the test waits for the first item to finish before
  // they go out of scope.
  changed.wait(lock, [&] { return firstDone; });
}

// An empty std::function is refused.
TEST(ThreadPoolTest, RefusesEmptyWork) { EXPECT_FALSE(QueueWork({})); }

}  // namespace
}  // namespace plat
