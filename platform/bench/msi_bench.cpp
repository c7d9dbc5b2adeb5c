// Installing an installer database of 200 MiB in 500 files, against msiextract unpacking the
// same package. Builds the package with wixl in a private temporary folder first (slow: it
// compresses), then times each way three times and prints the best of each and their ratio.
// Prints figures only; run by hand: msi_bench [MiB] [files]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "plat/folders.h"
#include "plat/msiinstall.h"
#include "plat/process.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Files of half random, half repetitive bytes, so that compression has work of both kinds.
bool WriteSources(const fs::path& dir, std::size_t totalBytes, int files) {
  // A fixed seed gives the same bytes on every run, so packages built at different times compress
  // alike and their timings compare.
  std::mt19937_64 random(42);
  // The remainder of the division is dropped: 200 MiB in 500 files gives 419430 bytes each, 200
  // bytes short of the total.
  const std::size_t each = totalBytes / files;
  std::vector<char> data(each);
  for (int i = 0; i < files; ++i) {
    for (std::size_t j = 0; j < each; j += 8) {
      // Blocks of 4096 bytes alternate. An even block (j/4096 even) repeats the byte i % 251, and
      // an odd block takes one random draw per 8 bytes. For example, j = 4096 falls in block 1, so
      // it is random.
      std::uint64_t word = (j / 4096) % 2 ? random() : 0x0101010101010101ull * (i % 251);
      // The bound on j + k stops the last word at the buffer's end when `each` is not a multiple
      // of 8. Shifting by 8*k lays the word out low byte first, whatever the host's byte order.
      for (std::size_t k = 0; k < 8 && j + k < each; ++k) data[j + k] = static_cast<char>(word >> (8 * k));
    }
    // The buffer is reused across files without clearing, which is sound only because the loop
    // above rewrites every byte of it.
    std::ofstream out(dir / ("src" + std::to_string(i)), std::ios::binary);
    if (!out.write(data.data(), static_cast<std::streamsize>(data.size()))) return false;
  }
  return true;
}

bool BuildPackage(const fs::path& dir, int files) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
      "<Wix xmlns=\"http://schemas.microsoft.com/wix/2006/wi\">\n"
      "<Product Id=\"*\" Name=\"Bench\" Language=\"1033\" Version=\"1.0.0\" Manufacturer=\"Maker\" "
      "UpgradeCode=\"12345678-1234-1234-1234-123456789012\">\n"
      "<Package InstallerVersion=\"200\" Compressed=\"yes\"/>\n"
      "<Media Id=\"1\" Cabinet=\"bench.cab\" EmbedCab=\"yes\"/>\n"
      "<Directory Id=\"TARGETDIR\" Name=\"SourceDir\"><Directory Id=\"ProgramFilesFolder\">"
      "<Directory Id=\"INSTALLDIR\" Name=\"Bench\">\n";
  std::string refs;
  for (int i = 0; i < files; ++i) {
    std::string id = std::to_string(i);
    // Files go 50 to a subfolder named after its first index: i = 0 opens part0, and i = 50 opens
    // part50.
    if (i % 50 == 0) xml += "<Directory Id=\"D" + id + "\" Name=\"part" + id + "\">\n";
    xml += "<Component Id=\"C" + id + "\" Guid=\"*\"><File Id=\"F" + id + "\" Source=\"src" + id +
           "\" Name=\"file" + id + ".dat\" KeyPath=\"yes\"/></Component>\n";
    // The last file also closes its group, so a partial group is closed too: with 120 files,
    // part100 holds 100..119.
    if (i % 50 == 49 || i == files - 1) xml += "</Directory>\n";
    // Every component is referenced by the one feature at level 1, so installing the feature
    // installs all files.
    refs += "<ComponentRef Id=\"C" + id + "\"/>";
  }
  xml += "</Directory></Directory></Directory>\n<Feature Id=\"Main\" Level=\"1\">" + refs +
         "</Feature>\n</Product>\n</Wix>\n";
  // The temporary stream is flushed and closed at the end of this statement, before wixl reads the
  // file.
  std::ofstream(dir / "bench.wxs") << xml;
  // wixl runs in `dir` so that the relative Source="srcN" names resolve there; success is exit
  // code 0.
  return plat::RunAndWait({"wixl", "-o", "bench.msi", "bench.wxs"}, dir.string()) == 0;
}

template <typename Run>
double BestSeconds(const fs::path& target, Run run) {
  // The large start value lets the first round's time win.
  double best = 1e9;
  for (int round = 0; round < 3; ++round) {
    // Each round starts from an empty target, and this set-up is outside the timed span.
    fs::remove_all(target);
    fs::create_directories(target);
    auto start = Clock::now();
    // One failing round gives -1, which main reads as failure.
    if (!run()) return -1;
    std::chrono::duration<double> spent = Clock::now() - start;
    best = std::min(best, spent.count());
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
  const int files = argc > 2 ? std::atoi(argv[2]) : 500;
  if (mib == 0 || files <= 0) {
    std::fprintf(stderr, "usage: msi_bench [MiB] [files]\n");
    return 2;
  }
  const fs::path dir = plat::CreatePrivateTempFolder("msi-bench-");
  if (dir.empty()) return 1;
  std::printf("building a package of %zu MiB in %d files with wixl...\n", mib, files);
  // Shifting by 20 turns MiB into bytes: 200 << 20 = 209715200.
  if (!WriteSources(dir, mib << 20, files) || !BuildPackage(dir, files)) {
    std::fprintf(stderr, "cannot build the package in %s\n", dir.c_str());
    return 1;
  }
  // Once the package is built, only it and the .wxs file are left in the folder.
  for (int i = 0; i < files; ++i) fs::remove(dir / ("src" + std::to_string(i)));
  const std::string package = (dir / "bench.msi").string();
  std::printf("package: %.1f MiB\n", fs::file_size(package) / 1048576.0);

  const fs::path installed = dir / "installed";
  plat::msi::Installer installer;
  // The target is passed as the INSTALLDIR property, in quotes, so each round installs into the
  // freshly emptied folder.
  double install = BestSeconds(installed, [&] {
    return installer.InstallProduct(package, "INSTALLDIR=\"" + installed.string() + "\"") ==
           plat::msi::kSuccess;
  });
  const fs::path extracted = dir / "extracted";
  double extract = BestSeconds(extracted, [&] {
    // Its list of names goes nowhere, so that a terminal's speed does not count.
    return plat::RunShell("msiextract -C '" + extracted.string() + "' '" + package + "' >/dev/null") == 0;
  });
  // Throughput uses the requested MiB, not the package's size on disk.
  std::printf("install (best of 3):    %8.3f s  %7.1f MiB/s\n", install, mib / install);
  std::printf("msiextract (best of 3): %8.3f s  %7.1f MiB/s\n", extract, mib / extract);
  std::printf("ratio install/msiextract: %.2f (aim: at most 1.10)\n", install / extract);
  fs::remove_all(dir);
  // A failed way has time -1, so the exit status is 1 if either failed.
  return install > 0 && extract > 0 ? 0 : 1;
}
