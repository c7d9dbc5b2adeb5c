/*
 * Turns an archive entry's name into a relative path below the destination, refusing names that
 * could leave it, and finds symbolic links along the existing part of a path.
 */
#include "stub/core/entrypath.h"

#include <string>
#include <system_error>

namespace stubframework::zip {

namespace {

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool IsAsciiLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::optional<EntryPath> SafeEntryPath(std::string_view name) {
  if (EntryNameTooLong(name)) return std::nullopt;
  if (name.empty() || IsSeparator(name.front())) return std::nullopt;
  if (name.size() >= 2 && IsAsciiLetter(name[0]) && name[1] == ':') return std::nullopt;

  EntryPath result;
  result.isDirectory = IsSeparator(name.back());
  std::size_t start = 0;
  // The <= makes the loop take the piece after the last separator too; empty and "." pieces are
  // skipped. Example: "dir/./sub/" gives "dir/sub" as a folder, while "a/../b" is refused though
  // it stays inside.
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    const std::string_view part = name.substr(start, end - start);
    if (part == "..") return std::nullopt;
    if (!part.empty() && part != ".") result.relative /= std::string(part);
    start = end + 1;
  }
  return result;
}

std::optional<std::filesystem::path> FindLinkOnPath(const std::filesystem::path& destination,
                                                    const std::filesystem::path& relative) {
  std::filesystem::path current = destination;
  // Components are checked from the top down, so the link nearest the destination is the one
  // returned.
  for (const auto& part : relative) {
    current /= part;
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(current, ec);
    if (ec || !std::filesystem::exists(status)) return std::nullopt;  // nothing further exists
    if (std::filesystem::is_symlink(status)) return current;
  }
  return std::nullopt;
}

}  // namespace stubframework::zip
