// Where an address of the package scheme leads in the content folder, and what type its file
// has. Pure functions over paths; any thread.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plat::ui::detail {

inline constexpr std::string_view kPackagePrefix = "stubui://package/";

// Whether `uri` names something in the package ("stubui://package/..."). The scheme and host
// are compared without regard to case, as the engine may spell them either way.
bool IsPackageUri(std::string_view uri);

// Whether a frame may go to `uri`: package addresses, and the empty documents of new frames
// ("about:blank", "about:srcdoc"). Everything else (http, file, data, blob ...) is refused.
bool IsAllowedNavigation(std::string_view uri);

// The path below the content folder that a package address names: the query and fragment are
// dropped, each segment is percent-decoded, empty and "." segments are skipped. nullopt for
// anything that could leave the folder or name no file: a ".." segment, a decoded "/" or "\",
// a NUL, a bad escape, or no segment at all.
std::optional<std::string> PackageRelativePath(std::string_view uri);

// The file that `relative` names inside `folder`, with every symbolic link resolved; nullopt
// when it does not exist, is not a regular file, or lies outside the folder.
std::optional<std::string> FileInsideFolder(const std::string& folder, const std::string& relative);

// The MIME type for a file name from its extension; "application/octet-stream" when unknown.
// Text types carry "; charset=utf-8", the encoding of the package's pages and scripts.
std::string MimeTypeForName(std::string_view name);

}  // namespace plat::ui::detail
