/*
 * Tests the hashing task against digests built by MetaOf. Each run writes content to a sandbox
 * file, opens it, seeks to a start position and runs CreateHashTask with a HashRecorder. The
 * recorder collects every block digest and the final result, and can cancel the task from inside
 * its own callback. The helper waits for completion before the test checks the digests, the result
 * and the number of completions.
 */
#include "fixture.h"
#include "stub/downloader/file.h"
#include "stub/downloader/hashtask.h"

namespace downloader::testing {
namespace {

class HashRecorder : public IHashCallback, public Completion {
 public:
  // Runs on the task's thread, so the list is guarded. With cancelAfter at 0 the check never
  // matches, because the list holds at least one digest after the push.
  void OnHash(const Digest& digest, const std::uint8_t*, std::uint32_t) override {
    std::lock_guard lock(mutex_);
    digests.push_back(digest);
    if (task && digests.size() == cancelAfter) task->Cancel();
  }
  void OnComplete(HashResult value) override {
    // The result is stored before Complete, so it is set by the time Wait returns.
    result = value;
    Complete();
  }
  std::vector<Digest> digests;
  HashResult result = HashFailed;
  ITask* task = nullptr;
  std::size_t cancelAfter = 0;

 protected:
  ~HashRecorder() = default;
};

class HashTaskTest : public TransferTest {
 protected:
  // Seeking first makes the task hash from that position and not from the start. The recorder gets
  // the task pointer before Start, so OnHash can cancel the task.
  Ref<HashRecorder> Hash(const std::string& content, std::int64_t from, std::size_t cancelAfter = 0) {
    WriteFile(Path("data"), content);
    std::uint32_t error = 0;
    auto file = File::OpenExisting(Path("data"), error);
    EXPECT_TRUE(file);
    EXPECT_EQ(file->Seek(from), 0u);
    auto recorder = Make<HashRecorder>();
    auto task = Ref<ITask>::Adopt(CreateHashTask(file.get(), recorder.get()));
    recorder->task = task.get();
    recorder->cancelAfter = cancelAfter;
    task->Start();
    EXPECT_TRUE(recorder->Wait());
    return recorder;
  }
};

TEST_F(HashTaskTest, HashesEveryBlockFromThePosition) {
  // The content spans two full blocks plus 12345 bytes, so three digests are expected. Passing the
  // meta through serialization and CreateDownloadMetaSimple also checks that it parses back.
  const std::string content = RandomBytes(2 * kBlockSize + 12345, 12);
  DownloadMeta meta;
  const std::string metaBytes = MetaOf(content);
  Buffer buffer;
  buffer.Assign(metaBytes.data(), static_cast<std::uint32_t>(metaBytes.size()));
  ASSERT_TRUE(CreateDownloadMetaSimple(meta, buffer));

  auto all = Hash(content, 0);
  EXPECT_EQ(all->result, HashDone);
  EXPECT_EQ(all->digests, meta.digests);

  // Starting at kBlockSize skips exactly the first block, so the first expected digest is dropped.
  auto fromSecond = Hash(content, kBlockSize);
  EXPECT_EQ(fromSecond->result, HashDone);
  EXPECT_EQ(fromSecond->digests, std::vector<Digest>(meta.digests.begin() + 1, meta.digests.end()));
}

TEST_F(HashTaskTest, AnEmptyFileIsDoneAtOnce) {
  auto recorder = Hash("", 0);
  EXPECT_EQ(recorder->result, HashDone);
  EXPECT_TRUE(recorder->digests.empty());
}

TEST_F(HashTaskTest, CancelStopsAfterTheCurrentBlock) {
  // With three full blocks and a cancel after the first digest, the task must stop with exactly
  // one digest, report HashCancelled and complete once.
  auto recorder = Hash(RandomBytes(3 * kBlockSize, 13), 0, 1);
  EXPECT_EQ(recorder->result, HashCancelled);
  EXPECT_EQ(recorder->digests.size(), 1u);
  EXPECT_EQ(recorder->completions(), 1);
}

}  // namespace
}  // namespace downloader::testing
