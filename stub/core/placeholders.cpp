/*
 * Fills the installer's parameter text and names its log file. ReplaceFirst swaps the first
 * occurrence of a placeholder. FindLaunchOnExitValue locates the LAUNCHONEXIT= value, and
 * ApplyInstallationId uses both to rewrite only that value. NewInstallationId makes a random
 * version-4 identifier, and the two path functions build the log folder and the log file path on
 * top of each other.
 */
#include "stub/core/placeholders.h"

#include <array>
#include <cstdio>
#include <exception>
#include <random>

#include "plat/folders.h"
#include "stub/core/folders.h"

namespace stubframework::utils {

bool ReplaceFirst(std::string& text, std::string_view placeholder, std::string_view value,
                  bool quoted) {
  // This also keeps out an empty placeholder, which find would match at position 0, putting the
  // value at the front.
  if (placeholder.size() < 3) return false;
  const std::size_t at = text.find(placeholder);
  if (at == std::string::npos) return false;
  std::string replacement;
  if (quoted) replacement += '"';
  replacement += value;
  if (quoted) replacement += '"';
  text.replace(at, placeholder.size(), replacement);
  return true;
}

std::optional<TextRange> FindLaunchOnExitValue(std::string_view params) {
  const std::size_t key = params.find(kLaunchOnExitKey);
  if (key == std::string_view::npos) return std::nullopt;
  TextRange range;
  range.begin = key + kLaunchOnExitKey.size();
  std::size_t from = range.begin;
  // Moving past the last quote keeps a quoted value whole. In X LAUNCHONEXIT="a b" Y the range is
  // [15, 20), the whole quoted text, rather than [15, 17), which would stop at the space inside
  // the quotes.
  if (const std::size_t quote = params.rfind('"'); quote != std::string_view::npos && quote >= from) {
    from = quote;
  }
  const std::size_t space = params.find(' ', from);
  range.end = space == std::string_view::npos ? params.size() : space;
  return range;
}

std::optional<std::string> ApplyInstallationId(std::string& params, std::string_view id) {
  const auto range = FindLaunchOnExitValue(params);
  if (!range) return std::nullopt;
  // Replacing inside a copy limits the change to this value, so a $GUID$ elsewhere in the
  // parameters stays as it is.
  std::string value = params.substr(range->begin, range->end - range->begin);
  ReplaceFirst(value, kGuidPlaceholder, id, false);
  params.replace(range->begin, range->end - range->begin, value);
  return value;
}

std::string NewInstallationId() {
  std::array<unsigned char, 16> bytes{};
  try {
    // std::random_device may throw when the system has no source, which lands in the fallback.
    std::random_device source;
    std::uniform_int_distribution<int> byte(0, 255);
    for (auto& b : bytes) b = static_cast<unsigned char>(byte(source));
  } catch (const std::exception&) {
    return std::string(kFallbackInstallationId);
  }
  bytes[6] = static_cast<unsigned char>((bytes[6] & 0x0F) | 0x40);  // version 4 (random)
  bytes[8] = static_cast<unsigned char>((bytes[8] & 0x3F) | 0x80);  // RFC 4122 variant
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // Hyphens before bytes 4, 6, 8 and 10 give the 8-4-4-4-12 grouping, 36 characters in all.
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", bytes[i]);
    text += hex;
  }
  return text;
}

std::string ProductLogFolder(std::string_view productId) {
  return WithTrailingSeparator(plat::GetFolder(plat::Folder::Temp)) + std::string(productId) +
         "_log/";
}

std::string InstallerLogFilePath(std::string_view productId, const debug::UtcTime& now) {
  return ProductLogFolder(productId) + "log_" + debug::CompactTimestamp(now) + ".txt";
}

}  // namespace stubframework::utils
