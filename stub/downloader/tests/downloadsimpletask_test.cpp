/*
 * End-to-end tests of DownloadSimpleTask, which fetches a meta of size and per-block digests, then
 * checks the blocks already on disk and fetches the file from the first bad one. Most cases run
 * against nginx serving files written under www/ and read its access log to see which ranges were
 * asked for. Others use a ScriptedServer whose handler answers each request by target and index,
 * so it can damage, cut or stall answers. A DownloadRecorder collects the result, the progress
 * pairs and the verified bytes.
 */
#include <thread>

#include "fixture.h"
#include "plat/diskfile.h"
#include "rangescript.h"
#include "stub/downloader/downloadsimpletask.h"

namespace downloader::testing {
namespace {

class DownloadSimpleTaskTest : public TransferTest {
 protected:
  // Puts the file and its meta where nginx serves them.
  void Publish(const std::string& name, const std::string& content) {
    WriteFile(Path("www/" + name), content);
    WriteFile(Path("www/" + name + ".meta"), MetaOf(content));
  }

  Ref<DownloadRecorder> Run(const std::string& url, const std::string& target) {
    auto recorder = Make<DownloadRecorder>();
    auto task = Ref<ITask>::Adopt(
        CreateDownloadSimpleTask(url, url + ".meta", target, recorder.get(), logger_.get()));
    task->Start();
    // Wait returns false when no completion came; the log is printed to explain why.
    EXPECT_TRUE(recorder->Wait()) << log_.Text();
    EXPECT_EQ(recorder->completions(), 1);
    return recorder;
  }

  // The file requests that nginx saw after the meta (which is always the first).
  std::vector<Nginx::Entry> FileRequests(Nginx& nginx, std::size_t expected) {
    // Asks for one entry more than the expected file requests, then drops the first entry, which
    // is the meta request.
    auto entries = nginx.AccessLog(expected + 1);
    entries.erase(entries.begin());
    return entries;
  }
};

TEST_F(DownloadSimpleTaskTest, DownloadsAFreshFileAndProvesEveryBlock) {
  REQUIRE_NGINX(nginx);
  // Three and a half blocks, so the last block is short.
  const std::string content = RandomBytes(3 * kBlockSize + kBlockSize / 2, 20);
  Publish("pkg.bin", content);

  auto recorder = Run(nginx->Url("/pkg.bin"), Path("pkg.bin"));

  EXPECT_EQ(recorder->result, kSOk) << log_.Text();
  EXPECT_TRUE(ReadFile(Path("pkg.bin")) == content);
  EXPECT_TRUE(recorder->verified == content);
  EXPECT_EQ(recorder->verifiedOutOfOrder, 0);
  const auto size = static_cast<std::int64_t>(content.size());
  ASSERT_FALSE(recorder->progress.empty());
  EXPECT_EQ(recorder->progress.front(), std::make_pair(std::int64_t{0}, size));
  EXPECT_EQ(recorder->progress.back(), std::make_pair(size, size));
  const auto files = FileRequests(*nginx, 1);
  ASSERT_EQ(files.size(), 1u);
  // Nothing was on disk, so a single request covers the whole file from byte 0.
  EXPECT_EQ(files[0].range, "bytes=0-" + std::to_string(size - 1));
  EXPECT_TRUE(log_.Contains("DownloadSimpleTask::OnHashComplete> Hash success."));
}

TEST_F(DownloadSimpleTaskTest, FetchesOnlyFromTheFirstBadBlockOn) {
  REQUIRE_NGINX(nginx);
  const std::string content = RandomBytes(7 * kBlockSize + kBlockSize / 2, 21);
  const auto size = static_cast<std::int64_t>(content.size());
  Publish("pkg.bin", content);
  std::string damaged = content;
  // Blocks 5 and 6 are both damaged; only the first bad block decides where fetching starts, and
  // block 6 is fetched along with the rest.
  damaged[5 * kBlockSize + 100] ^= 0x55;
  damaged[6 * kBlockSize + 7] ^= 0x55;
  struct Case {
    const char* name;
    std::string onDisk;
    int firstBadBlock;  // -1: nothing to fetch
  };
  const Case cases[] = {
      {"damaged from block 5", damaged, 5},
      {"cut at half", content.substr(0, content.size() / 2), 3},
      {"complete", content, -1},
      {"longer than the meta says", content + "surplus", -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Counts the earlier entries so that only this case's requests are checked: its meta plus at
    // most one file request.
    const std::size_t before = nginx->AccessLog().size();
    WriteFile(Path("pkg.bin"), c.onDisk);

    auto recorder = Run(nginx->Url("/pkg.bin"), Path("pkg.bin"));

    EXPECT_EQ(recorder->result, kSOk) << log_.Text();
    EXPECT_TRUE(ReadFile(Path("pkg.bin")) == content);
    // Blocks proved on disk and those fetched come in file order, each once.
    EXPECT_TRUE(recorder->verified == content);
    EXPECT_EQ(recorder->verifiedOutOfOrder, 0);
    const std::size_t fileRequests = c.firstBadBlock < 0 ? 0 : 1;
    const auto entries = nginx->AccessLog(before + 1 + fileRequests);
    ASSERT_EQ(entries.size(), before + 1 + fileRequests);
    if (c.firstBadBlock < 0) continue;
    // The request starts at the first bad block and runs to the file's last byte; for block 5 that
    // is bytes 5 * kBlockSize to size - 1.
    const std::int64_t from = c.firstBadBlock * kBlockSize;
    EXPECT_EQ(entries.back().range, "bytes=" + std::to_string(from) + "-" + std::to_string(size - 1));
    EXPECT_EQ(entries.back().bodyBytes, size - from);
    EXPECT_TRUE(log_.Contains("Hash mismatch found for block " + std::to_string(c.firstBadBlock) + "."));
    // Verified bytes only grow while hashing; the pass restarts the count at its block.
    std::int64_t highest = 0;
    // Each pair's total is the file size; current may drop only back to `from`, where the fetched
    // part restarts the count.
    for (const auto& [current, total] : recorder->progress) {
      EXPECT_EQ(total, size);
      if (current < highest) {
        EXPECT_EQ(current, from);
      }
      highest = std::max(highest, current);
    }
  }
}

TEST_F(DownloadSimpleTaskTest, AnEmptyFileNeedsNoFileRequest) {
  REQUIRE_NGINX(nginx);
  Publish("empty.bin", "");
  // Stale content on disk must be cut to zero bytes without any request for the file.
  WriteFile(Path("empty.bin"), "old content");

  auto recorder = Run(nginx->Url("/empty.bin"), Path("empty.bin"));

  EXPECT_EQ(recorder->result, kSOk) << log_.Text();
  EXPECT_EQ(std::filesystem::file_size(Path("empty.bin")), 0u);
  EXPECT_EQ(nginx->AccessLog(1).size(), 1u);
  EXPECT_TRUE(log_.Contains("Hash success."));
}

TEST_F(DownloadSimpleTaskTest, FailsWithoutAUsableMeta) {
  REQUIRE_NGINX(nginx);
  const std::string content = RandomBytes(kBlockSize + 10, 22);
  WriteFile(Path("www/pkg.bin"), content);
  WriteFile(Path("www/wrong.bin"), content);
  // The meta covers only the first block of data and has its first byte overwritten; the case
  // below expects it to be refused because its digests do not fit its size.
  WriteFile(Path("www/wrong.bin.meta"), MetaOf(content.substr(0, kBlockSize)).replace(0, 1, 1, '\x0b'));
  struct Case {
    const char* name;
    std::string url;
    HResult result;
    const char* logged;
  };
  // With no meta published, the memory transfer refuses the 404 answer and ends with
  // kIncorrectFormat.
  const Case cases[] = {
      {"meta whose digests do not fit its size", nginx->Url("/wrong.bin"), kEFail,
       "DownloadSimple::OnMetaComplete> CreateDownloadMetaSimple failed."},
      {"no meta published", nginx->Url("/pkg.bin"), kIncorrectFormat,
       "HttpToMemTask::OnHttpHeader> Unexpected HTTP status code 404."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto recorder = Run(c.url, Path("target"));
    EXPECT_EQ(recorder->result, c.result);
    EXPECT_TRUE(log_.Contains(c.logged)) << log_.Text();
    // A failed meta leaves no target file behind.
    EXPECT_FALSE(std::filesystem::exists(Path("target")));
  }
}

TEST_F(DownloadSimpleTaskTest, ATargetThatCannotBeWrittenEndsWithTheSystemError) {
  REQUIRE_NGINX(nginx);
  Publish("pkg.bin", RandomBytes(1000, 23));
  std::filesystem::create_directories(Path("folder"));
  WriteFile(Path("plain"), "a file, no folder");
  struct Case {
    const char* name;
    std::string target;
    std::uint32_t result;
    const char* logged;
  };
  // Each expected result is an HRESULT whose low 16 bits are the system error that the log shows:
  // 5, 3 and 206 (0xCE).
  const Case cases[] = {
      {"a folder", Path("folder"), 0x80070005u, "DownloadSimpleTask::PrepareStart> CreateFileW failed 5."},
      {"in a missing folder", Path("missing/pkg.bin"), 0x80070003u,
       "DownloadSimpleTask::PrepareStart> CreateFileW failed 3."},
      {"below a file", Path("plain/pkg.bin"), 0x80070003u,
       "DownloadSimpleTask::PrepareStart> CreateFileW failed 3."},
      {"with a name too long", Path(std::string(300, 'n')), 0x800700CEu,
       "DownloadSimpleTask::PrepareStart> CreateFileW failed 206."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto recorder = Run(nginx->Url("/pkg.bin"), c.target);
    EXPECT_EQ(static_cast<std::uint32_t>(recorder->result), c.result);
    EXPECT_TRUE(log_.Contains(c.logged)) << log_.Text();
  }
  // No case creates anything: the folder stays empty and the missing folder is never made.
  EXPECT_TRUE(std::filesystem::is_empty(Path("folder")));
  EXPECT_FALSE(std::filesystem::exists(Path("missing")));
}

TEST_F(DownloadSimpleTaskTest, ATargetThatAnotherTransferWritesIsLeftAlone) {
  REQUIRE_NGINX(nginx);
  Publish("pkg.bin", RandomBytes(kBlockSize + 10, 27));
  const std::string theirs = "another transfer's bytes";
  WriteFile(Path("pkg.bin"), theirs);
  // This open handle makes the task's CreateFileW fail with error 32, and the task must leave the
  // file as it is.
  plat::DiskFile other = plat::DiskFile::Open(Path("pkg.bin"), plat::DiskOpen::OpenAlways);
  ASSERT_TRUE(other.valid());

  auto recorder = Run(nginx->Url("/pkg.bin"), Path("pkg.bin"));

  EXPECT_EQ(static_cast<std::uint32_t>(recorder->result), 0x80070020u);
  EXPECT_TRUE(log_.Contains("DownloadSimpleTask::PrepareStart> CreateFileW failed 32.")) << log_.Text();
  EXPECT_TRUE(ReadFile(Path("pkg.bin")) == theirs);
  EXPECT_EQ(nginx->AccessLog(1).size(), 1u);  // the meta only
}

TEST_F(DownloadSimpleTaskTest, DataThatNeverMatchesItsMetaEndsTheDownload) {
  REQUIRE_NGINX(nginx);
  const std::string published = RandomBytes(2 * kBlockSize, 24);
  std::string served = published;
  // The served file differs from the published meta in block 1, so block 1 can never match.
  served[kBlockSize + 1] ^= 1;
  WriteFile(Path("www/pkg.bin"), served);
  WriteFile(Path("www/pkg.bin.meta"), MetaOf(published));

  auto recorder = Run(nginx->Url("/pkg.bin"), Path("pkg.bin"));

  EXPECT_EQ(recorder->result, kEFail);
  EXPECT_TRUE(log_.Contains("Block 1 does not match the meta after 3 downloads.")) << log_.Text();
  const auto files = FileRequests(*nginx, 4);
  ASSERT_EQ(files.size(), 4u);
  // The first request covers both blocks, bytes 0 to 2 * kBlockSize - 1. Each retry starts at
  // 1048576, which is kBlockSize, the first byte of block 1.
  EXPECT_EQ(files[0].range, "bytes=0-2097151");
  for (std::size_t i = 1; i < files.size(); ++i) EXPECT_EQ(files[i].range, "bytes=1048576-2097151");
}

// The first answer carries a damaged block; the block is fetched again. Its owner hears the
// content as it is in the end, each block once and in order, never the damaged bytes.
TEST_F(DownloadSimpleTaskTest, PassesOnARefetchedBlockOnlyAsItIsInTheEnd) {
  const std::string content = RandomBytes(3 * kBlockSize + 300, 27);
  const std::string meta = MetaOf(content);
  std::string damaged = content;
  damaged[kBlockSize + 5] ^= 0x40;
  // Request index 1, the first file request after the meta, gets the damaged copy; every later
  // request gets the intact content under the same tag.
  ScriptedServer server([&](ServerConnection& connection, const SeenRequest& request, int index) {
    if (request.target == "/pkg.bin.meta")
      connection.Send(Response(200, {"Content-Length: " + std::to_string(meta.size())}, meta));
    else
      AnswerRange(connection, request, {index == 1 ? &damaged : &content, "\"v1\""});
  });

  auto recorder = Run(server.Url("/pkg.bin"), Path("pkg.bin"));

  EXPECT_EQ(recorder->result, kSOk) << log_.Text();
  EXPECT_TRUE(log_.Contains("Hash mismatch found for block 1.")) << log_.Text();
  // The meta, the damaged file answer, and one refetch from block 1 on.
  EXPECT_EQ(server.Requests().size(), 3u);
  EXPECT_TRUE(recorder->verified == content);
  EXPECT_EQ(recorder->verifiedOutOfOrder, 0);
}

// Every answer is the whole resource (ranges ignored), ended early: the meta never arrives, and
// the download must end instead of asking for it again and again.
TEST_F(DownloadSimpleTaskTest, EndsAgainstAServerThatIgnoresRangesAndEndsEveryAnswerEarly) {
  const std::string content = RandomBytes(2 * kBlockSize, 26);
  const std::string meta = MetaOf(content);
  constexpr int kServerGivesUpAfter = 40;  // keeps a looping client from running forever
  ScriptedServer server([&](ServerConnection& connection, const SeenRequest& request, int index) {
    // From the 40th request on, a 404 ends any client that is still retrying.
    if (index >= kServerGivesUpAfter)
      connection.Send(Response(404, {"Content-Length: 0"}));
    else if (request.target == "/pkg.bin.meta")
      AnswerRange(connection, request, {&meta, "\"m1\"", true, 20});
    else
      AnswerRange(connection, request, {&content, "\"v1\"", true, 1000});
  });

  auto recorder = Run(server.Url("/pkg.bin"), Path("pkg.bin"));

  EXPECT_EQ(static_cast<std::uint32_t>(recorder->result), 0x80072EFEu) << log_.Text();
  // Every answer restarts the meta from byte 0 and is cut at the same point, so no restart gets
  // further than the one before. The request count is bounded by kMaxEmptyRestarts, and no file
  // request is ever made.
  EXPECT_EQ(server.Requests().size(), static_cast<std::size_t>(1 + kMaxEmptyRestarts + 1));
  // The meta never arrived, so the target was never created.
  EXPECT_FALSE(std::filesystem::exists(Path("pkg.bin")));
}

TEST_F(DownloadSimpleTaskTest, CancelLeavesTheSizedFileForALaterRun) {
  const std::string content = RandomBytes(2 * kBlockSize, 25);
  const std::string meta = MetaOf(content);
  ScriptedServer server([&](ServerConnection& connection, const SeenRequest& request, int) {
    if (request.target == "/pkg.bin.meta") {
      connection.Send(Response(200, {"Content-Length: " + std::to_string(meta.size())}, meta));
      return;
    }
    AnswerRange(connection, request, {&content, "\"v1\"", false, 1000});
    // The file answer then stalls the connection for 30 seconds, so the task is still transferring
    // when Cancel comes.
    connection.Pause(std::chrono::seconds(30));
  });
  auto recorder = Make<DownloadRecorder>();
  auto task = Ref<ITask>::Adopt(CreateDownloadSimpleTask(
      server.Url("/pkg.bin"), server.Url("/pkg.bin.meta"), Path("pkg.bin"), recorder.get(), logger_.get()));
  task->Start();
  // Waits up to 10 seconds (2000 times 5 ms) for the file request, which is the second request the
  // server sees.
  for (int i = 0; i < 2000 && server.Requests().size() < 2; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  task->Cancel();
  ASSERT_TRUE(recorder->Wait());
  EXPECT_EQ(recorder->result, kEAbort);
  EXPECT_EQ(recorder->completions(), 1);
  // The target keeps its full size after the cancel, so a later run can check the blocks that were
  // already written.
  EXPECT_EQ(std::filesystem::file_size(Path("pkg.bin")), content.size());
  EXPECT_TRUE(log_.Contains("DownloadSimpleTask::Cancel> Cancel."));
}

// An owner that lets its task go as soon as it hears the end, as a waiting job does.
class ReleasingRecorder : public DownloadRecorder {
 public:
  void Hold(Ref<ITask> task) { task_ = std::move(task); }
  void OnComplete(HResult value) override {
    // Drops the owner's reference before recording, while the task may still be inside the code
    // that reported.
    task_.reset();
    DownloadRecorder::OnComplete(value);
  }

 protected:
  ~ReleasingRecorder() = default;

 private:
  Ref<ITask> task_;
};

// A file request that fails at once (an address without a scheme) ends the task inside the
// hash pass that started it; the owner letting the task go then must not pull it from under
// that pass (AddressSanitizer sees the use after free).
TEST_F(DownloadSimpleTaskTest, TheOwnerMayLetGoWhenTheFileRequestFailsAtOnce) {
  REQUIRE_NGINX(nginx);
  Publish("pkg.bin", RandomBytes(kBlockSize + 10, 26));
  auto recorder = Make<ReleasingRecorder>();
  ITask* task = CreateDownloadSimpleTask("no scheme/pkg.bin", nginx->Url("/pkg.bin.meta"),
                                         Path("pkg.bin"), recorder.get(), logger_.get());
  ASSERT_TRUE(task);
  // From here on only the recorder keeps the task alive, and its OnComplete drops that reference.
  recorder->Hold(Ref<ITask>::Adopt(task));  // the recorder holds the only reference
  task->Start();
  ASSERT_TRUE(recorder->Wait()) << log_.Text();
  // The request fails, but the task must still report exactly one completion to an owner that lets
  // it go.
  EXPECT_TRUE(Failed(recorder->result)) << log_.Text();
  EXPECT_EQ(recorder->completions(), 1);
}

}  // namespace
}  // namespace downloader::testing
