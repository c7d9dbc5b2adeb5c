// blockmeta FILE [OUT]: writes the block-hash meta of FILE (what is published beside a package
// as its URL + ".meta").
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "plat/sha1.h"
#include "stub/downloader/downloadmeta.h"
#include "stub/downloader/file.h"

namespace {

// Goes to stdout for --help and to stderr when the arguments are wrong.
constexpr const char* kUsage =
    "Usage: blockmeta FILE [OUT]\n"
    "Writes the block-hash meta of FILE to OUT (default: FILE.meta): the size as a 64-bit\n"
    "little-endian number, then the SHA-1 digest of every 1 MiB block.\n";

// Hashes FILE one read at a time, one digest per non-empty read, and adds each read count to the
// size. When every read but the last fills the block, a file of two and a half blocks gives three
// digests, the last one over the half block.
bool BuildMeta(const std::string& path, downloader::DownloadMeta& meta, std::string& problem) {
  std::uint32_t error = 0;
  auto file = downloader::File::OpenExisting(path, error);
  if (!file) {
    problem = "cannot open " + path + " (error " + std::to_string(error) + ")";
    return false;
  }
  downloader::Buffer block;
  // The block buffer is allocated once and reused for every read; the cast narrows kBlockSize to
  // 32 bits.
  if (!block.SetSize(static_cast<std::uint32_t>(downloader::kBlockSize))) {
    problem = "out of memory";
    return false;
  }
  // Cleared first so that a reused meta keeps no earlier size or digests.
  meta = {};
  for (;;) {
    std::uint32_t read = 0;
    if ((error = file->Read(block.data(), block.size(), read)) != 0) {
      problem = "cannot read " + path + " (error " + std::to_string(error) + ")";
      return false;
    }
    // A read of 0 ends the file, so an empty file succeeds with size 0 and no digests.
    if (read == 0) return true;
    downloader::Digest digest;
    if (!plat::ComputeSha1(block.data(), read, digest)) {
      problem = "SHA-1 failed";
      return false;
    }
    meta.digests.push_back(digest);
    meta.size += read;
  }
}

// Written beside the target first, so a failed run never leaves half a meta behind.
bool WriteMeta(const std::string& out, const downloader::DownloadMeta& meta, std::string& problem) {
  const auto bytes = downloader::SerializeDownloadMeta(meta);
  const std::string partial = out + ".partial";
  {
    std::ofstream stream(partial, std::ios::binary | std::ios::trunc);
    stream.write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
    // The stream's failure state is sticky, so a failed open or write also shows up here, and the
    // partial file is removed.
    if (!stream.flush()) {
      problem = "cannot write " + out;
      std::error_code ignored;
      std::filesystem::remove(partial, ignored);
      return false;
    }
  }
  std::error_code code;
  // Replaces an existing OUT only once the whole meta is on disk.
  std::filesystem::rename(partial, out, code);
  if (code) {
    problem = "cannot write " + out + ": " + code.message();
    std::filesystem::remove(partial, code);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h"))) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (argc < 2 || argc > 3) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  const std::string path = argv[1];
  const std::string out = argc == 3 ? argv[2] : path + ".meta";
  downloader::DownloadMeta meta;
  std::string problem;
  // WriteMeta runs only after BuildMeta succeeds; whichever one fails fills in problem.
  if (!BuildMeta(path, meta, problem) || !WriteMeta(out, meta, problem)) {
    std::fprintf(stderr, "blockmeta: %s\n", problem.c_str());
    return 1;
  }
  std::printf("%s: %lld bytes, %zu blocks\n", out.c_str(), static_cast<long long>(meta.size),
              meta.digests.size());
  return 0;
}
