// Whole files for tests: what a program left on disk, and the files a test sets up.
#pragma once

#include <string>

namespace plat::testing {

// The whole file, or "" when it cannot be read.
std::string ReadFile(const std::string& path);
// Creates or replaces the file with exactly `content`; runnable by everyone when asked.
// False when it could not be written whole.
bool WriteFile(const std::string& path, const std::string& content, bool executable = false);

}  // namespace plat::testing
