// Speed figures of the download job against nginx on 127.0.0.1: a plain and a verified download
// of one package (the job's whole run: transfer, CRC, signature), a verified run over a complete
// file (hashing only), the CRC and signature passes on their own, and curl -o of the same file.
// jobs_bench [MiB] [RUNS]: medians of RUNS runs (default 256 MiB, 3 runs).
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "sandbox.h"
#include "servers.h"
#include "stub/core/commandline.h"
#include "stub/core/debuglog.h"
#include "stub/core/productinfo.h"
#include "stub/htmlui/externalmethods.h"
#include "stub/htmlui/htmlexternal.h"
#include "stub/jobs/downloadjob.h"
#include "stub/jobs/filecheck.h"
#include "stub/jobs/signature.h"
#include "testfiles.h"

namespace {

namespace fs = std::filesystem;
namespace jobs = stubframework::jobs;
using Clock = std::chrono::steady_clock;

// Page callback that keeps only the last status and the number of calls, so a run's success and
// its page calls can be read once the job returns.
class CountingFunction : public stubframework::htmlui::ScriptFunction {
 public:
  // Progress and final calls both land here. The two counts are atomic, so another thread may
  // write them while this one reads them.
  void Call(std::int32_t status, std::int32_t, std::int32_t) override {
    last = status;
    ++calls;
  }
  // Script invocation plays no part in the bench and does nothing.
  stubframework::htmlui::HResult Invoke(const stubframework::htmlui::DispParams&,
                                        stubframework::htmlui::Variant*) override {
    return 0;
  }
  std::atomic<int> calls{0};
  std::atomic<int> last{-1};
};

// Takes the value sorted to index size / 2: the second smallest for 3 runs, the third for 4.
double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// Seconds of `work`, median of `runs`, with `before` run untimed ahead of each.
double Time(int runs, const std::function<void()>& before, const std::function<bool()>& work) {
  std::vector<double> seconds;
  for (int i = 0; i < runs; ++i) {
    if (before) before();
    const auto start = Clock::now();
    // A failed run ends the bench with status 1 instead of putting a failure's time into the
    // median.
    if (!work()) {
      std::fprintf(stderr, "a run failed\n");
      std::exit(1);
    }
    seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  return Median(seconds);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 256;
  // A non-numeric or zero run count becomes 1, because atoi gives 0 and max lifts it.
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  if (!downloader::testing::Nginx::Available()) {
    std::fprintf(stderr, "jobs_bench needs nginx (/usr/sbin/nginx)\n");
    return 1;
  }
  plat::testing::Sandbox sandbox;
  fs::create_directories(sandbox.path("www"));
  // mib << 20 turns MiB into bytes, and the fixed seed gives the same pseudo-random content on
  // every invocation.
  std::string content(mib << 20, '\0');
  std::mt19937 generator(1);
  for (auto& byte : content) byte = static_cast<char>(generator());
  const std::string source = sandbox.path("www/pkg.bin");
  plat::testing::WriteFile(source, content);
  // Frees the buffer, which is as large as the package, before anything is timed.
  content.clear();
  content.shrink_to_fit();

  std::string privateKey, publicKey, reason;
  jobs::GenerateSigningKeyPair(privateKey, publicKey, reason);
  const auto digest = jobs::FileSha256(source, reason);
  // The signature of the package's SHA-256, served beside it as pkg.bin.sig and read again by the
  // signature pass.
  plat::testing::WriteFile(source + ".sig", *jobs::SignDigest(*digest, privateKey, reason));
  const std::string meta = sandbox.path("www/pkg.bin.meta");
  // The blockmeta tool writes pkg.bin.meta into the served folder, and the bench ends with 1 if it
  // fails.
  const std::string blockmeta = std::string(BIN_DIR) + "/blockmeta " + source + " " + meta;
  if (std::system(blockmeta.c_str()) != 0) return 1;
  // Given to each job as expectedCrc, unless a run asks for no CRC check.
  const std::string crc = jobs::CrcText(*jobs::GetFileCrc(source));

  downloader::testing::Nginx nginx(sandbox.path("www"), sandbox.path("nginx"));
  if (!nginx.running()) return 1;
  stubframework::debug::DebugLog log;
  stubframework::core::ProductInfo product;
  stubframework::core::CommandLine commandLine("webstub.exe run=1");
  stubframework::htmlui::Application app{log, product, commandLine};
  stubframework::htmlui::ExternalMethods table(app);
  stubframework::htmlui::HtmlExternal bridge;
  bridge.Attach(table);
  jobs::JobContext context{log, product, bridge};

  const std::string target = sandbox.path("target.bin");
  int pageCalls = 0;
  // Runs one download on this thread through DownloadThreadFunc with a fresh callback. A run
  // counts as done when its last reported status is kJobSuccess, and pageCalls keeps that run's
  // call count.
  auto job = [&](bool verified, bool checkCrc = true) {
    auto page = std::make_shared<CountingFunction>();
    jobs::DownloadJobParams params;
    params.url = nginx.Url("/pkg.bin");
    params.path = target;
    if (checkCrc) params.expectedCrc = crc;
    params.verified = verified;
    params.callback = page;
    params.signingKey = publicKey;
    jobs::DownloadThreadFunc(context, params);
    pageCalls = page->calls;
    return page->last == jobs::kJobSuccess;
  };
  auto removeTarget = [&] { fs::remove(target); };

  std::printf("Download job, %zu MiB from nginx on 127.0.0.1, median of %d runs\n", mib, runs);
  // curl runs first as the baseline, and the plain and verified times are also shown as multiples
  // of it.
  const double curl = Time(runs, removeTarget, [&] {
    const std::string command = "curl -s -o " + target + " " + nginx.Url("/pkg.bin");
    return std::system(command.c_str()) == 0;
  });
  const double plain = Time(runs, removeTarget, [&] { return job(false); });
  // Read now, because the verified runs overwrite pageCalls.
  const int plainCalls = pageCalls;
  const double verified = Time(runs, removeTarget, [&] { return job(true); });
  // A complete file and no expected CRC: the verified transfer only hashes it.
  const double hashOnly = Time(runs, {}, [&] { return job(true, false); });
  // These passes read the target left by the last hash-only run, which nothing removes.
  const double crcPass = Time(runs, {}, [&] { return jobs::GetFileCrc(target).has_value(); });
  const double signaturePass = Time(runs, {}, [&] {
    return jobs::VerifyPackageSignature(target, source + ".sig", publicKey, reason);
  });
  // MiB per second: 256 MiB in 0.5 s gives 512.
  auto rate = [&](double seconds) { return static_cast<double>(mib) / seconds; };
  std::printf("  curl -o                     %7.3f s  %7.1f MiB/s\n", curl, rate(curl));
  std::printf("  job, plain                  %7.3f s  %7.1f MiB/s  (%.2fx curl, %d page calls)\n",
              plain, rate(plain), plain / curl, plainCalls);
  std::printf("  job, verified               %7.3f s  %7.1f MiB/s  (%.2fx curl)\n", verified,
              rate(verified), verified / curl);
  std::printf("  job, verified, file complete %6.3f s  %7.1f MiB/s  (block hashes, signature)\n",
              hashOnly, rate(hashOnly));
  std::printf("  CRC pass alone              %7.3f s  %7.1f MiB/s\n", crcPass, rate(crcPass));
  std::printf("  signature pass alone        %7.3f s  %7.1f MiB/s\n", signaturePass,
              rate(signaturePass));
  return 0;
}
