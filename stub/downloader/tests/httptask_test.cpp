/*
 * Tests the HTTP task against either a local nginx or a ScriptedServer, whose lambda answers each
 * request. Run builds a task for a URL and an optional range, starts it and waits for its single
 * completion. It returns the HttpRecorder, which holds the parsed headers, the body and the
 * result. The tests check header parsing, the Range and If-Range headers the server actually saw,
 * transport failures reported as results, cancel, redirects and log text. Log lines are matched
 * word for word, so changing the task's log format breaks these tests.
 */
#include <thread>

#include "fixture.h"

namespace downloader::testing {
namespace {

class HttpTaskTest : public TransferTest {
 protected:
  // The default range asks for the whole resource. If the wait fails, the log is printed to help
  // explain the hang.
  Ref<HttpRecorder> Run(const std::string& url, const HttpRange& range = {}) {
    auto recorder = Make<HttpRecorder>();
    auto task = Ref<ITask>::Adopt(CreateHttpTask(url, range, recorder.get(), logger_.get()));
    EXPECT_TRUE(task);
    task->Start();
    EXPECT_TRUE(recorder->Wait()) << log_.Text();
    return recorder;
  }
};

TEST_F(HttpTaskTest, FetchesAWholeResourceWithItsHeader) {
  REQUIRE_NGINX(nginx);
  const std::string content = RandomBytes(300000, 1);
  WriteFile(Path("www/file.bin"), content);

  // For a whole 300000-byte file, offset is 0 and both size and total equal the length, and
  // nginx's entity tag starts with a quote.
  auto recorder = Run(nginx->Url("/file.bin"));

  EXPECT_EQ(recorder->result, kSOk);
  EXPECT_EQ(recorder->completions(), 1);
  ASSERT_EQ(recorder->headers.size(), 1u);
  const HttpHeader& header = recorder->headers[0];
  EXPECT_EQ(header.status, 200);
  EXPECT_EQ(header.offset, 0);
  EXPECT_EQ(header.size, 300000);
  EXPECT_EQ(header.total, 300000);
  EXPECT_EQ(header.entityTag.front(), '"');
  EXPECT_TRUE(recorder->data == content);
  EXPECT_TRUE(log_.Contains("HttpTask::Start> Start " + nginx->Url("/file.bin") +
                            " (OFFSET:0,SIZE:0,ETAG:)."));
  EXPECT_TRUE(log_.Contains("HttpTask::ProcessHeader> 200 (OFFSET:0 SIZE:300000 TOTAL:300000 ETAG:\""));
  EXPECT_TRUE(log_.Contains("HttpTask::ProcessData> Complete."));
}

TEST_F(HttpTaskTest, AsksForARangeOnlyIfTheEntityIsUnchanged) {
  REQUIRE_NGINX(nginx);
  const std::string content = RandomBytes(1000, 2);
  WriteFile(Path("www/file.bin"), content);
  // The first run fetches the entity tag. The second run asks for offset 100 and size 100 guarded
  // by that tag. The inclusive end is 100+100-1=199, which gives bytes=100-199, a 206 answer and
  // total 1000.
  const std::string tag = Run(nginx->Url("/file.bin"))->headers.at(0).entityTag;

  auto recorder = Run(nginx->Url("/file.bin"), {100, 100, tag});

  EXPECT_EQ(recorder->result, kSOk);
  const HttpHeader& header = recorder->headers.at(0);
  EXPECT_EQ(header.status, 206);
  EXPECT_EQ(header.offset, 100);
  EXPECT_EQ(header.size, 100);
  EXPECT_EQ(header.total, 1000);
  EXPECT_TRUE(recorder->data == content.substr(100, 100));
  // The second access-log entry belongs to the ranged request, so it must carry both headers.
  const auto entries = nginx->AccessLog(2);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].range, "bytes=100-199");
  EXPECT_EQ(entries[1].ifRange, tag);
  EXPECT_TRUE(log_.Contains("HttpTask::SetRange> Range: bytes=100-199"));
  EXPECT_TRUE(log_.Contains("HttpTask::SetIfRange> If-Range: " + tag));
}

TEST_F(HttpTaskTest, SizeZeroSendsNeitherRangeNorIfRange) {
  ScriptedServer server([](ServerConnection& connection, const SeenRequest&, int) {
    connection.Send(Response(200, {"Content-Length: 2"}, "ok"));
  });

  // Size 0 means the whole resource, so neither a Range nor an If-Range header is sent, even with
  // an offset of 500 and a tag.
  auto recorder = Run(server.Url("/x"), {500, 0, "\"tag\""});

  EXPECT_EQ(recorder->result, kSOk);
  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_FALSE(requests[0].Has("range"));
  EXPECT_FALSE(requests[0].Has("if-range"));
}

TEST_F(HttpTaskTest, ReadsStatusEntityTagAndSizesFromTheHeader) {
  struct Case {
    const char* name;
    int status;
    std::vector<std::string> headers;
    std::string body;
    HttpHeader expected;
    const char* logged;
  };
  const Case cases[] = {
      {"no range and no length", 200, {}, "abc", {200, "", 0, 0, -1, false, ""}, nullptr},
      {"length only", 200, {"Content-Length: 5", "ETag: \"e1\""}, "12345",
       {200, "\"e1\"", 0, 5, 5, false, ""}, nullptr},
      {"content range", 206, {"Content-Range: bytes 100-199/1000", "Content-Length: 100"},
       std::string(100, 'x'), {206, "", 100, 100, 1000, true, ""}, nullptr},
      {"unsatisfied range form", 206, {"Content-Range: bytes */1000", "Content-Length: 5"}, "12345",
       {206, "", 0, 5, 5, false, ""}, "HttpTask::GetContentRange> Unknown content range bytes */1000."},
      {"unknown total", 206, {"Content-Range: bytes 0-0/*", "Content-Length: 1"}, "1",
       {206, "", 0, 1, 1, false, ""}, "HttpTask::GetContentRange> Unknown content range bytes 0-0/*."},
      {"last modified", 200, {"Content-Length: 1", "Last-Modified: Tue, 15 Dec 2026 06:00:00 GMT"}, "1",
       {200, "", 0, 1, 1, false, "Tue, 15 Dec 2026 06:00:00 GMT"}, nullptr},
      {"not found", 404, {"Content-Length: 3"}, "nah", {404, "", 0, 3, 3, false, ""}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new server for each case keeps one case's requests out of the next.
    ScriptedServer server([&](ServerConnection& connection, const SeenRequest&, int) {
      connection.Send(Response(c.status, c.headers, c.body));
    });
    auto recorder = Run(server.Url("/x"));
    EXPECT_EQ(recorder->result, kSOk);  // status codes are the owner's business
    ASSERT_EQ(recorder->headers.size(), 1u);
    const HttpHeader& header = recorder->headers[0];
    EXPECT_EQ(header.status, c.expected.status);
    EXPECT_EQ(header.entityTag, c.expected.entityTag);
    EXPECT_EQ(header.offset, c.expected.offset);
    EXPECT_EQ(header.size, c.expected.size);
    EXPECT_EQ(header.total, c.expected.total);
    EXPECT_EQ(header.rangeKnown, c.expected.rangeKnown);
    EXPECT_EQ(header.lastModified, c.expected.lastModified);
    EXPECT_EQ(recorder->data, c.body);
    if (c.logged) {
      EXPECT_TRUE(log_.Contains(c.logged)) << log_.Text();
    }
  }
}

TEST_F(HttpTaskTest, OtherSchemesCompleteInsideStart) {
  // Non-HTTP schemes finish with kInvalidUrl inside Start itself, so the completion count is
  // checked right after Start with no Wait.
  for (const char* url : {"ftp://127.0.0.1/file.bin", "file:///etc/passwd"}) {
    SCOPED_TRACE(url);
    auto recorder = Make<HttpRecorder>();
    auto task = Ref<ITask>::Adopt(CreateHttpTask(url, {}, recorder.get(), logger_.get()));
    task->Start();
    EXPECT_EQ(recorder->completions(), 1);
    EXPECT_EQ(recorder->result, kInvalidUrl);
    EXPECT_TRUE(recorder->headers.empty());
  }
}

TEST_F(HttpTaskTest, ReportsTransportFailuresAsResults) {
  // A 300 ms receive time-out ends the waits long before the 30-second pauses would. The server is
  // therefore never closing the connection in these cases.
  SetReceiveTimeout(std::chrono::milliseconds(300));
  ScriptedServer silent([](ServerConnection& connection, const SeenRequest&, int) {
    connection.Pause(std::chrono::seconds(30));
  });
  ScriptedServer stalling([](ServerConnection& connection, const SeenRequest&, int) {
    connection.Send(Response(200, {"Content-Length: 100"}, "first"));
    connection.Pause(std::chrono::seconds(30));
  });
  ScriptedServer resetting([](ServerConnection& connection, const SeenRequest&, int) {
    connection.Send(Response(200, {"Content-Length: 100"}, "first"));
    connection.Pause(std::chrono::milliseconds(50));
    connection.Reset();
  });
  struct Case {
    const char* name;
    std::string url;
    HResult result;
  };
  // The expected codes are matched as raw 32-bit values. A refused port, silence before any byte
  // and silence after a few bytes each map to one fixed result, and a reset connection maps to
  // another.
  const Case cases[] = {
      {"refused", "http://127.0.0.1:" + std::to_string(UnusedPort()) + "/x", static_cast<HResult>(0x80072EFD)},
      {"silent", silent.Url("/x"), static_cast<HResult>(0x80072EE2)},
      {"silent after a few bytes", stalling.Url("/x"), static_cast<HResult>(0x80072EE2)},
      {"reset", resetting.Url("/x"), static_cast<HResult>(0x80072EFF)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto recorder = Run(c.url);
    EXPECT_EQ(static_cast<std::uint32_t>(recorder->result), static_cast<std::uint32_t>(c.result))
        << log_.Text();
    EXPECT_EQ(recorder->completions(), 1);
  }
}

// The header promises 100 bytes but only 9 arrive before the close. At this level a short body
// still ends with kSOk, and the caller has to notice the shortfall.
TEST_F(HttpTaskTest, AnEarlyCloseEndsTheDataWithoutError) {
  ScriptedServer server([](ServerConnection& connection, const SeenRequest&, int) {
    connection.Send(Response(200, {"Content-Length: 100"}, "only this"));
  });
  auto recorder = Run(server.Url("/x"));
  EXPECT_EQ(recorder->result, kSOk);
  EXPECT_EQ(recorder->data, "only this");
}

TEST_F(HttpTaskTest, CancelEndsTheTransferOnce) {
  ScriptedServer server([](ServerConnection& connection, const SeenRequest&, int) {
    connection.Send(Response(200, {"Content-Length: 100000"}, "some"));
    connection.Pause(std::chrono::seconds(30));
  });
  auto recorder = Make<HttpRecorder>();
  auto task = Ref<ITask>::Adopt(CreateHttpTask(server.Url("/x"), {}, recorder.get(), logger_.get()));
  task->Start();
  // Polls for up to 2000 × 5 ms, which is 10 s, until the first data arrives, so Cancel lands in
  // the middle of the transfer. The data is filled on the task's thread, so it is read under the
  // recorder's mutex.
  for (int i = 0; i < 2000 && recorder->completions() == 0; ++i) {
    {
      std::lock_guard lock(recorder->mutex());
      if (!recorder->data.empty()) break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  task->Cancel();
  ASSERT_TRUE(recorder->Wait());
  // A cancel that wins the race ends with kOperationCancelled and not with kSOk or a time-out.
  EXPECT_EQ(recorder->result, kOperationCancelled);
  task->Cancel();  // a second cancel changes nothing
  EXPECT_EQ(recorder->completions(), 1);
  EXPECT_TRUE(log_.Contains("HttpTask::Cancel> Cancel"));
}

TEST_F(HttpTaskTest, FollowsRedirects) {
  // /old answers 302 to /new. The recorder sees only the final 200 header, and the redirect
  // appears only in the log.
  ScriptedServer server([](ServerConnection& connection, const SeenRequest& request, int) {
    if (request.target == "/old")
      connection.Send(Response(302, {"Location: /new", "Content-Length: 0"}));
    else
      connection.Send(Response(200, {"Content-Length: 4"}, "here"));
  });
  auto recorder = Run(server.Url("/old"));
  EXPECT_EQ(recorder->result, kSOk);
  EXPECT_EQ(recorder->headers.at(0).status, 200);
  EXPECT_EQ(recorder->data, "here");
  EXPECT_TRUE(log_.Contains("HttpTask::InternetStatusCallback> INTERNET_STATUS_REDIRECT /new"));
}

TEST_F(HttpTaskTest, CredentialsReachTheServerButNotTheLog) {
  ScriptedServer server([](ServerConnection& connection, const SeenRequest&, int) {
    connection.Send(Response(200, {"Content-Length: 2"}, "ok"));
  });
  std::string url = server.Url("/x");
  // Puts user info after "://". The server must receive the expected Authorization header, while
  // the log shows the user with a masked password.
  url.insert(url.find("://") + 3, "user:s3cret@");
  auto recorder = Run(url);
  EXPECT_EQ(recorder->result, kSOk);
  EXPECT_EQ(server.Requests().at(0).Header("authorization"), "Basic dXNlcjpzM2NyZXQ=");
  EXPECT_FALSE(log_.Contains("s3cret"));
  EXPECT_TRUE(log_.Contains("user:***@"));
}

}  // namespace
}  // namespace downloader::testing
