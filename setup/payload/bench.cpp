// payload_bench: how fast the payload's files reach the disk through the file layer (the copy
// loop of every file installation: 64 KiB chunks straight from the program image).
// Usage: payload_bench [TARGET_FOLDER] [ROUNDS]; prints the figures, exit code 1 on failure.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <string>
#include <vector>

#include "setup/payload/payload.h"
#include "shared/ixa/datafilesys.h"
#include "shared/ixa/textconv.h"
#include "shared/ixa/win32diskfilesys.h"

namespace {

constexpr std::uint32_t kChunk = 0x10000;

// Copies every payload file below `target`, keeping its folders; the byte count, or -1.
std::int64_t ExtractAll(DataFileSys& payload, Win32DiskFileSys& disk, const std::wstring& target) {
  std::vector<std::wstring> names;
  payload.Find(names, L"*.*", FileSys::kFindRecursive | FileSys::kFindFullPaths);
  std::int64_t bytes = 0;
  for (const auto& name : names) {
    std::wstring relative = name;
    for (auto& c : relative)
      if (c == L'\\') c = L'/';
    const std::wstring path = target + L"/" + relative;
    if (!disk.MakeDir(path.substr(0, path.rfind(L'/')))) return -1;
    IxaFilePtr source(payload.OpenRead(name));
    if (!source || !disk.CopyFrom(source.get(), path, kChunk)) return -1;
    bytes += source->GetSize();
  }
  return bytes;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--help") {
    std::puts("Usage: payload_bench [TARGET_FOLDER] [ROUNDS]\n"
              "Extracts the embedded payload into TARGET_FOLDER (default: ./payload_bench.out)\n"
              "ROUNDS times (default 20) and prints the time per round.");
    return 0;
  }
  const std::wstring target = ixa::FromDiskPath(argc > 1 ? argv[1] : "payload_bench.out");
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 20;
  DataFileSys payload(PayloadBlob());
  Win32DiskFileSys disk;
  std::int64_t bytes = 0;
  double best = 1e30, total = 0;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    bytes = ExtractAll(payload, disk, target);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (bytes < 0) {
      std::fprintf(stderr, "payload_bench: extracting into %s failed\n", ixa::ToDiskPath(target).c_str());
      return 1;
    }
    best = std::min(best, seconds);
    total += seconds;
  }
  std::printf("payload_bench: %lld bytes per round, %d rounds, best %.2f ms, mean %.2f ms, %.0f MB/s\n",
              static_cast<long long>(bytes), rounds, best * 1e3, total / rounds * 1e3,
              static_cast<double>(bytes) / best / 1e6);
  return 0;
}
