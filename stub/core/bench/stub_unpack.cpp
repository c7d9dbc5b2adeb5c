// Unpacks a ZIP archive (ordinary, or appended to an executable) into a folder with the stub's
// unpacking routine.
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "stub/core/unpack.h"

namespace {

void PrintUsage(std::FILE* out) {
  std::fputs(
      "Usage: stub_unpack [--progress] ARCHIVE DESTINATION\n"
      "Unpacks every entry of the ZIP archive at the end of ARCHIVE into DESTINATION.\n"
      "  --progress  print the entry count as the unpacking goes\n"
      "  --help      show this text\n"
      "Exit code 0 when every entry was unpacked, 1 otherwise, 2 for wrong usage.\n",
      out);
}

// Reports the unpacking's callbacks on stderr. Progress appears only with --progress, each count
// overwriting the last through the carriage return, and the line ends once index reaches count, as
// after "3/3"; errors and refused entries are printed either way.
class PrintingSink : public stubframework::zip::IUnpackSink {
 public:
  explicit PrintingSink(bool progress) : progress_(progress) {}
  void Progress(std::uint64_t index, std::uint64_t count) override {
    if (progress_) std::fprintf(stderr, "\r%llu/%llu", static_cast<unsigned long long>(index),
                                static_cast<unsigned long long>(count));
    if (progress_ && index == count) std::fputc('\n', stderr);
  }
  void Error(int systemError) override {
    std::fprintf(stderr, "stub_unpack: %s\n", std::strerror(systemError));
  }
  void Refused(std::uint64_t index, std::string_view name,
               stubframework::zip::EntryProblem problem) override {
    const std::string_view why = stubframework::zip::DescribeProblem(problem);
    std::fprintf(stderr, "stub_unpack: entry %llu \"%.*s\" refused: %.*s\n",
                 static_cast<unsigned long long>(index), static_cast<int>(name.size()),
                 name.data(), static_cast<int>(why.size()), why.data());
  }

 private:
  bool progress_;
};

}  // namespace

int main(int argc, char** argv) {
  bool progress = false;
  std::string paths[2];
  int count = 0;
  // --help or -h anywhere wins at once with exit 0, even after surplus arguments. The first two
  // other arguments are the archive and the destination; a third sets count to 3, which no later
  // argument changes, so the check below rejects it.
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
      PrintUsage(stdout);
      return 0;
    }
    if (std::strcmp(argv[i], "--progress") == 0) {
      progress = true;
    } else if (count < 2) {
      paths[count++] = argv[i];
    } else {
      count = 3;
    }
  }
  if (count != 2) {
    PrintUsage(stderr);
    return 2;
  }
  PrintingSink sink(progress);
  // A false result ends with exit 1 and one summary line, beside whatever the sink printed.
  if (!stubframework::zip::UnpackFile(paths[0], paths[1], &sink)) {
    std::fprintf(stderr, "stub_unpack: %s: not unpacked (no archive, or a damaged or refused entry)\n",
                 paths[0].c_str());
    return 1;
  }
  return 0;
}
