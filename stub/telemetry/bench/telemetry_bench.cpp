// Prints the delay that telemetry adds to the stub's start (posting the start report before
// the window shows) and to its end (from the closed window until the end and error reports
// are done), against the same steps with telemetry switched off, for a service that is up,
// one that refuses connections and one that accepts and never answers.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "recordingserver.h"
#include "stub/telemetry/analytics.h"
#include "stub/telemetry/reportqueue.h"

using namespace stubframework::core;
using Clock = std::chrono::steady_clock;

namespace {

struct Figures {
  double startMs = 0;
  double endMs = 0;
};

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// One run: the start report is posted, the window's life is skipped, the end (and, for
// status 2, the error) report is posted and the queue finishes before the process would exit.
Figures OneRun(const TelemetrySettings& settings, int status, const std::string& logFile) {
  TelemetryInputs inputs;
  inputs.requestToken = "0F1E2D3C-4B5A-6978-8796-A5B4C3D2E1F0";
  inputs.machineId = "P-001A2B3C-4D5E-001A-2B3C-4D5E001A2B3C";
  inputs.status = status;
  Figures figures;
  Analytics analytics(inputs, settings, nullptr);
  Clock::time_point end;
  {
    ReportQueue queue;
    const auto start = Clock::now();
    if (settings.enabled) queue.Post([&] { analytics.Report(false); });
    figures.startMs = Ms(Clock::now() - start);  // the window would show now
    queue.Drain();                               // the page's life
    end = Clock::now();
    if (settings.enabled) {
      analytics.AddReportFile(logFile);
      queue.Post([&] { analytics.Report(true); });
    }
  }
  figures.endMs = Ms(Clock::now() - end);
  return figures;
}

void Report(const char* service, const TelemetrySettings& settings, int status, int runs,
            const std::string& logFile) {
  std::vector<double> starts, ends;
  for (int i = 0; i < runs; ++i) {
    const Figures f = OneRun(settings, status, logFile);
    starts.push_back(f.startMs);
    ends.push_back(f.endMs);
  }
  std::sort(starts.begin(), starts.end());
  std::sort(ends.begin(), ends.end());
  std::printf("%-9s status %d  runs %2d  start median %8.3f ms max %8.3f ms   end median %8.1f ms max %8.1f ms\n",
              service, status, runs, starts[starts.size() / 2], starts.back(), ends[ends.size() / 2], ends.back());
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
  unsetenv("http_proxy");
  unsetenv("all_proxy");
  const std::string folder = std::filesystem::temp_directory_path() / ("telemetry_bench_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  const std::string logFile = folder + "/installer_log.txt";
  std::ofstream(logFile) << std::string(200000, 'l');

  telemetrytest::RecordingServer up;
  telemetrytest::RecordingServer silent(telemetrytest::Behaviour::Silent);
  TelemetrySettings settings = BuiltInTelemetrySettings();
  TelemetrySettings off = settings;
  off.enabled = false;
  for (int status : {1, 2}) {
    Report("off", off, status, runs, logFile);
    settings.analyticsBase = up.Base();
    Report("up", settings, status, runs, logFile);
    settings.analyticsBase = "http://127.0.0.1:" + std::to_string(telemetrytest::UnusedPort());
    Report("refusing", settings, status, runs, logFile);
    settings.analyticsBase = silent.Base();
    Report("silent", settings, status, std::min(runs, 3), logFile);
  }
  std::printf("requests received by the service that is up: %zu\n", up.Requests().size());
  std::filesystem::remove_all(folder);
  return 0;
}
