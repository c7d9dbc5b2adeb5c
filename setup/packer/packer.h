// Packing a folder tree into a payload blob, and checking a blob.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "shared/ixa/payloadformat.h"

namespace packer {

struct PackResult {
  std::vector<std::uint8_t> blob;
  std::size_t fileCount = 0;
  std::string error;  // empty on success
};

// The files below `root` (a disk folder). With `folders` (payload paths such as "Files\App64"),
// exactly those folders' trees in that order; every file below `root` must lie in one of them.
// Without, the whole tree. Files come before sub-folders, each group by name.
PackResult PackFolder(const std::wstring& root, const std::vector<std::string>& folders);

// Empty when `blob` is sound, else what is wrong with it.
std::string CheckBlob(const std::vector<std::uint8_t>& blob);

bool ReadWholeFile(const std::wstring& path, std::vector<std::uint8_t>& bytes);
bool WriteWholeFile(const std::wstring& path, const std::vector<std::uint8_t>& bytes);

}  // namespace packer
