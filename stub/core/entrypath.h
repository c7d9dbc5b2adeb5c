// Where an archive entry may be unpacked: always below the destination folder.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

namespace stubframework::zip {

// Longest entry name taken from an archive, in bytes. Longer names are refused, not cut: a cut
// name would be another file's, or a folder's without its separator (an empty file).
inline constexpr std::size_t kMaxEntryNameBytes = 259;

inline bool EntryNameTooLong(std::string_view name) { return name.size() > kMaxEntryNameBytes; }

struct EntryPath {
  std::filesystem::path relative;  // below the destination; empty for the destination itself
  bool isDirectory = false;        // the name ended with a separator
};

// The entry's path relative to the destination, with "/" and "\" both taken as separators.
// nullopt for names that could reach outside (absolute names, drive letters, ".." components)
// and for names over the length limit.
std::optional<EntryPath> SafeEntryPath(std::string_view name);

// The first existing symbolic link on the way from `destination` down to `destination` /
// `relative` (the last component included), or nullopt when there is none.
std::optional<std::filesystem::path> FindLinkOnPath(const std::filesystem::path& destination,
                                                    const std::filesystem::path& relative);

}  // namespace stubframework::zip
