// The client's error numbers (plat/status.h) for libcurl's failures. Pure functions: any thread.
#pragma once

#include <curl/curl.h>

#include <cstdint>

namespace plat::http::detail {

// 0 for success and for a body that ended before its announced end (the reader, who knows how
// much it expected, decides about the rest).
std::uint32_t MapCurlError(CURLcode code);

}  // namespace plat::http::detail
