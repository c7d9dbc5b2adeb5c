// Speed of the script bridge in the real engine (not a test; it prints figures):
//  1. getProperty calls per second, a loop of N calls in the page timed by the page;
//  2. the CPU time the stub spends while a job reports progress every 2 ms for 10 s, as % of one
//     core, for this process (getrusage) and for the engine's processes below it (/proc).
// Usage: bridge_bench [CALLS] [SECONDS]   (default 20000 calls, 10 s)
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sandbox.h"
#include "stub/core/commandline.h"
#include "stub/core/debuglog.h"
#include "stub/core/productinfo.h"
#include "stub/htmlui/htmlwindow.h"

namespace stubframework::htmlui {
namespace {

int gReportSeconds = 10;

double CpuSeconds(const rusage& u) {
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
         static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

double OwnCpu() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return CpuSeconds(u);
}

// CPU seconds (user + system) of every process below this one: the engine's web and network
// processes. Reads /proc/<pid>/task/<tid>/children; 0 where the kernel does not offer it.
double DescendantsCpu(pid_t pid) {
  double total = 0;
  std::error_code error;
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream children(task.path() / "children");
    for (pid_t child; children >> child;) {
      std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
      std::string line;
      std::getline(stat, line);
      const auto close = line.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream fields(line.substr(close + 2));
      std::string field;
      unsigned long long utime = 0, stime = 0;
      for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
      }
      total += static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK)) +
               DescendantsCpu(child);
    }
  }
  return total;
}


class BenchTable : public ExternalMethods {
 public:
  explicit BenchTable(Application& app) : ExternalMethods(app) {
    Register("getProperty", &GetProperty, kMethodOrGetCall);
    Register("report", &Report, kMethodCall);
    Register("closeWindow", &CloseWindow, kMethodCall);
    Register("startProgress", &StartProgress, kMethodCall);
  }
  ~BenchTable() override {
    if (job.joinable()) job.join();
  }
  std::string lastReport;
  std::thread job;
  std::atomic<int> reportsMade{0};
  // CPU seconds and wall time of the reporting: sampled when it starts and when the page has
  // taken the final call (while the engine's processes still run).
  struct Sample {
    double own = 0, engine = 0;
    std::chrono::steady_clock::time_point wall;
  };
  static Sample Now() { return {OwnCpu(), DescendantsCpu(getpid()), std::chrono::steady_clock::now()}; }
  Sample start, end;

 private:
  static HResult GetProperty(ExternalMethods& table, int kind, const DispParams& args, Variant* result) {
    if (HResult hr = CheckCallKind(kind, kMethodOrGetCall); hr != S_OK) return hr;
    if (HResult hr = CheckParamTypes(table.app().log, args, {VT_BSTR}); hr != S_OK) return hr;
    if (result) *result = Variant::String(table.app().product.properties().Get(args.args[0].str));
    return S_OK;
  }
  static HResult Report(ExternalMethods& table, int, const DispParams& args, Variant*) {
    if (args.args.size() == 1 && args.args[0].type == VT_BSTR)
      static_cast<BenchTable&>(table).lastReport = args.args[0].str;
    return S_OK;
  }
  static HResult CloseWindow(ExternalMethods& table, int, const DispParams&, Variant*) {
    static_cast<BenchTable&>(table).end = Now();
    table.window()->SetCloseFlag();
    return S_OK;
  }
  // Reports progress every 2 ms for gReportSeconds, then the final call, as a download job does.
  static HResult StartProgress(ExternalMethods& table, int, const DispParams& args, Variant*) {
    if (args.args.size() != 1 || args.args[0].type != VT_DISPATCH) return DISP_E_TYPEMISMATCH;
    auto& self = static_cast<BenchTable&>(table);
    self.start = Now();
    self.job = std::thread([&self, callback = args.args[0].function] {
      const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(gReportSeconds);
      int i = 0;
      while (std::chrono::steady_clock::now() < end) {
        callback->Call(10, 1000000, ++i);
        ++self.reportsMade;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
      }
      callback->Call(0, 1000000, i);
    });
    return S_OK;
  }
};

void WritePage(const std::string& folder, const std::string& script) {
  std::ofstream(folder + "/index.html") << "<!DOCTYPE html><html><body><progress id='p' max='1000000'></progress>"
                                        << "<div id='t'></div><script>" << script << "</script></body></html>";
}

int Run(int calls) {
  if (!plat::ui::InitUi()) {
    std::fprintf(stderr, "bridge_bench: no display (run it under xvfb-run -a)\n");
    return 1;
  }
  plat::testing::Sandbox sandbox;  // the product record writes the registry: keep it apart
  debug::DebugLog log;
  core::ProductInfo product;
  const core::CommandLine commandLine("webstub.exe run=1");
  Application app{log, product, commandLine};
  BenchTable table(app);
  HtmlExternal bridge;
  bridge.Attach(table);
  product.properties().Set("colour", "blue");
  const std::string folder = sandbox.path("package");
  std::filesystem::create_directories(folder);

  WritePage(folder, "window.onload = function () {"
                    "  const n = " + std::to_string(calls) + "; let s = 0;"
                    "  for (let i = 0; i < 200; ++i) s += window.external.getProperty('colour').length;"
                    "  const t0 = performance.now();"
                    "  for (let i = 0; i < n; ++i) s += window.external.getProperty('colour').length;"
                    "  const ms = performance.now() - t0;"
                    "  window.external.report(String(ms)); window.external.closeWindow(); };");
  if (!CreateAndRun(folder, "index.html", bridge)) return 1;
  const double ms = std::atof(table.lastReport.c_str());
  std::printf("getProperty through the engine: %d calls in %.0f ms = %.0f calls/s (%.1f us per call)\n", calls, ms,
              calls / (ms / 1000.0), ms * 1000.0 / calls);

  WritePage(folder, "let seen = 0;"
                    "window.external.startProgress(function (status, total, current) {"
                    "  ++seen; document.getElementById('p').value = current;"
                    "  document.getElementById('t').textContent = current + ' of ' + total;"
                    "  if (status !== 10) { window.external.report(String(seen)); window.external.closeWindow(); }"
                    "});");
  if (!CreateAndRun(folder, "index.html", bridge)) return 1;
  const double wall = std::chrono::duration<double>(table.end.wall - table.start.wall).count();
  const double own = table.end.own - table.start.own;
  const double engine = table.end.engine - table.start.engine;
  std::printf("progress every 2 ms for %d s: %d reports made, %s delivered to the page\n", gReportSeconds,
              table.reportsMade.load(), table.lastReport.c_str());
  std::printf("  CPU of this process: %.2f s in %.2f s = %.1f %% of one core\n", own, wall, 100.0 * own / wall);
  std::printf("  CPU of the engine's processes: %.2f s = %.1f %% of one core\n", engine,
              100.0 * engine / wall);
  return 0;
}

}  // namespace
}  // namespace stubframework::htmlui

int main(int argc, char** argv) {
  const int calls = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
  if (argc > 2) stubframework::htmlui::gReportSeconds = std::max(1, std::atoi(argv[2]));
  return stubframework::htmlui::Run(calls);
}
