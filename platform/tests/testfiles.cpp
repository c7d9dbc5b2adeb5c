/*
 * Reads a whole file as raw bytes, and writes one whole and optionally executable.
 */
#include "testfiles.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>

namespace plat::testing {

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // The stream iterators copy every byte; a file that fails to open yields "".
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool WriteFile(const std::string& path, const std::string& content, bool executable) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    if (!out.flush()) return false;
  }
  return !executable || ::chmod(path.c_str(), 0755) == 0;
}

}  // namespace plat::testing
