// Start-up figures of the stub, measured in one run on this machine's display:
//   - the time from starting the program to the first paint of its first page, against a
//     minimal browser-engine window that loads the same page (webview_peer);
//   - the delay that telemetry adds to the start and to the end (from the closed window to the
//     process's exit) with the analytics service up, refusing connections and silent, against
//     telemetry switched off.
// The stub runs a build whose pages close the window at their first paint; its log records the
// moment ("ZSClose"). Every run has a sandbox of its own (HOME, XDG folders, TMPDIR), removed
// afterwards. Prints figures; asserts nothing.
//
// Usage: startup_bench WEBSTUB_BENCH WEBVIEW_PEER PAGES_FOLDER REGTOOL [RUNS]
// Needs a display (run it under "xvfb-run -a" where there is none).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "plat/process.h"
#include "recordingserver.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;

constexpr const char* kBaseKey = "HKCU\\SOFTWARE\\Tessaly\\stubframework\\Figmora\\20";

struct Tools {
  std::string stub;
  std::string peer;
  std::string pages;
  std::string regtool;
};

// A fresh sandbox, made the process's environment (the programs started inherit it).
// The temporary folder of the benchmark itself, before any sandbox took its place.
const std::string& OuterTemp() {
  static const std::string folder = fs::temp_directory_path().string();
  return folder;
}

class Sandbox {
 public:
  Sandbox() {
    std::string pattern = OuterTemp() + "/startup-bench-XXXXXX";
    root_ = mkdtemp(pattern.data()) ? pattern : std::string();
    for (const char* sub : {"home", "config", "data", "run", "tmp", "machine"}) fs::create_directories(Path(sub));
    fs::permissions(Path("run"), fs::perms::owner_all);
    setenv("HOME", Path("home").c_str(), 1);
    setenv("XDG_CONFIG_HOME", Path("config").c_str(), 1);
    setenv("XDG_DATA_HOME", Path("data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", Path("run").c_str(), 1);
    setenv("TMPDIR", Path("tmp").c_str(), 1);
    setenv("MACHINE_ROOT", Path("machine").c_str(), 1);
  }
  ~Sandbox() {
    std::error_code ec;
    fs::remove_all(root_, ec);
  }
  std::string Path(const std::string& sub) const { return root_ + "/" + sub; }

 private:
  std::string root_;
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// The moment of the "ZSClose" record in the kept log copy.
std::optional<Clock::time_point> PaintTime(const std::string& tempFolder) {
  std::error_code ec;
  const std::regex record(R"(\[(\d{4})(\d\d)(\d\d) (\d\d):(\d\d):(\d\d) +(\d+) DEBUG\] ZSClose)");
  for (const auto& entry : fs::directory_iterator(tempFolder + "/Figmora_log", ec)) {
    std::ifstream in(entry.path());
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    std::smatch m;
    if (!std::regex_search(text, m, record)) continue;
    std::tm t{};
    t.tm_year = std::stoi(m[1]) - 1900;
    t.tm_mon = std::stoi(m[2]) - 1;
    t.tm_mday = std::stoi(m[3]);
    t.tm_hour = std::stoi(m[4]);
    t.tm_min = std::stoi(m[5]);
    t.tm_sec = std::stoi(m[6]);
    return Clock::from_time_t(timegm(&t)) + std::chrono::milliseconds(std::stoi(m[7]));
  }
  return std::nullopt;
}

struct Sample {
  double start = 0;  // ms to the first paint
  double end = 0;    // ms from the first paint (the closed window) to the exit
};

std::optional<Sample> RunPeer(const Tools& tools) {
  Sandbox sandbox;
  const auto t0 = Clock::now();
  const int code = plat::RunAndWait({tools.peer, tools.pages + "/Load.html", "588", "702"});
  if (code != 0) return std::nullopt;
  return Sample{Ms(Clock::now() - t0), 0};
}

// `service`: the analytics setting ("off", or a service base).
std::optional<Sample> RunStub(const Tools& tools, const std::string& service, bool throughLauncher) {
  Sandbox sandbox;
  const std::string program = sandbox.Path("home/webstub");
  fs::copy_file(tools.stub, program);
  if (plat::RunAndWait({"sh", "-c", "exec \"$0\" \"$@\" > /dev/null", tools.regtool, "add", kBaseKey, "/v",
                        "analytics_url", "/d", service, "/f"}) != 0) {
    return std::nullopt;
  }
  std::vector<std::string> argv = {program};
  if (!throughLauncher) argv.push_back("run=1");
  const auto t0 = Clock::now();
  const int code = plat::RunAndWait(argv);
  const auto exited = Clock::now();
  const auto painted = PaintTime(sandbox.Path("tmp"));
  if (code != 0 || !painted) return std::nullopt;
  return Sample{Ms(*painted - t0), Ms(exited - *painted)};
}

double Median(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

struct Row {
  std::string name;
  std::vector<double> start;
  std::vector<double> end;
  int failed = 0;
};

void Add(Row& row, const std::optional<Sample>& sample) {
  if (!sample) {
    ++row.failed;
    return;
  }
  row.start.push_back(sample->start);
  row.end.push_back(sample->end);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 5 || argc > 6) {
    std::fputs("Usage: startup_bench WEBSTUB_BENCH WEBVIEW_PEER PAGES_FOLDER REGTOOL [RUNS]\n", stderr);
    return 2;
  }
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY")) {
    std::fputs("startup_bench: needs a display (run it under xvfb-run -a)\n", stderr);
    return 2;
  }
  const Tools tools{fs::absolute(argv[1]).string(), fs::absolute(argv[2]).string(),
                    fs::absolute(argv[3]).string(), fs::absolute(argv[4]).string()};
  const int runs = argc == 6 ? std::max(1, std::atoi(argv[5])) : 7;
  OuterTemp();

  telemetrytest::RecordingServer up;
  telemetrytest::RecordingServer silent(telemetrytest::Behaviour::Silent);
  const std::string refusing = "http://127.0.0.1:" + std::to_string(telemetrytest::UnusedPort());

  Row peer{"minimal engine window (peer)", {}, {}, 0};
  Row launcher{"webstub, as started by the user", {}, {}, 0};
  Row runCopy{"webstub run=1 (no launcher)", {}, {}, 0};
  Row serviceUp{"telemetry on, service up", {}, {}, 0};
  Row serviceRefusing{"telemetry on, service refusing", {}, {}, 0};
  Row serviceSilent{"telemetry on, service silent", {}, {}, 0};
  // One warm-up of each, then the runs interleaved so that the machine's state is shared.
  RunPeer(tools);
  RunStub(tools, "off", true);
  for (int i = 0; i < runs; ++i) {
    Add(peer, RunPeer(tools));
    Add(launcher, RunStub(tools, "off", true));
    Add(runCopy, RunStub(tools, "off", false));
    Add(serviceUp, RunStub(tools, up.Base(), true));
    Add(serviceRefusing, RunStub(tools, refusing, true));
    Add(serviceSilent, RunStub(tools, silent.Base(), true));
  }

  std::printf("Start-up of the stub, median of %d runs (ms)\n\n", runs);
  std::printf("%-34s %12s %14s %8s\n", "run", "first paint", "close to exit", "failed");
  for (const Row* row : {&peer, &launcher, &runCopy, &serviceUp, &serviceRefusing, &serviceSilent}) {
    std::printf("%-34s %12.1f %14.1f %8d\n", row->name.c_str(), Median(row->start), Median(row->end), row->failed);
  }
  const double peerStart = Median(peer.start);
  if (peerStart > 0) {
    std::printf("\nFirst paint against the peer: %.2f times (as started by the user), %.2f times (run copy)\n",
                Median(launcher.start) / peerStart, Median(runCopy.start) / peerStart);
  }
  const double offStart = Median(launcher.start);
  const double offEnd = Median(launcher.end);
  std::printf("Telemetry's delay (against off): start %+.1f / %+.1f / %+.1f ms, end %+.1f / %+.1f / %+.1f ms "
              "(up / refusing / silent)\n",
              Median(serviceUp.start) - offStart, Median(serviceRefusing.start) - offStart,
              Median(serviceSilent.start) - offStart, Median(serviceUp.end) - offEnd,
              Median(serviceRefusing.end) - offEnd, Median(serviceSilent.end) - offEnd);
  return 0;
}
