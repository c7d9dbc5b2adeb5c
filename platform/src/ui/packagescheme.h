// The package scheme on a web context: "stubui://package/<path>" serves the files of one folder
// (see packagefiles.h for what is refused). UI thread only, like the context itself.
#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace plat::ui::detail {

inline constexpr const char* kPackageScheme = "stubui";

// What every response carries: the engine refuses loads from anywhere but the package (and
// inline data), so a page cannot fetch, embed or frame foreign content.
inline constexpr const char* kContentSecurityPolicy =
    "default-src stubui: 'unsafe-inline' 'unsafe-eval' data: blob:; connect-src stubui:; "
    "form-action stubui:";

// Registers the scheme on `context` (secure, local, CORS-enabled) for `folder`.
void RegisterPackageScheme(WebKitWebContext* context, const std::string& folder);

}  // namespace plat::ui::detail
