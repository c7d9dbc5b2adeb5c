/*
 * Tests the task that fetches a URL into memory, against nginx and against a scripted server on
 * the loopback address. Every test goes through Run, which starts the task with a MemRecorder as
 * its callback and waits for its single completion. It then hands the recorder back, so the test
 * can check the result code and the buffer, the requests the server saw and the task's trace lines
 * in log_. The scripted cases cut a first answer short and then check the Range and If-Range of
 * the next request. They also check how the task treats a 206, a 200 or a failing answer to that
 * request.
 */
#include "fixture.h"
#include "rangescript.h"
#include "stub/downloader/httptomemtask.h"

namespace downloader::testing {
namespace {

class HttpToMemTaskTest : public TransferTest {
 protected:
  Ref<MemRecorder> Run(const std::string& url) {
    auto recorder = Make<MemRecorder>();
    auto task = Ref<ITask>::Adopt(CreateHttpToMemTask(url, recorder.get(), logger_.get()));
    task->Start();
    // Wait gives up after a minute, so a task that never completes fails here; the trace text is
    // printed with the failure to show how far the task got.
    EXPECT_TRUE(recorder->Wait()) << log_.Text();
    // This expects exactly one completion: a second OnComplete would raise the count to 2 even
    // though Wait already returned at the first.
    EXPECT_EQ(recorder->completions(), 1);
    return recorder;
  }
};

TEST_F(HttpToMemTaskTest, FetchesWholeResources) {
  REQUIRE_NGINX(nginx);
  // The 0-byte case checks that an empty body still completes with kSOk and leaves an empty
  // buffer.
  for (std::size_t size : {std::size_t{300000}, std::size_t{0}}) {
    SCOPED_TRACE(size);
    const std::string content = RandomBytes(size, 8);
    WriteFile(Path("www/file.bin"), content);
    auto recorder = Run(nginx->Url("/file.bin"));
    EXPECT_EQ(recorder->result, kSOk) << log_.Text();
    EXPECT_TRUE(recorder->data == content);
  }
  // Neither whole fetch may send a Range header. AccessLog(2) waits until nginx has logged both
  // requests, and it turns the '-' nginx writes for an absent header into an empty string.
  for (const auto& entry : nginx->AccessLog(2)) EXPECT_EQ(entry.range, "");
}

TEST_F(HttpToMemTaskTest, RefusesAWholeAnswerWithoutLength) {
  // This answers 200 with no Content-Length, so the body ends only when the connection closes. The
  // task sees the length as -1 and refuses the answer with kIncorrectFormat.
  ScriptedServer server([](ServerConnection& connection, const SeenRequest&, int) {
    connection.Send(Response(200, {}, "unsized"));
  });
  auto recorder = Run(server.Url("/m"));
  EXPECT_EQ(recorder->result, kIncorrectFormat);
  EXPECT_TRUE(log_.Contains("HttpToMemTask::OnHttpStatusOK> Unexpected content length -1."));
}

TEST_F(HttpToMemTaskTest, ResumesAfterAnEarlyEnd) {
  const std::string content = RandomBytes(10000, 9);
  const std::string changed = RandomBytes(8000, 10);
  struct Case {
    const char* name;
    const std::string* second;  // what the server holds when asked for the rest
    std::string secondTag;
  };
  // In the first case the second answer has the same tag, so If-Range holds and AnswerRange sends
  // bytes 3000-9999 as a 206. In the second the tag differs, so ignoreRange is true and the whole
  // 8000-byte entity comes as a 200 and replaces the buffer.
  for (const Case& c : {Case{"the rest as 206", &content, "\"v1\""},
                        Case{"a changed entity anew as 200", &changed, "\"v2\""}}) {
    SCOPED_TRACE(c.name);
    ScriptedServer server([&](ServerConnection& connection, const SeenRequest& request, int index) {
      // The first answer declares all 10000 bytes in Content-Length but closes after 3000 body
      // bytes, which the task logs as 3000/10000.
      if (index == 0)
        AnswerRange(connection, request, {&content, "\"v1\"", false, 3000});
      else
        AnswerRange(connection, request,
                    {c.second, c.secondTag, request.Header("if-range") != c.secondTag});
    });

    auto recorder = Run(server.Url("/m"));

    EXPECT_EQ(recorder->result, kSOk) << log_.Text();
    EXPECT_TRUE(recorder->data == *c.second);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 2u);
    // The last byte asked for is 3000 + 10000 - 1, a span as long as the whole resource, starting
    // at what the task already holds; AnswerRange clamps it to byte 9999.
    EXPECT_EQ(requests[1].Header("range"), "bytes=3000-12999");
    EXPECT_EQ(requests[1].Header("if-range"), "\"v1\"");
    EXPECT_TRUE(log_.Contains("HttpToMemTask::OnComplete> Data not complete 3000/10000."));
  }
}

// A server that ignores ranges answers every resumed request with the whole resource again, so
// the buffer starts over each time; bytes that only refill what was there are no progress.
TEST_F(HttpToMemTaskTest, GivesUpOnAServerThatStartsOverAndEndsEveryAnswerEarly) {
  const std::string content = RandomBytes(10000, 12);
  constexpr int kServerGivesUpAfter = 40;  // keeps a looping client from running forever
  ScriptedServer server([&](ServerConnection& connection, const SeenRequest& request, int index) {
    // From the 40th request on, the server answers 404, so a client that keeps restarting ends
    // with an error instead of hanging the test.
    if (index >= kServerGivesUpAfter)
      connection.Send(Response(404, {"Content-Length: 0"}));
    else
      AnswerRange(connection, request, {&content, "\"v1\"", true, 3000});
  });

  auto recorder = Run(server.Url("/m"));

  // The result is compared as an unsigned 32-bit value, so the hex constant matches it bit for
  // bit.
  EXPECT_EQ(static_cast<std::uint32_t>(recorder->result), 0x80072EFEu) << log_.Text();
  // Every answer is a 200 cut at 3000 bytes. After the first one, no answer takes the buffer past
  // what it already held, and the task stops after the first request plus kMaxEmptyRestarts + 1
  // more.
  EXPECT_EQ(server.Requests().size(), static_cast<std::size_t>(1 + kMaxEmptyRestarts + 1));
  EXPECT_TRUE(log_.Contains("HttpToMemTask::OnComplete> No data in 6 requests.")) << log_.Text();
}

TEST_F(HttpToMemTaskTest, RefusesAResumedAnswerThatDoesNotFit) {
  const std::string content = RandomBytes(1000, 11);
  struct Case {
    const char* name;
    std::string answer;
    std::string logged;
  };
  // The first answer starts at byte 0 although the task holds 400 bytes. The second sends 601 body
  // bytes after the 400, reaching 1001 of 1000. The third is a status the task logs as unexpected.
  const Case cases[] = {
      {"not the rest", Response(206, {"Content-Range: bytes 0-999/1000", "Content-Length: 1000"}, content),
       "HttpToMemTask::OnHttpStatusPartialContent> Unexpected content range "
       "(OFFSET:0 SIZE:1000 TOTAL:1000)/(POS:400 SIZE:1000)."},
      {"one byte too many",
       Response(206, {"Content-Range: bytes 400-999/1000", "Content-Length: 601"}, content.substr(400) + "!"),
       "HttpToMemTask::OnData> Data large than expected 1001/1000."},
      {"not found", Response(404, {"Content-Length: 0"}),
       "HttpToMemTask::OnHttpHeader> Unexpected HTTP status code 404."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server([&](ServerConnection& connection, const SeenRequest& request, int index) {
      // The first answer sends 400 of 1000 bytes and closes, so each case's answer goes to a
      // resumed request for the bytes from 400 on.
      if (index == 0)
        AnswerRange(connection, request, {&content, "\"v1\"", false, 400});
      else
        connection.Send(c.answer);
    });
    auto recorder = Run(server.Url("/m"));
    EXPECT_EQ(recorder->result, kIncorrectFormat);
    EXPECT_TRUE(log_.Contains(c.logged)) << log_.Text();
  }
}

}  // namespace
}  // namespace downloader::testing
