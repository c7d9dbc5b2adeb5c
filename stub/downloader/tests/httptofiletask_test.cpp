/*
 * Tests the task that downloads a byte range of a URL into an open file at the range's own offset.
 * Run creates or opens the file, seeks to the offset, starts CreateHttpToFileTask with a
 * FileRecorder and checks for exactly one completion. Most servers use AnswerRange, which serves a
 * content string with a tag and can ignore the Range, cut the body after some bytes or give a date
 * instead of a tag. The tests cover re-asking for bytes lost to an early end, refusing answers
 * that do not match the request with kIncorrectFormat, the strict ResumeGuard, write failures,
 * empty bodies and cancel.
 */
#include <thread>

#include "fixture.h"
#include "rangescript.h"
#include "stub/downloader/file.h"
#include "stub/downloader/httptofiletask.h"

namespace downloader::testing {
namespace {

class HttpToFileTaskTest : public TransferTest {
 protected:
  // Downloads [offset, offset + size) of the resource into `path` at the same position.
  Ref<FileRecorder> Run(const std::string& url, const std::string& path, std::int64_t offset,
                        std::int64_t size, ResumeGuard guard = {}) {
    std::uint32_t error = 0;
    // OpenAlways creates the file when it is missing. The seek must match offset, because the task
    // writes at the file's current position.
    auto file = File::OpenAlways(path, error);
    EXPECT_TRUE(file) << error;
    if (!file) return nullptr;
    EXPECT_EQ(file->Seek(offset), 0u);
    auto recorder = Make<FileRecorder>();
    auto task = Ref<ITask>::Adopt(
        CreateHttpToFileTask(url, file.get(), offset, size, recorder.get(), logger_.get(), guard));
    task->Start();
    EXPECT_TRUE(recorder->Wait()) << log_.Text();
    EXPECT_EQ(recorder->completions(), 1);
    return recorder;
  }
};

TEST_F(HttpToFileTaskTest, WritesTheRangeAtItsPlaceInTheFile) {
  REQUIRE_NGINX(nginx);
  const std::string content = RandomBytes(300000, 3);
  WriteFile(Path("www/file.bin"), content);
  struct Case {
    std::int64_t offset, size;
  };
  // The target starts as 1000 'z' bytes. The case at offset 1000 with size 5000 writes bytes
  // 1000..5999, so the file grows to max(1000, 6000) = 6000 and the leading 'z' bytes stay. The
  // whole-file case overwrites them.
  for (const Case c : {Case{0, 300000}, Case{1000, 5000}}) {
    SCOPED_TRACE(c.offset);
    const std::string target = Path("target" + std::to_string(c.offset));
    WriteFile(target, std::string(1000, 'z'));

    auto recorder = Run(nginx->Url("/file.bin"), target, c.offset, c.size);

    EXPECT_EQ(recorder->result, kSOk) << log_.Text();
    // written counts the bytes stored, and lastEnd is the file position after the last write,
    // which is offset+size.
    EXPECT_EQ(recorder->written, c.size);
    EXPECT_EQ(recorder->lastEnd, c.offset + c.size);
    const std::string written = ReadFile(target);
    ASSERT_EQ(written.size(), static_cast<std::size_t>(std::max<std::int64_t>(1000, c.offset + c.size)));
    EXPECT_TRUE(written.substr(c.offset, c.size) == content.substr(c.offset, c.size));
    EXPECT_EQ(written.substr(0, c.offset), std::string(c.offset, 'z'));
  }
}

TEST_F(HttpToFileTaskTest, AsksAgainForTheBytesMissingAfterAnEarlyEnd) {
  const std::string content = RandomBytes(50000, 4);
  struct Case {
    const char* name;
    std::int64_t offset;
    bool firstAnswerIs200;
    std::string expectedIfRange;
  };
  const Case cases[] = {
      {"after a 200 answer the entity tag guards the rest", 0, true, "\"v1\""},
      {"after a 206 answer no entity tag is taken", 10, false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the first connection (index 0) is cut after 20000 bytes, and it ignores the Range when
    // the case asks for a 200. For offset 10 the rest starts at 20010 and runs to 49999, and 29990
    // bytes are logged as needed. If-Range carries "v1" only when the first answer was a 200.
    ScriptedServer server([&](ServerConnection& connection, const SeenRequest& request, int index) {
      RangeAnswer answer{&content, "\"v1\""};
      if (index == 0) {
        answer.ignoreRange = c.firstAnswerIs200;
        answer.cutAfter = 20000;
      }
      AnswerRange(connection, request, answer);
    });
    const std::string target = Path("target");
    // The file is removed so that bytes from the previous case cannot pass the content check.
    std::filesystem::remove(target);

    auto recorder = Run(server.Url("/f"), target, c.offset, 50000 - c.offset);

    EXPECT_EQ(recorder->result, kSOk) << log_.Text();
    EXPECT_TRUE(ReadFile(target).substr(c.offset) == content.substr(c.offset));
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    const std::int64_t resumeAt = c.offset + 20000;
    EXPECT_EQ(requests[1].Header("range"), "bytes=" + std::to_string(resumeAt) + "-49999");
    EXPECT_EQ(requests[1].Header("if-range"), c.expectedIfRange);
    EXPECT_TRUE(log_.Contains("HttpToFileTask::OnComplete> Data not complete " +
                              std::to_string(50000 - resumeAt) + " needed."));
  }
}

TEST_F(HttpToFileTaskTest, RefusesAnswersThatDoNotMatchTheRequest) {
  const std::string content = RandomBytes(1000, 5);
  const std::string changed = RandomBytes(1000, 6);
  struct Case {
    const char* name;
    std::int64_t offset;
    std::function<void(ServerConnection&, const SeenRequest&, int)> script;
    std::string logged;
    std::size_t keptPrefix;  // bytes of the first answer that rightly reached the file
  };
  // keptPrefix is non-zero only when a first answer was right and was cut. In the last case the
  // 400 good bytes of "v1" stay. The second request's If-Range "v1" differs from "v2", so the
  // server ignores the Range and sends the whole new version as a 200, which does not fit offset
  // 400 and size 600.
  const Case cases[] = {
      {"200 longer than the range", 0,
       [&](ServerConnection& connection, const SeenRequest&, int) {
         connection.Send(Response(200, {"Content-Length: 1001"}, content + "!"));
       },
       "HttpToFileTask::OnHttpStatusOK> Unexpected content length 1001/(OFFSET:0 SIZE:1000).", 0},
      {"200 to a request from the middle", 100,
       [&](ServerConnection& connection, const SeenRequest& request, int) {
         AnswerRange(connection, request, {&content, "\"v1\"", true});
       },
       "HttpToFileTask::OnHttpStatusOK> Unexpected content length 1000/(OFFSET:100 SIZE:900).", 0},
      {"another range", 100,
       [&](ServerConnection& connection, const SeenRequest&, int) {
         connection.Send(Response(206, {"Content-Range: bytes 0-899/1000", "Content-Length: 900"},
                                  content.substr(0, 900)));
       },
       "HttpToFileTask::OnHttpStatusPartialContent> Unexpected content range "
       "(OFFSET:0 SIZE:900 TOTAL:1000)/(OFFSET:100 SIZE:900).",
       0},
      {"not found", 0,
       [&](ServerConnection& connection, const SeenRequest&, int) {
         connection.Send(Response(404, {"Content-Length: 9"}, "not found"));
       },
       "HttpToFileTask::OnHttpHeader> Unexpected HTTP status code 404.", 0},
      {"one byte more than announced", 0,
       [&](ServerConnection& connection, const SeenRequest&, int) {
         connection.Send(Response(206, {"Content-Range: bytes 0-999/2000", "Content-Length: 1001"},
                                  content + "!"));
       },
       "HttpToFileTask::OnData> Data large than expected 1", 0},
      {"entity tag changed before the rest", 0,
       [&](ServerConnection& connection, const SeenRequest& request, int index) {
         if (index == 0)
           AnswerRange(connection, request, {&content, "\"v1\"", true, 400});
         else
           AnswerRange(connection, request, {&changed, "\"v2\"", request.Header("if-range") != "\"v2\""});
       },
       "HttpToFileTask::OnHttpStatusOK> Unexpected content length 1000/(OFFSET:400 SIZE:600).", 400},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server(c.script);
    const std::string target = Path("target");
    const std::string original(2000, 'z');
    WriteFile(target, original);

    auto recorder = Run(server.Url("/f"), target, c.offset, 1000 - c.offset);

    EXPECT_EQ(recorder->result, kIncorrectFormat);
    EXPECT_TRUE(log_.Contains(c.logged)) << log_.Text();
    // Refused answers write nothing, so the file is the kept prefix of content followed by the
    // untouched 'z' bytes.
    const std::string expected = content.substr(0, c.keptPrefix) + original.substr(c.keptPrefix);
    EXPECT_TRUE(ReadFile(target) == expected);
  }
}

// A plain download has nothing but the validator to tell one version from another.
TEST_F(HttpToFileTaskTest, AStrictTransferAsksForTheRestOnlyOfItsOwnVersion) {
  const std::string content = RandomBytes(1000, 8);
  const std::string changed = RandomBytes(1000, 9);
  struct Case {
    const char* name;
    std::string validator;
    RangeAnswer rest;  // what the server answers after the first answer ends at 400
    std::uint32_t result;
    std::size_t requests;
    std::string logged;
    std::string file;
  };
  // Each first answer is cut at 400 bytes. Without a validator no second request is made. A rest
  // tagged "b" against "a" is refused, and only 400 bytes stay in both cases. A rest with no tag
  // and only a date is accepted.
  const Case cases[] = {
      {"without a validator the rest is not asked for", "", {&content, ""}, 0x80072EFEu, 1,
       "HttpToFileTask::OnComplete> No validator to ask for the rest with.", content.substr(0, 400)},
      {"a server that ignores If-Range sends another version", "\"a\"", {&changed, "\"b\""},
       0x80072EFBu, 2, "HttpToFileTask::OnHttpStatusPartialContent> Entity changed \"b\"/\"a\".",
       content.substr(0, 400)},
      {"a rest that names its version only by date is taken", "\"a\"",
       {&content, "", false, std::string::npos, "Tue, 15 Dec 2026 06:00:00 GMT"}, 0, 2,
       "HttpToFileTask::OnComplete> Complete.", content},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server([&](ServerConnection& connection, const SeenRequest& request, int index) {
      if (index == 0)
        AnswerRange(connection, request, {&content, c.validator, false, 400});
      else
        AnswerRange(connection, request, c.rest);
    });
    std::filesystem::remove(Path("target"));

    auto recorder = Run(server.Url("/f"), Path("target"), 0, 1000, ResumeGuard{c.validator, true});

    EXPECT_EQ(static_cast<std::uint32_t>(recorder->result), c.result) << log_.Text();
    EXPECT_EQ(server.Requests().size(), c.requests);
    EXPECT_EQ(server.Requests()[0].Header("if-range"), c.validator);
    EXPECT_TRUE(log_.Contains(c.logged)) << log_.Text();
    EXPECT_TRUE(ReadFile(Path("target")) == c.file);
  }
}

TEST_F(HttpToFileTaskTest, AFailedWriteEndsWithTheSystemError) {
  // Writes to /dev/full fail. The test expects a fixed result code and the system error number in
  // the log, both matched as raw values.
  if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  const std::string content = RandomBytes(1000, 7);
  ScriptedServer server([&](ServerConnection& connection, const SeenRequest& request, int) {
    AnswerRange(connection, request, {&content, "\"v1\""});
  });
  auto recorder = Run(server.Url("/f"), "/dev/full", 0, 1000);
  EXPECT_EQ(static_cast<std::uint32_t>(recorder->result), 0x80070070u);
  EXPECT_TRUE(log_.Contains("HttpToFileTask::OnData> WriteFile failed 112."));
}

TEST_F(HttpToFileTaskTest, GivesUpOnAServerThatNeverSendsTheBody) {
  ScriptedServer server([](ServerConnection& connection, const SeenRequest&, int) {
    // Each answer has a header but no body. The task restarts kMaxEmptyRestarts times and then
    // gives up, so the server sees kMaxEmptyRestarts + 1 requests.
    connection.Send(Response(200, {"Content-Length: 1000", "ETag: \"v1\""}));
  });
  auto recorder = Run(server.Url("/f"), Path("target"), 0, 1000);
  EXPECT_EQ(static_cast<std::uint32_t>(recorder->result), 0x80072EFEu);
  EXPECT_EQ(server.Requests().size(), static_cast<std::size_t>(kMaxEmptyRestarts + 1));
}

TEST_F(HttpToFileTaskTest, CancelEndsTheTransfer) {
  ScriptedServer server([](ServerConnection& connection, const SeenRequest&, int) {
    connection.Send(Response(200, {"Content-Length: 1000"}, "a little"));
    connection.Pause(std::chrono::seconds(30));
  });
  std::uint32_t error = 0;
  auto file = File::OpenAlways(Path("target"), error);
  auto recorder = Make<FileRecorder>();
  auto task = Ref<ITask>::Adopt(
      CreateHttpToFileTask(server.Url("/f"), file.get(), 0, 1000, recorder.get(), logger_.get()));
  task->Start();
  // Waits up to 10 s for the header to be processed, so the cancel lands during the body and not
  // before the request goes out.
  for (int i = 0; i < 2000 && !log_.Contains("HttpTask::ProcessHeader"); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  task->Cancel();
  ASSERT_TRUE(recorder->Wait());
  EXPECT_EQ(recorder->result, kOperationCancelled);
  EXPECT_EQ(recorder->completions(), 1);
  EXPECT_TRUE(log_.Contains("HttpToFileTask::Cancel> Cancel."));
}

}  // namespace
}  // namespace downloader::testing
