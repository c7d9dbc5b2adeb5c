// What the installer's parameter text learns from the stub: the log path, the stub's path and
// the installation identifier, and the "LAUNCHONEXIT=" value that carries the latter. Functions
// without state; any thread may call them.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "stub/core/debuglog.h"

namespace stubframework::utils {

inline constexpr std::string_view kLogFilePlaceholder = "$LOGFILE$";
inline constexpr std::string_view kStubPathPlaceholder = "$STUBPATH$";
inline constexpr std::string_view kGuidPlaceholder = "$GUID$";
inline constexpr std::string_view kLaunchOnExitKey = "LAUNCHONEXIT=";

// Used when the system cannot make an identifier.
inline constexpr std::string_view kFallbackInstallationId = "9C744C24-0382-430A-AF86-F520008F5C6F";

// Replaces the first occurrence of `placeholder` by `value`, in double quotes when `quoted`.
// Placeholders shorter than 3 characters are never replaced. True when one was replaced.
bool ReplaceFirst(std::string& text, std::string_view placeholder, std::string_view value,
                  bool quoted);

struct TextRange {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// Where the "LAUNCHONEXIT=" value lies: from right after the first key to the next space after
// the last double quote that follows it (or to the end). nullopt when the key is absent.
std::optional<TextRange> FindLaunchOnExitValue(std::string_view params);

// Puts the installation identifier in place of "$GUID$" inside the "LAUNCHONEXIT=" value only.
// Returns the value as it now reads, nullopt when the parameters have none.
std::optional<std::string> ApplyInstallationId(std::string& params, std::string_view id);

// A new random identifier, 36 characters of lower-case hexadecimal with hyphens; the fixed
// fallback when the system's random source fails.
std::string NewInstallationId();

// The folder of kept logs: the product id followed by "_log" in the user's temporary folder,
// with a trailing separator. Not created.
std::string ProductLogFolder(std::string_view productId);

// The installer's log file in that folder: "log_" + compact timestamp + ".txt".
std::string InstallerLogFilePath(std::string_view productId, const debug::UtcTime& now);

}  // namespace stubframework::utils
