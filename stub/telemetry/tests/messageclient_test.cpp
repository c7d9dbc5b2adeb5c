/*
 * Sends requests with MessageClient to local test servers and checks what arrives: the verb,
 * target, headers and body. It also checks proxy routing from the environment and the result when
 * the server refuses, stays silent or answers badly. RecordingServer captures each request, and
 * ScopedEnv sets proxy variables for one test. The fixture member keeps the machine's own proxy
 * settings out of every test. The tests expect Send to return true once the request went out, and
 * false when no connection or trusted TLS session is made.
 */
#include "stub/telemetry/messageclient.h"

#include <gtest/gtest.h>

#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <thread>

#include "recordingserver.h"
#include "sandbox.h"
#include "loopback.h"
#include "serverprocess.h"

namespace stubframework::core {
namespace {

using telemetrytest::Behaviour;
using telemetrytest::RecordingServer;
using telemetrytest::ScopedEnv;

// No proxy from the machine running the tests may come between client and server.
class MessageClientTest : public ::testing::Test {
  // Held for each test's whole life, so it is in effect before any client is made.
  telemetrytest::NoProxyFromTheMachine noProxy_;
};

TEST_F(MessageClientTest, SendsTheVerbPathAgentHeaderAndBody) {
  // Both verbs take the same path; a fresh server per verb keeps each request list to one entry.
  for (const char* verb : {"POST", "PUT"}) {
    RecordingServer server;
    // 200000 filler bytes after a short tag with raw high bytes check that a large body arrives
    // byte for byte.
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
    // Both spellings are counted, so a second Content-Type line in lower case would also show up.
    for (const auto& line : r.headerLines)
      if (line.rfind("Content-Type", 0) == 0 || line.rfind("content-type", 0) == 0) {
        ++contentTypes;
        EXPECT_EQ(line, "Content-Type:application/xml");
      }
    EXPECT_EQ(contentTypes, 1);
    // No Expect header may be sent, so the client does not wait for the server to confirm before
    // sending the large body.
    EXPECT_FALSE(r.Has("Expect"));
    EXPECT_EQ(r.body, body);
  }
}

// An empty body is an empty body, never whatever the process's standard input holds.
TEST_F(MessageClientTest, SendsAnEmptyBodyAsEmpty) {
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  // The pipe holds four bytes and its write end is closed, so anything reading standard input
  // would get "junk".
  ASSERT_EQ(write(pipeEnds[1], "junk", 4), 4);
  close(pipeEnds[1]);
  // Standard input is replaced only around the Send call and then restored, so later tests read
  // the real one.
  const int savedInput = dup(0);
  dup2(pipeEnds[0], 0);
  close(pipeEnds[0]);
  RecordingServer server;
  const bool sent = MessageClient(server.Base()).Send(std::string_view(), "/v1/logAnalytics", "POST");
  dup2(savedInput, 0);
  close(savedInput);
  EXPECT_TRUE(sent);
  const auto requests = server.Requests(1);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body, "");
  // The request still states a zero length, so the server does not wait for a body.
  EXPECT_EQ(requests[0].Header("Content-Length"), "0");
}

TEST_F(MessageClientTest, FailsWhenTheServiceRefuses) {
  // A port with nothing listening makes the connection fail; an empty base gives no host at all.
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
  // The .invalid name never resolves, so success shows the request reached the proxy, which
  // records the full URL as its target.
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
  // The proxy must have recorded nothing once the service has its request.
  EXPECT_TRUE(proxy.Requests().empty());
}

// A TLS server of the openssl tool with a certificate that nobody vouches for.
class UntrustedTlsServer {
 public:
  explicit UntrustedTlsServer(const std::string& folder) : port_(telemetrytest::UnusedPort()) {
    const std::string key = folder + "/key.pem";
    const std::string cert = folder + "/cert.pem";
    const std::string make = "openssl req -x509 -newkey rsa:2048 -nodes -days 1 -subj /CN=127.0.0.1 -keyout " +
                             key + " -out " + cert + " >/dev/null 2>&1";
    if (std::system(make.c_str()) != 0) return;
    const std::string accept = "127.0.0.1:" + std::to_string(port_);
    pid_ = plat::testing::StartServerProcess(
        {"openssl", "s_server", "-quiet", "-www", "-accept", accept, "-cert", cert, "-key", key},
        folder + "/s_server.log");
    // Ready once it takes connections (at most 10 s).
    for (int attempt = 0; attempt < 200 && !listening_; ++attempt) {
      listening_ = plat::testing::CanConnect(port_);
      if (!listening_) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }
  ~UntrustedTlsServer() { plat::testing::StopServerProcess(pid_); }
  bool listening() const { return listening_; }
  std::string Base() const { return "https://127.0.0.1:" + std::to_string(port_); }

 private:
  int port_;
  pid_t pid_ = -1;
  bool listening_ = false;
};

TEST_F(MessageClientTest, RefusesAServiceWhoseCertificateIsNotTrusted) {
  plat::testing::Sandbox sandbox;
  UntrustedTlsServer server(sandbox.root());
  if (!server.listening()) GTEST_SKIP() << "the openssl tool could not run a TLS server";
  // The server takes connections, so a false result comes from the certificate check and not from
  // a refused connection.
  EXPECT_FALSE(MessageClient(server.Base()).Send("<x/>", "/v1/logAnalytics", "POST"));
}

}  // namespace
}  // namespace stubframework::core
