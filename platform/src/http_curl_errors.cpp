// libcurl's failures as the client's error numbers, and the client's words for them.
#include "http_curl_errors.h"

#include "plat/http.h"

namespace plat::http {

namespace detail {

namespace {

// The client's error numbers for libcurl's failures. Where several failures share a number, the
// first row gives the number its words.
struct CurlError {
  CURLcode code;
  std::uint32_t error;
};
constexpr CurlError kCurlErrors[] = {
    {CURLE_OUT_OF_MEMORY, kErrorNotEnoughMemory},
    {CURLE_UNSUPPORTED_PROTOCOL, kErrorInternetUnrecognizedScheme},
    {CURLE_URL_MALFORMAT, kErrorInternetInvalidUrl},
    {CURLE_COULDNT_RESOLVE_HOST, kErrorInternetNameNotResolved},
    {CURLE_COULDNT_RESOLVE_PROXY, kErrorInternetNameNotResolved},
    {CURLE_COULDNT_CONNECT, kErrorInternetCannotConnect},
    {CURLE_OPERATION_TIMEDOUT, kErrorInternetTimeout},
    {CURLE_TOO_MANY_REDIRECTS, kErrorHttpRedirectFailed},
    {CURLE_SSL_CONNECT_ERROR, kErrorInternetSecurityChannelError},
    {CURLE_PEER_FAILED_VERIFICATION, kErrorWinHttpSecureFailure},
    {CURLE_SSL_CERTPROBLEM, kErrorWinHttpSecureFailure},
    {CURLE_SSL_CACERT_BADFILE, kErrorWinHttpSecureFailure},
    {CURLE_RECV_ERROR, kErrorInternetConnectionReset},
    {CURLE_SEND_ERROR, kErrorInternetConnectionReset},
    {CURLE_ABORTED_BY_CALLBACK, kErrorInternetOperationCancelled},
    {CURLE_GOT_NOTHING, kErrorHttpInvalidServerResponse},
    {CURLE_WEIRD_SERVER_REPLY, kErrorHttpInvalidServerResponse},
    {CURLE_BAD_CONTENT_ENCODING, kErrorHttpInvalidServerResponse},
};

}  // namespace

std::uint32_t MapCurlError(CURLcode code) {
  if (code == CURLE_OK || code == CURLE_PARTIAL_FILE) return 0;
  for (const CurlError& row : kCurlErrors)
    if (row.code == code) return row.error;
  return kErrorInternetInternalError;
}

}  // namespace detail

std::string ErrorText(std::uint32_t error) {
  for (const detail::CurlError& row : detail::kCurlErrors)
    if (row.error == error) return curl_easy_strerror(row.code);
  return {};
}

}  // namespace plat::http
