// payloadpack: packs the setup program's payload folder tree into the blob that the build
// compiles into the program, and checks blobs.
#include <cstdio>
#include <string>
#include <vector>

#include "setup/packer/packer.h"
#include "shared/ixa/payloadformat.h"
#include "shared/ixa/textconv.h"

namespace {

// Printed to stdout for a help request and to stderr for any command it cannot match.
constexpr const char* kUsage =
    "Usage:\n"
    "  payloadpack pack ROOT OUTPUT [FOLDER...]\n"
    "      Packs the files below the folder ROOT into the payload blob OUTPUT. Each FOLDER is a\n"
    "      payload path such as \"Files\\App64\"; when given, exactly these folders are packed\n"
    "      in this order (every file below ROOT must lie in one of them), else the whole tree.\n"
    "  payloadpack check BLOB\n"
    "      Exits with 1 and says why when BLOB is not a well-formed payload blob.\n"
    "  payloadpack list BLOB\n"
    "      Lists the files of BLOB with their sizes.\n"
    "  payloadpack --help\n"
    "Exit code 0 on success, 1 on any failure.\n";

// Returns the exit code 1 so callers can write "return Fail(...)".
int Fail(const std::string& message) {
  std::fprintf(stderr, "payloadpack: %s\n", message.c_str());
  return 1;
}

// An empty folder list packs the whole tree. The blob is written only when PackFolder reports no
// error, and the summary is printed only after the write succeeds.
int Pack(const std::string& root, const std::string& output, const std::vector<std::string>& folders) {
  packer::PackResult packed = packer::PackFolder(ixa::FromDiskPath(root), folders);
  if (!packed.error.empty()) return Fail(packed.error);
  if (!packer::WriteWholeFile(ixa::FromDiskPath(output), packed.blob))
    return Fail("cannot write " + output);
  std::printf("payloadpack: packed %zu files (%zu bytes) into %s\n", packed.fileCount,
              packed.blob.size(), output.c_str());
  return 0;
}

// Returns 0 once the file is read and CheckBlob finds no problem; otherwise it returns 1, which
// callers pass on as the exit code.
int ReadBlob(const std::string& path, std::vector<std::uint8_t>& blob) {
  if (!packer::ReadWholeFile(ixa::FromDiskPath(path), blob)) return Fail("cannot read " + path);
  if (std::string problem = packer::CheckBlob(blob); !problem.empty())
    return Fail(path + " is malformed: " + problem);
  return 0;
}

int Check(const std::string& path) {
  std::vector<std::uint8_t> blob;
  if (int failed = ReadBlob(path, blob)) return failed;
  std::printf("payloadpack: %s is well-formed\n", path.c_str());
  return 0;
}

int List(const std::string& path) {
  std::vector<std::uint8_t> blob;
  // The directory is read only after ReadBlob has checked the blob, and each size is right-aligned
  // in ten columns.
  if (int failed = ReadBlob(path, blob)) return failed;
  for (const auto& entry : ixa::ReadPayloadDirectory(blob.data(), blob.size()).entries)
    std::printf("%10u  %s\n", entry.size, entry.name.c_str());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  // Skips argv[0], so args[0] is the command.
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.empty()) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  const std::string& command = args[0];
  if (command == "--help" || command == "-h" || command == "help") {
    std::fputs(kUsage, stdout);
    return 0;
  }
  // Pack needs at least ROOT and OUTPUT; any further arguments become the folder list.
  if (command == "pack" && args.size() >= 3)
    return Pack(args[1], args[2], std::vector<std::string>(args.begin() + 3, args.end()));
  // Check and list take exactly one path; any other count falls through to the usage text and exit
  // code 1.
  if (command == "check" && args.size() == 2) return Check(args[1]);
  if (command == "list" && args.size() == 2) return List(args[1]);
  std::fputs(kUsage, stderr);
  return 1;
}
