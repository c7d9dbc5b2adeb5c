// The archive of the error report: one DEFLATE (level 9) entry per file, named by the file's own
// name. Any thread may call it; it touches only the files it is given.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace stubframework::core {

// Writes `zipPath` (which must not exist) holding each file of `files` in order. Two files of
// the same name get the later ones a ".2", ".3", ... suffix. False, with no archive left, when
// a file cannot be read whole or the archive cannot be written.
// The file's bytes; nothing when it cannot be opened or read to its end.
std::optional<std::string> ReadWholeFile(const std::string& path);

bool WriteLogArchive(const std::vector<std::string>& files, const std::string& zipPath);

}  // namespace stubframework::core
