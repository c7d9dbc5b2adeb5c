// webstub: the download-and-install stub of Figmora. For now it unpacks its page package into
// a fresh temporary folder, reports where, and cleans up again.
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "stub/core/debuglog.h"
#include "stub/core/uipackage.h"

namespace {

constexpr const char* kUsage =
    "Usage: webstub [--help]\n"
    "The Figmora installer by Tessaly.\n"
    "Unpacks the installer's pages into a fresh temporary folder, lists them and removes them\n"
    "again when it ends; the run's log is kept in a temporary folder of its own meanwhile.\n"
    "  --help  show this text\n"
    "Exit code 0 when the pages were unpacked, 1 when they could not be.\n";

bool WantsHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0 ||
        std::strcmp(argv[i], "/?") == 0) {
      return true;
    }
  }
  return false;
}

void ListPages(const std::string& folder) {
  std::error_code ec;
  for (std::filesystem::recursive_directory_iterator it(folder, ec), end; !ec && it != end;
       it.increment(ec)) {
    if (it->is_regular_file(ec)) {
      std::printf("  %s\n", std::filesystem::relative(it->path(), folder).c_str());
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (WantsHelp(argc, argv)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  stubframework::debug::DebugLog log;
  if (log.path().empty()) std::fputs("webstub: no log for this run (no temporary folder)\n", stderr);

  stubframework::core::UiPackage package(log);
  if (!package.extracted()) {
    std::fputs("webstub: the installer's pages could not be unpacked from this program "
               "(missing or damaged package)\n",
               stderr);
    return 1;
  }
  std::printf("Unpacked the installer's pages into %s\n", package.folder().c_str());
  ListPages(package.folder());
  std::printf("Log of this run (removed with it): %s\n", log.path().c_str());
  std::puts("Cleaning up.");
  return 0;
}
