// The jobs as a page starts them, against the tools that do the same work alone: a verified
// download from nginx on 127.0.0.1 (the page's job: transfer, block hashes, signature) against
// `stubfetch --verified`, taking turns DOWNLOAD_RUNS times, with the CPU time of the stub's own
// process and of its UI (main thread, engine processes) during it; and installing a ZIP package
// (signature, unpacking, its setup.exe that only exits 0) in one run against `unzip -q` plus
// running that setup.exe.
// xvfb-run -a pagejobs_bench [DOWNLOAD_MiB] [INSTALL_MiB] [FILES] [DOWNLOAD_RUNS]
//   (defaults 1024, 500, 1000, 3)
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "pagejob.h"
#include "plat/process.h"
#include "sandbox.h"
#include "servers.h"
#include "stubrun.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
constexpr std::size_t kMiB = 1 << 20;

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double Seconds(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// `size` bytes of generated data written to `path` (pieces of 8 MiB).
bool WriteGenerated(const std::string& path, std::size_t size, std::mt19937_64& generator) {
  std::ofstream out(path, std::ios::binary);
  std::vector<std::uint64_t> piece(kMiB);
  for (std::size_t left = size; left > 0;) {
    for (auto& word : piece) word = generator();
    const std::size_t n = std::min(left, piece.size() * sizeof(std::uint64_t));
    out.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(n));
    left -= n;
  }
  return static_cast<bool>(out);
}

struct ChildRun {
  int exitCode = -1;
  double wallSeconds = 0;
  double cpuSeconds = 0;  // the child's own, user and system
};

// Runs `argv` as our child and reads its resource use as it ends; `poll`, when given, is called
// with the child's id every 10 ms while it runs.
ChildRun RunMeasured(const std::vector<std::string>& argv,
                     const std::function<void(pid_t)>& poll = {}) {
  std::vector<char*> args;
  for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
  args.push_back(nullptr);
  ChildRun run;
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) return run;
  int status = 0;
  rusage usage{};
  // The child ends by itself (its page has a watchdog), which ends the loop.
  for (;;) {
    const pid_t ended = wait4(pid, &status, poll ? WNOHANG : 0, &usage);
    if (ended == pid) break;
    if (ended < 0) return run;
    poll(pid);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  run.wallSeconds = Seconds(start);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  auto toSeconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  run.cpuSeconds = toSeconds(usage.ru_utime) + toSeconds(usage.ru_stime);
  return run;
}

// CPU time in seconds (user and system) from a /proc stat file, nullopt when it cannot be read.
std::optional<double> CpuSecondsFromStat(const std::string& statPath) {
  std::ifstream in(statPath);
  std::string text;
  std::getline(in, text);
  // The command name in parentheses may hold spaces; the fields after it are plain.
  const std::size_t close = text.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(text.substr(close + 2));
  std::vector<std::string> values;
  std::string value;
  while (values.size() < 13 && fields >> value) values.push_back(value);
  if (values.size() < 13) return std::nullopt;  // state is field 3; utime and stime 14 and 15
  static const double ticks = static_cast<double>(sysconf(_SC_CLK_TCK));
  return (std::stod(values[11]) + std::stod(values[12])) / ticks;
}

// The processes below `root` (children, their children...) with their CPU seconds so far.
std::map<pid_t, double> DescendantCpu(pid_t root) {
  std::map<pid_t, pid_t> parents;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(entry.path() / "stat");
    std::string text;
    std::getline(in, text);
    const std::size_t close = text.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream fields(text.substr(close + 2));
    std::string state;
    pid_t parent = 0;
    if (fields >> state >> parent) parents[std::stoi(name)] = parent;
  }
  std::map<pid_t, double> cpu;
  for (const auto& [pid, parent] : parents) {
    // Each step goes one level up; the depth of the process tree bounds the walk.
    pid_t up = parent;
    for (int depth = 0; depth < 64 && up > 1 && up != root; ++depth) {
      const auto found = parents.find(up);
      up = found == parents.end() ? 0 : found->second;
    }
    if (up != root) continue;
    if (auto seconds = CpuSecondsFromStat("/proc/" + std::to_string(pid) + "/stat")) cpu[pid] = *seconds;
  }
  return cpu;
}

// The run copy's main (UI) thread and its engine processes at one moment.
struct UiSample {
  Clock::time_point at;
  double mainThread = 0;
  std::map<pid_t, double> engine;
};

UiSample SampleUi(pid_t pid) {
  UiSample sample;
  sample.at = Clock::now();
  const std::string self = std::to_string(pid);
  sample.mainThread = CpuSecondsFromStat("/proc/" + self + "/task/" + self + "/stat").value_or(0);
  sample.engine = DescendantCpu(pid);
  return sample;
}

// The CPU that the UI spent between two samples, as % of one core: the main thread, and the
// engine's processes (one that started in between counts from nothing).
struct UiCpu {
  double seconds = 0;
  double mainThreadPercent = 0;
  double enginePercent = 0;
  std::size_t engineProcesses = 0;
};

UiCpu UiCpuBetween(const UiSample& before, const UiSample& after) {
  UiCpu cpu;
  cpu.seconds = std::chrono::duration<double>(after.at - before.at).count();
  if (cpu.seconds <= 0) return cpu;
  double engine = 0;
  for (const auto& [pid, seconds] : after.engine) {
    const auto earlier = before.engine.find(pid);
    engine += seconds - (earlier == before.engine.end() ? 0 : earlier->second);
  }
  cpu.mainThreadPercent = 100 * (after.mainThread - before.mainThread) / cpu.seconds;
  cpu.enginePercent = 100 * engine / cpu.seconds;
  cpu.engineProcesses = after.engine.size();
  return cpu;
}

bool Exists(const std::string& path) {
  std::error_code error;
  return fs::exists(path, error);
}

// A run copy of the job program doing `job`; exits the benchmark when the page saw a failure.
struct PageJobRun {
  ChildRun process;
  stubtest::PageRun page;
  UiCpu ui;  // a download's only
};
PageJobRun RunPageJob(const std::string& program, const std::map<std::string, std::string>& job,
                      const char* what) {
  stubtest::WriteJob(job);
  PageJobRun run;
  if (job.at("job") == "download") {
    // The UI's CPU from the moment the transfer has made its target to the moment the signature
    // fetched after it is there.
    const std::string& target = job.at("path");
    std::optional<UiSample> before;
    std::optional<UiSample> after;
    run.process = RunMeasured({program, "run=1"}, [&](pid_t pid) {
      if (!before && Exists(target)) before = SampleUi(pid);
      if (before && !after && Exists(target + ".sig")) after = SampleUi(pid);
    });
    if (before && after) run.ui = UiCpuBetween(*before, *after);
  } else {
    run.process = RunMeasured({program, "run=1"});
  }
  run.page = stubtest::ReadPageRun();
  const std::string expected = job.at("job") == "none" ? "none" : "0";
  if (run.process.exitCode != 0 || run.page.final != expected || !run.page.error.empty()) {
    std::fprintf(stderr, "%s failed: exit %d, final \"%s\", error \"%s\"\n", what,
                 run.process.exitCode, run.page.final.c_str(), run.page.error.c_str());
    std::exit(1);
  }
  return run;
}

double TimeCommand(const std::vector<std::string>& argv, const char* what,
                   const std::string& workdir = {}) {
  const auto start = Clock::now();
  if (plat::RunAndWait(argv, workdir) != 0) {
    std::fprintf(stderr, "%s failed\n", what);
    std::exit(1);
  }
  return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
  const std::size_t downloadMiB = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 1024;
  const std::size_t installMiB = argc > 2 ? std::strtoul(argv[2], nullptr, 10) : 500;
  const std::size_t files = argc > 3 ? std::max(1ul, std::strtoul(argv[3], nullptr, 10)) : 1000;
  const int downloadRuns = argc > 4 ? std::max(1, std::atoi(argv[4])) : 3;
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    std::fprintf(stderr, "pagejobs_bench shows the stub's window: run it with a display "
                         "(xvfb-run -a %s)\n", argv[0]);
    return 1;
  }
  if (!downloader::testing::Nginx::Available()) {
    std::fprintf(stderr, "pagejobs_bench needs nginx (/usr/sbin/nginx)\n");
    return 1;
  }
  plat::testing::Sandbox sandbox;
  fs::permissions(sandbox.path("run"), fs::perms::owner_all);
  stubtest::SetAnalyticsService("off");
  const std::string program = sandbox.path("home/webstub");
  stubtest::CopyProgram(WEBSTUB_JOBPAGES_PATH, program);
  std::mt19937_64 generator(1);

  // The package for the download, published as the maker does.
  fs::create_directories(sandbox.path("www"));
  const std::string source = sandbox.path("www/pkg.bin");
  if (!WriteGenerated(source, downloadMiB * kMiB, generator) ||
      !stubtest::Publish(BIN_DIR, SOURCE_DIR, source)) {
    std::fprintf(stderr, "could not publish the download package\n");
    return 1;
  }
  downloader::testing::Nginx nginx(sandbox.path("www"), sandbox.path("nginx"));
  if (!nginx.running()) {
    std::fprintf(stderr, "nginx did not start\n");
    return 1;
  }
  const std::string url = nginx.Url("/pkg.bin");
  const std::string target = sandbox.path("target.bin");

  // What a run costs without a job: the window, the pages, the engine.
  const PageJobRun idle = RunPageJob(program, {{"job", "none"}}, "the run without a job");
  // The page's download and stubfetch take turns, so that both meet the machine's load alike.
  std::vector<double> pageSeconds, fetchSeconds, fetchCpu, jobCpu, ratios, mainThread, engine;
  std::vector<double> progressCalls, uiSeconds;
  std::size_t engineProcesses = 0;
  for (int run = 0; run < downloadRuns; ++run) {
    fs::remove(target);
    fs::remove(target + ".sig");
    const PageJobRun download = RunPageJob(
        program, {{"job", "download"}, {"url", url}, {"path", target}, {"verified", "1"}},
        "the page's download");
    fs::remove(target);
    const ChildRun fetchRun = RunMeasured({std::string(BIN_DIR) + "/stubfetch", url, target,
                                           "--verified", "--quiet"});
    if (fetchRun.exitCode != 0) {
      std::fprintf(stderr, "stubfetch --verified failed\n");
      return 1;
    }
    pageSeconds.push_back(static_cast<double>(download.page.elapsedMs) / 1000);
    fetchSeconds.push_back(fetchRun.wallSeconds);
    fetchCpu.push_back(fetchRun.cpuSeconds);
    jobCpu.push_back(download.process.cpuSeconds - idle.process.cpuSeconds);
    ratios.push_back(pageSeconds.back() / fetchSeconds.back());
    mainThread.push_back(download.ui.mainThreadPercent);
    engine.push_back(download.ui.enginePercent);
    uiSeconds.push_back(download.ui.seconds);
    progressCalls.push_back(download.page.ProgressCalls());
    engineProcesses = std::max(engineProcesses, download.ui.engineProcesses);
  }
  const double fetch = Median(fetchSeconds);
  // The job also checks the package's signature, which stubfetch does not: the same check alone.
  const double signature =
      TimeCommand({std::string(BIN_DIR) + "/pkgsign", "verify",
                   std::string(SOURCE_DIR) + "/stub/keys/dev-signing.pub.pem", target, source + ".sig"},
                  "pkgsign verify");
  fs::remove(target);
  fs::remove(source);

  // The install package: FILES files, a setup.exe that exits 0, zipped and signed.
  const std::string tree = sandbox.path("package");
  fs::create_directories(tree + "/data");
  const std::size_t fileSize = installMiB * kMiB / files;
  for (std::size_t i = 0; i < files; ++i) {
    if (!WriteGenerated(tree + "/data/file" + std::to_string(i) + ".bin", fileSize, generator))
      return 1;
  }
  stubtest::WriteInstaller(tree + "/setup.exe", 0);
  const std::string zip = sandbox.path("pkg.zip");
  TimeCommand({"zip", "-q", "-r", "-1", zip, "."}, "zip", tree);
  fs::remove_all(tree);
  if (!stubtest::Publish(BIN_DIR, SOURCE_DIR, zip, /*meta=*/false)) return 1;
  const PageJobRun install = RunPageJob(program, {{"job", "install"}, {"package", zip}},
                                        "the page's install");
  const std::string unpacked = sandbox.path("unzipped");
  const auto unzipStart = Clock::now();
  TimeCommand({"unzip", "-q", zip, "-d", unpacked}, "unzip -q");
  TimeCommand({unpacked + "/setup.exe"}, "setup.exe");
  const double unzip = Seconds(unzipStart);
  // The job removes what it unpacked once setup.exe has ended.
  fs::remove_all(unpacked);
  const double unzipAndRemove = Seconds(unzipStart);

  const double pageDownload = Median(pageSeconds);
  const double pageInstall = static_cast<double>(install.page.elapsedMs) / 1000;
  std::printf("Verified download of %zu MiB from nginx on 127.0.0.1 (medians of %d runs each, "
              "taking turns)\n", downloadMiB, downloadRuns);
  std::printf("  page's download job       %7.3f s  %7.1f MiB/s  (%.0f progress calls)\n",
              pageDownload, downloadMiB / pageDownload, Median(progressCalls));
  std::printf("  stubfetch --verified      %7.3f s  %7.1f MiB/s  (CPU %.3f s, %.1f %% of one core)\n",
              fetch, downloadMiB / fetch, Median(fetchCpu), 100 * Median(fetchCpu) / fetch);
  std::printf("  ratio                     %7.3f  (of each turn's pair; %.3f to %.3f)\n",
              Median(ratios), *std::min_element(ratios.begin(), ratios.end()),
              *std::max_element(ratios.begin(), ratios.end()));
  std::printf("  pkgsign verify alone      %7.3f s  (the signature check as a pass of its own; "
              "stubfetch + it: ratio %.3f)\n", signature, pageDownload / (fetch + signature));
  std::printf("  stub process CPU          %7.3f s for the job (%.3f s a run without a job "
              "taken off): %.1f %% of one core while downloading\n",
              Median(jobCpu), idle.process.cpuSeconds, 100 * Median(jobCpu) / pageDownload);
  std::printf("  UI CPU while downloading  main thread %.1f %%, engine processes (%zu) %.1f %% of "
              "one core (over %.3f s)\n",
              Median(mainThread), engineProcesses, Median(engine), Median(uiSeconds));
  std::printf("Install of a %zu MiB ZIP package of %zu files\n", installMiB, files);
  std::printf("  page's install job        %7.3f s\n", pageInstall);
  std::printf("  unzip -q + setup.exe      %7.3f s  (%.3f s with removing the unpacked folder, as "
              "the job does)\n", unzip, unzipAndRemove);
  std::printf("  ratio                     %7.3f  (%.3f against the one with removal)\n",
              pageInstall / unzip, pageInstall / unzipAndRemove);
  return 0;
}
