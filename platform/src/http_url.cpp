// URL splitting and the browser's user-agent text.
#include <curl/curl.h>
#include <sys/utsname.h>

#include <memory>

#include "plat/http.h"

namespace plat::http {

namespace {

// Lets UrlHandle free the libcurl URL handle when it goes out of scope.
struct UrlHandleDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlHandleDeleter>;

// Any failure, including a part the URL does not have, gives an empty string. libcurl's copy is
// freed after it is copied out.
std::string GetPart(CURLU* url, CURLUPart part, unsigned flags = 0) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, flags) != CURLUE_OK || !text) return {};
  std::string value(text);
  curl_free(text);
  return value;
}

Scheme SchemeOf(const std::string& name) {
  if (name == "http") return Scheme::Http;
  if (name == "https") return Scheme::Https;
  return Scheme::Other;
}

}  // namespace

std::uint32_t CrackUrl(const std::string& url, UrlParts& parts) {
  // Reset first, so every error return leaves the parts empty.
  parts = {};
  UrlHandle handle(curl_url());
  if (!handle) return kErrorNotEnoughMemory;
  if (url.find("://") == std::string::npos) return kErrorInternetUnrecognizedScheme;
  // CURLU_NON_SUPPORT_SCHEME lets schemes libcurl does not handle parse, and SchemeOf then reports
  // them as Other.
  if (curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
    return kErrorInternetInvalidUrl;

  parts.schemeName = GetPart(handle.get(), CURLUPART_SCHEME);
  parts.scheme = SchemeOf(parts.schemeName);
  parts.host = GetPart(handle.get(), CURLUPART_HOST);
  // "[::1]" becomes "::1"; CurlConnection::Origin adds the brackets back.
  if (parts.host.size() > 2 && parts.host.front() == '[' && parts.host.back() == ']')
    parts.host = parts.host.substr(1, parts.host.size() - 2);
  const std::string port = GetPart(handle.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT);
  if (!port.empty()) parts.port = static_cast<std::uint16_t>(std::stoul(port));
  parts.user = GetPart(handle.get(), CURLUPART_USER, CURLU_URLDECODE);
  parts.password = GetPart(handle.get(), CURLUPART_PASSWORD, CURLU_URLDECODE);
  parts.path = GetPart(handle.get(), CURLUPART_PATH);
  if (parts.path.empty()) parts.path.push_back('/');
  const std::string query = GetPart(handle.get(), CURLUPART_QUERY);
  if (!query.empty()) parts.path.append("?").append(query);
  return 0;
}

// The stub's pages run in WebKitGTK here, so the agent is the one that engine sends on this
// machine type.
std::uint32_t BrowserUserAgent(std::string& agent) {
  utsname names{};
  // Falls back to "x86_64" when uname fails.
  const std::string machine = uname(&names) == 0 ? names.machine : "x86_64";
  agent = "Mozilla/5.0 (X11; Linux " + machine + ") AppleWebKit/605.1.15 (KHTML, like Gecko)";
  return 0;
}

}  // namespace plat::http
