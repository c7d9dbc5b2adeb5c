// The request handle over a RequestState. Its calls may come from any thread (the caller's or a
// notification handler's); each takes Transport::mutex().
#pragma once

#include <memory>

#include "http_request_state.h"
#include "plat/http.h"

namespace plat::http::detail {

// The caller's handle of a request that the transfer thread will run once it is sent.
std::unique_ptr<Request> MakeRequest(std::shared_ptr<RequestState> state);

}  // namespace plat::http::detail
