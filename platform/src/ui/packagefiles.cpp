/*
 * Maps package-scheme addresses to files in the content folder and gives each file a MIME type.
 * PackageRelativePath strips the prefix, query and fragment and decodes each segment, refusing any
 * that could climb out. FileInsideFolder then resolves the real paths of both the folder and the
 * target and checks that one contains the other, so a symbolic link cannot lead outside.
 * MimeTypeForName picks the type from the last extension of the name.
 */
#include "packagefiles.h"

#include <sys/stat.h>

#include <climits>
#include <cstdlib>
#include <memory>

#include "plat/ascii.h"

namespace plat::ui::detail {

namespace {

// -1 marks a character that is not a hexadecimal digit.
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> PercentDecode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      out += text[i];
      continue;
    }
    // An escape needs two more characters: in "a%4", i = 1 and i + 2 = 3 equals the size, so it is
    // refused.
    if (i + 2 >= text.size()) return std::nullopt;
    const int high = HexValue(text[i + 1]);
    const int low = HexValue(text[i + 2]);
    if (high < 0 || low < 0) return std::nullopt;
    // Example: "%2F" gives 2 * 16 + 15 = 47, which is "/". It is rejected later with the other
    // decoded separators.
    out += static_cast<char>(high * 16 + low);
    i += 2;
  }
  return out;
}

std::optional<std::string> RealPath(const std::string& path) {
  std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr), &std::free);
  if (!resolved) return std::nullopt;
  return std::string(resolved.get());
}

}  // namespace

bool IsPackageUri(std::string_view uri) {
  return ascii::StartsWithIgnoringCase(uri, kPackagePrefix);
}

bool IsAllowedNavigation(std::string_view uri) {
  return IsPackageUri(uri) || uri == "about:blank" || uri == "about:srcdoc";
}

std::optional<std::string> PackageRelativePath(std::string_view uri) {
  if (!IsPackageUri(uri)) return std::nullopt;
  std::string_view path = uri.substr(kPackagePrefix.size());
  // When there is no query or fragment, find_first_of returns npos, and substr(0, npos) keeps all
  // the rest.
  path = path.substr(0, path.find_first_of("?#"));
  std::string relative;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view raw = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    auto segment = PercentDecode(raw);
    if (!segment) return std::nullopt;
    if (segment->empty() || *segment == ".") continue;
    // These checks run after decoding, so "%2e%2e" and "%2F" are refused as well. The
    // three-character view makes the NUL byte one of the characters searched for.
    if (*segment == ".." || segment->find_first_of(std::string_view("/\\\0", 3)) != std::string::npos)
      return std::nullopt;
    if (!relative.empty()) relative += '/';
    relative += *segment;
  }
  // A bare prefix, or one with only skipped segments, names no file.
  if (relative.empty()) return std::nullopt;
  return relative;
}

std::optional<std::string> FileInsideFolder(const std::string& folder, const std::string& relative) {
  auto root = RealPath(folder);
  auto target = RealPath(folder + "/" + relative);
  if (!root || !target) return std::nullopt;
  // The trailing slash stops a sibling such as "/pkg2" from matching the root "/pkg". A root of
  // "/" already ends in one.
  const std::string rootPrefix = *root == "/" ? *root : *root + "/";
  if (target->compare(0, rootPrefix.size(), rootPrefix) != 0) return std::nullopt;
  struct stat st {};
  // Directories and other files that are not regular are refused even when they lie inside.
  if (stat(target->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return target;
}

std::string MimeTypeForName(std::string_view name) {
  struct Type {
    std::string_view extension;
    std::string_view mime;
  };
  static constexpr Type kTypes[] = {
      {"html", "text/html; charset=utf-8"},
      {"htm", "text/html; charset=utf-8"},
      {"js", "text/javascript; charset=utf-8"},
      {"css", "text/css; charset=utf-8"},
      {"json", "application/json; charset=utf-8"},
      {"svg", "image/svg+xml"},
      {"png", "image/png"},
      {"jpg", "image/jpeg"},
      {"jpeg", "image/jpeg"},
      {"gif", "image/gif"},
      {"ico", "image/x-icon"},
      {"woff", "font/woff"},
      {"woff2", "font/woff2"},
  };
  // Only the last segment is searched for a dot, so "v1.2/app" has no extension and "a.tar.gz"
  // gives "gz". The extension is lowercased, so "PNG" matches.
  const std::size_t slash = name.find_last_of('/');
  const std::string_view base = slash == std::string_view::npos ? name : name.substr(slash + 1);
  const std::size_t dot = base.find_last_of('.');
  if (dot != std::string_view::npos) {
    const std::string extension = ascii::Lower(base.substr(dot + 1));
    for (const auto& type : kTypes)
      if (type.extension == extension) return std::string(type.mime);
  }
  return "application/octet-stream";
}

}  // namespace plat::ui::detail
