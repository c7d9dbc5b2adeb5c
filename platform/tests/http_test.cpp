#include "plat/http.h"

#include <gtest/gtest.h>

namespace plat::http {
namespace {

TEST(HttpUrlTest, SplitsAbsoluteUrls) {
  struct Case {
    const char* url;
    Scheme scheme;
    const char* host;
    std::uint16_t port;
    const char* user;
    const char* password;
    const char* path;
  };
  const Case cases[] = {
      {"http://example.com/pkg.bin", Scheme::Http, "example.com", 80, "", "", "/pkg.bin"},
      {"HTTPS://Example.com:8443/a/b?x=1&y=2#top", Scheme::Https, "Example.com", 8443, "", "", "/a/b?x=1&y=2"},
      {"http://user:p%40ss@127.0.0.1:8080", Scheme::Http, "127.0.0.1", 8080, "user", "p@ss", "/"},
      {"http://[::1]:81/x", Scheme::Http, "::1", 81, "", "", "/x"},
      {"ftp://example.com/pkg.bin", Scheme::Other, "example.com", 21, "", "", "/pkg.bin"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    UrlParts parts;
    ASSERT_EQ(CrackUrl(c.url, parts), 0u);
    EXPECT_EQ(parts.scheme, c.scheme);
    EXPECT_EQ(parts.host, c.host);
    EXPECT_EQ(parts.port, c.port);
    EXPECT_EQ(parts.user, c.user);
    EXPECT_EQ(parts.password, c.password);
    EXPECT_EQ(parts.path, c.path);
  }
}

TEST(HttpUrlTest, RefusesWhatIsNoAbsoluteUrl) {
  UrlParts parts;
  EXPECT_EQ(CrackUrl("example.com/pkg.bin", parts), kErrorInternetUnrecognizedScheme);
  EXPECT_EQ(CrackUrl("http://exa mple.com/", parts), kErrorInternetInvalidUrl);
  EXPECT_EQ(CrackUrl("http://example.com/a\r\nX-Injected: 1", parts), kErrorInternetInvalidUrl);
}

TEST(HttpUrlTest, RequestHeadersCannotCarryLineBreaks) {
  std::uint32_t error = 0;
  auto session = Session::Open("agent", error);
  auto connection = Connection::Open(*session, "127.0.0.1", 9, "", "", error);
  struct Quiet final : RequestObserver {
    void OnRequestStatus(const StatusEvent&) override {}
  } observer;
  auto request = Request::Open(*connection, "/", kFlagReload, observer, error);
  ASSERT_TRUE(request);
  EXPECT_EQ(request->AddHeader("If-Range: \"a\"\r\nX-Injected: 1"), kErrorInvalidParameter);
  EXPECT_EQ(request->AddHeader("Range: bytes=0-1"), 0u);
}

}  // namespace
}  // namespace plat::http
