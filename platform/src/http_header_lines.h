// Response header lines as they arrive. Called on the transfer thread with Transport::mutex()
// held (the state's guarded fields change).
#pragma once

#include <string>

#include "http_request_state.h"

namespace plat::http::detail {

// Takes one raw header line (with its line break) into the request's state: a status line
// starts a new response, the blank line ends one (an interim answer or a followed redirect
// becomes an event, any other makes the headers final), every other line is a "name: value".
void TakeHeaderLine(RequestState& state, const std::string& line);

}  // namespace plat::http::detail
