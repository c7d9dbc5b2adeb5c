#include "stub/telemetry/messageclient.h"

#include <gtest/gtest.h>

#include <string>

#include "recordingserver.h"

namespace stubframework::core {
namespace {

using telemetrytest::Behaviour;
using telemetrytest::RecordingServer;
using telemetrytest::ScopedEnv;

// No proxy from the machine running the tests may come between client and server.
class MessageClientTest : public ::testing::Test {
  telemetrytest::NoProxyFromTheMachine noProxy_;
};

TEST_F(MessageClientTest, SendsTheVerbPathAgentHeaderAndBody) {
  for (const char* verb : {"POST", "PUT"}) {
    RecordingServer server;
    const std::string body = std::string("<a>\xE4\xB8\xAD</a>") + std::string(200000, 'x');
    EXPECT_TRUE(MessageClient(server.Base()).Send(body, "/v1/logAnalytics", verb));
    const auto requests = server.Requests(1);
    ASSERT_EQ(requests.size(), 1u) << verb;
    const auto& r = requests[0];
    EXPECT_EQ(r.verb, verb);
    EXPECT_EQ(r.target, "/v1/logAnalytics");
    EXPECT_EQ(r.Header("User-Agent"), "Brenwick Message Client/1.0");
    // Exactly the one header line, written as it is, and no other content type.
    int contentTypes = 0;
    for (const auto& line : r.headerLines)
      if (line.rfind("Content-Type", 0) == 0 || line.rfind("content-type", 0) == 0) {
        ++contentTypes;
        EXPECT_EQ(line, "Content-Type:application/xml");
      }
    EXPECT_EQ(contentTypes, 1);
    EXPECT_FALSE(r.Has("Expect"));
    EXPECT_EQ(r.body, body);
  }
}

TEST_F(MessageClientTest, FailsWhenTheServiceRefuses) {
  const std::string base = "http://127.0.0.1:" + std::to_string(telemetrytest::UnusedPort());
  EXPECT_FALSE(MessageClient(base).Send("<x/>", "/v1/logAnalytics", "POST"));
  EXPECT_FALSE(MessageClient("").Send("<x/>", "/v1/logAnalytics", "POST"));
}

// The answer is never read: a silent, a garbled or a huge one does not matter once the request
// went out, and none holds the caller beyond the time-out.
TEST_F(MessageClientTest, CountsASentRequestWhateverTheAnswer) {
  struct Case {
    const char* name;
    Behaviour behaviour;
    std::string answer;
  } cases[] = {
      {"silent", Behaviour::Silent, ""},
      {"garbage", Behaviour::Garbage, ""},
      {"100 MB", Behaviour::Answer, std::string(100 * 1024 * 1024, 'z')},
  };
  for (const auto& c : cases) {
    RecordingServer server(c.behaviour, c.answer);
    EXPECT_TRUE(MessageClient(server.Base()).Send("<x/>", "/v1/logUserActivity", "POST")) << c.name;
    EXPECT_EQ(server.Requests(1).size(), 1u) << c.name;
  }
}

TEST_F(MessageClientTest, GoesThroughTheProxyOfTheEnvironment) {
  RecordingServer proxy;
  ScopedEnv useProxy("http_proxy", proxy.Base());
  EXPECT_TRUE(MessageClient("http://telemetry.invalid:8080").Send("<x/>", "/v1/logAnalytics", "POST"));
  const auto requests = proxy.Requests(1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].target, "http://telemetry.invalid:8080/v1/logAnalytics");
  EXPECT_EQ(requests[0].body, "<x/>");
}

TEST_F(MessageClientTest, LeavesOutTheProxyForHostsOnTheNoProxyList) {
  RecordingServer proxy;
  RecordingServer service;
  ScopedEnv useProxy("http_proxy", proxy.Base());
  ScopedEnv bypass("no_proxy", "localhost,127.0.0.1");
  EXPECT_TRUE(MessageClient(service.Base()).Send("<x/>", "/v1/logAnalytics", "POST"));
  EXPECT_EQ(service.Requests(1).size(), 1u);
  EXPECT_TRUE(proxy.Requests().empty());
}

}  // namespace
}  // namespace stubframework::core
