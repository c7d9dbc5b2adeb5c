// qmstamp: writes the distribution code into a program file (a build step).
#include <cstdio>
#include <cstring>
#include <string>

#include "shared/app/distributioncode.h"

namespace {

void PrintUsage(std::FILE* out) {
  std::fputs(
      "Usage: qmstamp PROGRAM CODE\n"
      "       qmstamp --read PROGRAM\n"
      "Writes the one-character distribution code CODE (D, E or M) into PROGRAM, or prints the\n"
      "code that PROGRAM carries (B when it carries none).\n",
      out);
}

}  // namespace

// There are three forms. "--help" or "-h" prints usage and exits 0, "--read" prints the stored
// code, and PROGRAM CODE stamps. Any other shape, or a code IsAcceptedDistributionCode rejects,
// prints usage to stderr and exits 2.
int main(int argc, char** argv) {
  if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
    PrintUsage(stdout);
    return 0;
  }
  // "--read" is matched first, so a program with that name cannot be stamped.
  if (argc == 3 && std::strcmp(argv[1], "--read") == 0) {
    std::printf("%c\n", qm::ReadDistributionCode(argv[2]));
    return 0;
  }
  if (argc != 3 || std::strlen(argv[2]) != 1 ||
      !qm::IsAcceptedDistributionCode(static_cast<unsigned char>(argv[2][0]))) {
    PrintUsage(stderr);
    return 2;
  }
  // A truthy result carries the error text, and a failed stamp exits 1.
  if (const auto error = qm::StampDistributionCode(argv[1], argv[2][0])) {
    std::fprintf(stderr, "qmstamp: %s\n", error->c_str());
    return 1;
  }
  return 0;
}
