#include "stub/htmlui/scriptcallbacks.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

namespace stubframework::htmlui {
namespace {

using nlohmann::json;
using std::chrono::milliseconds;

// Stands in for the UI thread: posted tasks wait until the test runs them; the page's scripts
// are kept as the batches of calls they deliver.
class FakeUi {
 public:
  ScriptChannel::PostToUi poster() {
    return [this](std::function<void()> task) {
      {
        std::lock_guard lock(mutex_);
        tasks_.push_back(std::move(task));
      }
      posted_.notify_all();
    };
  }
  ScriptChannel::RunScript runner() {
    return [this](const std::string& script) {
      const std::string prefix = std::string("window.") + kPageDeliveryFunction + "&&window." +
                                 kPageDeliveryFunction + "(";
      ASSERT_EQ(script.rfind(prefix, 0), 0u) << script;
      ASSERT_EQ(script.substr(script.size() - 2), ");");
      for (const json& entry : json::parse(script.substr(prefix.size(), script.size() - prefix.size() - 2)))
        delivered.push_back(entry);
      ++scripts;
    };
  }
  // Runs what was posted so far; false when nothing was.
  bool RunPosted() {
    std::deque<std::function<void()>> tasks;
    {
      std::lock_guard lock(mutex_);
      tasks.swap(tasks_);
    }
    for (auto& task : tasks) task();
    return !tasks.empty();
  }
  // Waits until something is posted (the job thread goes on until it has made its final call).
  void WaitForPost() {
    std::unique_lock lock(mutex_);
    posted_.wait(lock, [this] { return !tasks_.empty(); });
  }
  std::size_t pendingTasks() {
    std::lock_guard lock(mutex_);
    return tasks_.size();
  }

  std::vector<json> delivered;  // the UI thread's (the test's) only
  int scripts = 0;

 private:
  std::mutex mutex_;
  std::condition_variable posted_;
  std::deque<std::function<void()>> tasks_;
};

class PageCallbacks : public ::testing::Test {
 protected:
  std::shared_ptr<ScriptChannel> MakeChannel(milliseconds frame) {
    return ScriptChannel::Create(ui_.poster(), ui_.runner(), frame);
  }
  FakeUi ui_;
};

TEST_F(PageCallbacks, QueuedProgressIsReplacedAndTheFinalCallComesLast) {
  auto channel = MakeChannel(milliseconds(0));
  auto function = channel->MakeObject(7);
  for (int i = 1; i <= 100; ++i) function->Call(10, 100, i);
  function->Call(0, 100, 100);
  ui_.RunPosted();
  EXPECT_EQ(ui_.delivered, (std::vector<json>{{7, 10, 100, 100}, {7, 0, 100, 100}}));
  EXPECT_EQ(ui_.scripts, 1);
}

TEST_F(PageCallbacks, CallsOfSeveralHandlesKeepTheirOrder) {
  auto channel = MakeChannel(milliseconds(0));
  auto a = channel->MakeObject(1);
  auto b = channel->MakeObject(2);
  a->Call(10, 5, 1);
  b->Call(10, 9, 1);
  a->Call(10, 5, 2);  // replaces a's queued progress
  a->Call(3, 5, 2);   // a final call
  a->Call(10, 5, 3);  // progress after a final is not merged before it
  b->Call(1, 9, 9);
  ui_.RunPosted();
  EXPECT_EQ(ui_.delivered, (std::vector<json>{{1, 10, 5, 2}, {2, 10, 9, 1}, {1, 3, 5, 2}, {1, 10, 5, 3}, {2, 1, 9, 9}}));
}

TEST_F(PageCallbacks, ThePageDropsAFunctionAfterItsLastCall) {
  auto channel = MakeChannel(milliseconds(0));
  auto function = channel->MakeObject(4);
  auto copy = function;
  function->Call(2, 1, 1);
  function.reset();
  ui_.RunPosted();
  EXPECT_EQ(ui_.delivered, (std::vector<json>{{4, 2, 1, 1}}));
  copy.reset();
  ui_.RunPosted();
  EXPECT_EQ(ui_.delivered, (std::vector<json>{{4, 2, 1, 1}, {4}}));
}

TEST_F(PageCallbacks, NothingReachesAClosedWindow) {
  auto channel = MakeChannel(milliseconds(0));
  auto function = channel->MakeObject(3);
  function->Call(10, 2, 1);  // queued before the window went
  channel->Close();
  function->Call(0, 2, 2);
  channel.reset();  // the window's reference goes; the job still holds its handle
  ui_.RunPosted();
  function->Call(0, 2, 2);
  function.reset();  // the last reference: the channel goes with it
  ui_.RunPosted();
  EXPECT_TRUE(ui_.delivered.empty());
  EXPECT_EQ(ui_.scripts, 0);
}

TEST_F(PageCallbacks, AFlushWithinAFrameOfTheLastWaitsAndTheWaitEndsWithTheChannel) {
  auto channel = MakeChannel(std::chrono::hours(1));
  auto function = channel->MakeObject(1);
  function->Call(10, 2, 1);
  ASSERT_TRUE(ui_.RunPosted());
  function->Call(0, 2, 2);  // within the hour: left to the pacer
  EXPECT_EQ(ui_.pendingTasks(), 0u);
  function.reset();
  channel.reset();  // must not wait for the hour
  EXPECT_EQ(ui_.delivered, (std::vector<json>{{1, 10, 2, 1}}));
}

// A job thread reports quickly while the UI thread takes the calls as they come: every final
// call arrives, after the progress of its handle, which never goes backwards.
TEST_F(PageCallbacks, AJobThreadsReportsArriveInOrder) {
  auto channel = MakeChannel(milliseconds(1));
  constexpr int kHandles = 3;
  constexpr int kReports = 3000;
  std::vector<std::shared_ptr<ScriptFunction>> functions;
  for (int h = 0; h < kHandles; ++h) functions.push_back(channel->MakeObject(h));
  std::thread job([&functions] {
    for (int i = 1; i <= kReports; ++i)
      for (auto& f : functions) f->Call(10, kReports, i);
    for (auto& f : functions) f->Call(0, kReports, kReports);
  });
  int finals = 0;
  std::vector<int> last(kHandles, 0);
  std::size_t seen = 0;
  while (finals < kHandles) {
    ui_.WaitForPost();
    ui_.RunPosted();
    for (; seen < ui_.delivered.size(); ++seen) {
      const json& e = ui_.delivered[seen];
      const int h = e[0];
      ASSERT_LT(h, kHandles);
      ASSERT_EQ(last[h] <= kReports, true) << "a call after the final one";
      if (e[1] == 0) {
        ++finals;
        last[h] = kReports + 1;
      } else {
        EXPECT_GT(e[3].get<int>(), last[h]);
        last[h] = e[3];
      }
    }
  }
  job.join();
  for (int h = 0; h < kHandles; ++h) EXPECT_EQ(last[h], kReports + 1);
  functions.clear();
  channel.reset();
}

}  // namespace
}  // namespace stubframework::htmlui
