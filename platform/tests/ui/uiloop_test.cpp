// Tasks posted to the UI loop from other threads, without a window or a display: the queue
// behind PostToUi on GLib's default main context.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "plat/webwindow.h"
#include "uiloop.h"

namespace plat::ui {
namespace {

TEST(PostToUi, TasksOfEachThreadRunInOrderAndWakeTheLoop) {
  constexpr int kThreads = 4;
  constexpr int kTasksEach = 300;
  std::vector<std::vector<int>> ran(kThreads);  // touched by the posted tasks only: this thread
  std::vector<std::thread> posters;
  for (int t = 0; t < kThreads; ++t) {
    posters.emplace_back([&ran, t] {
      for (int i = 0; i < kTasksEach; ++i) PostToUi([&ran, t, i] { ran[t].push_back(i); });
    });
  }
  // Only the posted tasks end this wait: nothing else is on the loop.
  const auto allRan = [&] {
    for (const auto& list : ran)
      if (list.size() != kTasksEach) return false;
    return true;
  };
  while (!allRan()) detail::IterateUiLoop();
  for (auto& poster : posters) poster.join();
  std::vector<int> expected(kTasksEach);
  for (int i = 0; i < kTasksEach; ++i) expected[i] = i;
  for (const auto& list : ran) EXPECT_EQ(list, expected);
}

TEST(PostToUi, TaskPostedByATaskRunsAfterIt) {
  std::vector<int> ran;
  PostToUi([&] {
    PostToUi([&] { ran.push_back(2); });
    ran.push_back(1);
  });
  while (ran.size() < 2) detail::IterateUiLoop();
  EXPECT_EQ(ran, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace plat::ui
