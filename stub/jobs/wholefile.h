// Files that must appear whole or not at all: written beside their place under a fresh name
// that is created exclusively, then renamed over it. Any thread; calls share nothing.
#pragma once

#include <string>
#include <string_view>

namespace stubframework::jobs {

// Reads a whole file of at most `limit` bytes; false (with the reason) otherwise.
bool ReadSmallFile(const std::string& path, std::size_t limit, std::string& content,
                   std::string& reason);

// Writes `content` as the file `path`, replacing what is there in one step. `ownerOnly` gives
// the file read and write rights for its owner alone (private keys). False with the reason.
bool WriteFileWhole(const std::string& path, std::string_view content, bool ownerOnly,
                    std::string& reason);

}  // namespace stubframework::jobs
