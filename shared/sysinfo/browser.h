// The browser look-up behind scOpenInBrowser, with its last resort passed in so that tests
// can stand in for the toolkit's launcher.
#pragma once

#include <functional>
#include <string>

namespace scBrowser {

using LastResort = std::function<bool(const std::string& address)>;

bool Open(const std::string& address, const LastResort& lastResort);

}  // namespace scBrowser
