/*
 * Turns each raw response header line into request state. Status lines reset the collected
 * headers, name-value lines are kept with lowercased names, and the blank line decides whether the
 * response was interim, a followed redirect or final.
 */
#include "http_header_lines.h"

#include <cstdlib>

#include "plat/ascii.h"

namespace plat::http::detail {

namespace {

bool IsFollowedRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

}  // namespace

void TakeHeaderLine(RequestState& state, const std::string& line) {
  if (line.rfind("HTTP/", 0) == 0) {
    state.responseHeaders.clear();
    const auto space = line.find(' ');
    // Reads the number after the first space: "HTTP/1.1 404 Not Found" gives 404, and a line with
    // no space gives -1.
    state.status = space == std::string::npos ? -1 : std::atoi(line.c_str() + space + 1);
    return;
  }
  const std::string trimmed = ascii::Trim(line);
  if (trimmed.empty()) {
    std::string location;
    for (const auto& [name, value] : state.responseHeaders)
      if (name == "location") location = value;
    if (state.status >= 100 && state.status < 200) {
      state.events.push_back({Status::IntermediateResponse, {}, 0});
    } else if (IsFollowedRedirect(state.status) && !location.empty()) {
      state.events.push_back({Status::Redirect, location, 0});
    } else {
      state.headersFinal = true;
    }
    return;
  }
  const auto colon = trimmed.find(':');
  if (colon != std::string::npos)
    state.responseHeaders.emplace_back(ascii::Lower(ascii::Trim(trimmed.substr(0, colon))),
                                       ascii::Trim(trimmed.substr(colon + 1)));
}

}  // namespace plat::http::detail
