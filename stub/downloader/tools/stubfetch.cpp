// stubfetch URL FILE [--verified]: one transfer exactly as the stub's jobs run it, with progress.
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "stub/downloader/downloadsimpletask.h"
#include "stub/downloader/event.h"
#include "stub/downloader/httptask.h"
#include "stub/downloader/httptofiletask.h"
#include "tracefile.h"

namespace {

namespace dl = downloader;
using Clock = std::chrono::steady_clock;

constexpr const char* kUsage =
    "Usage: stubfetch URL FILE [--verified] [--log LOGFILE] [--timeout SECONDS] [--quiet]\n"
    "Downloads URL into FILE.\n"
    "  --verified         resumable download checked block by block against URL.meta\n"
    "                     (the block-hash meta that blockmeta writes); bytes already in FILE\n"
    "                     that match are kept, everything else is fetched\n"
    "  --log LOGFILE      append the transfer's trace lines to LOGFILE\n"
    "  --timeout SECONDS  longest silence of the server (default 30)\n"
    "  --quiet            no progress display\n"
    "Exit code 0 on success, 1 on failure. Ctrl-C cancels; a verified download resumes later.\n";

struct Options {
  std::string url;
  std::string path;
  bool verified = false;
  bool quiet = false;
  std::string logPath;
  int timeoutSeconds = 0;
};

bool ParseOptions(int argc, char** argv, Options& options, bool& help) {
  std::vector<std::string> positional;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      help = true;
      return true;
    } else if (arg == "--verified") {
      options.verified = true;
    } else if (arg == "--quiet") {
      options.quiet = true;
    } else if (arg == "--log" && i + 1 < argc) {
      options.logPath = argv[++i];
    } else if (arg == "--timeout" && i + 1 < argc) {
      options.timeoutSeconds = std::atoi(argv[++i]);
      if (options.timeoutSeconds <= 0) return false;
    } else if (arg.rfind("--", 0) == 0) {
      return false;
    } else {
      positional.push_back(arg);
    }
  }
  if (positional.size() != 2) return false;
  options.url = positional[0];
  options.path = positional[1];
  return true;
}

std::atomic<bool> interrupted{false};
extern "C" void OnInterrupt(int) { interrupted = true; }

// Progress and the final result of whichever task runs.
class Progress : public dl::IDownloadCallback {
 public:
  void OnProgress(std::int64_t current, std::int64_t total) override {
    current_ = current;
    total_ = total;
  }
  void OnComplete(dl::HResult result) override {
    result_ = result;
    done_ = true;
    event_.Set();
  }
  void SetTotal(std::int64_t total) { total_ = total; }
  void AddWritten(std::int64_t offset, std::int64_t size) { current_ = offset + size; }

  bool done() const { return done_; }
  dl::HResult result() const { return result_; }
  std::int64_t current() const { return current_; }
  std::int64_t total() const { return total_; }
  void Wait() { event_.Wait(); }

 private:
  std::atomic<std::int64_t> current_{0};
  std::atomic<std::int64_t> total_{0};
  std::atomic<bool> done_{false};
  std::atomic<dl::HResult> result_{dl::kOk};
  dl::Event event_;

 protected:
  ~Progress() = default;
};

// The file task reports chunk positions; the display wants bytes written.
class FileProgress : public dl::IHttpToFileCallback {
 public:
  explicit FileProgress(Progress& progress) : progress_(dl::Ref<Progress>::Share(&progress)) {}
  void OnProgress(std::int64_t offset, std::int64_t size) override {
    progress_->AddWritten(offset, size);
  }
  void OnComplete(dl::HResult result) override { progress_->OnComplete(result); }

 protected:
  ~FileProgress() = default;

 private:
  dl::Ref<Progress> progress_;
};

// Asks for the first byte only, to learn the size of the resource.
class SizeProbe : public dl::IHttpCallback {
 public:
  bool OnHttpHeader(dl::HttpHeader&& header) override {
    status_ = header.status;
    if (header.status == 206 || header.status == 200) total_ = header.total;
    if (header.status == 416) total_ = 0;  // not even one byte: an empty resource
    if (task_) task_->Cancel();            // the header is all we wanted
    return true;
  }
  void OnData(const dl::Buffer&) override {}
  void OnComplete(dl::HResult result) override {
    result_ = result;
    done_.Set();
  }
  void Run(dl::ITask* task) {
    task_ = task;
    task->Start();
    done_.Wait();
  }
  int status() const { return status_; }
  std::int64_t total() const { return total_; }
  dl::HResult result() const { return result_; }

 private:
  dl::ITask* task_ = nullptr;
  int status_ = -1;
  std::int64_t total_ = -1;
  dl::HResult result_ = dl::kOk;
  dl::Event done_;

 protected:
  ~SizeProbe() = default;
};

template <class T, class... Args>
dl::Ref<T> Make(Args&&... args) {
  return dl::Ref<T>::Adopt(dl::details::Object<T>::Create(std::forward<Args>(args)...));
}

std::string Describe(dl::HResult result) {
  switch (static_cast<std::uint32_t>(result)) {
    case 0: return "done";
    case 0x80072EFB: return "the server's answer does not match the request";
    case 0x80072EF1: return "cancelled";
    case 0x80004004: return "cancelled";
    case 0x80072EE5: return "not an http or https address";
    case 0x80072EE6: return "not an http or https address";
    case 0x80072EE2: return "the server did not answer in time";
    case 0x80072EFD: return "cannot connect to the server";
    case 0x80072EE7: return "the server name cannot be resolved";
    case 0x80072EFE: return "the server keeps closing the connection";
    case 0x80072EFF: return "the connection was reset";
    case 0x80004005: return "the data does not match its block-hash meta (or the meta is invalid)";
    case 0x8007000E: return "out of memory";
    case 0x80070070: return "the disk is full";
    case 0x80070005: return "the target cannot be written (access denied)";
    case 0x80070003: return "the target's folder does not exist";
    default: return "failed";
  }
}

std::string Size(std::int64_t bytes) {
  char text[32];
  if (bytes >= (1LL << 20))
    std::snprintf(text, sizeof text, "%.1f MiB", bytes / 1048576.0);
  else
    std::snprintf(text, sizeof text, "%lld bytes", static_cast<long long>(bytes));
  return text;
}

void ShowProgress(const Progress& progress, Clock::time_point started) {
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  const std::int64_t current = progress.current();
  const std::int64_t total = progress.total();
  const double percent = total > 0 ? 100.0 * static_cast<double>(current) / total : 0.0;
  std::fprintf(stderr, "\r%5.1f%%  %s / %s  %.1f MiB/s   ", percent, Size(current).c_str(),
               Size(total).c_str(), seconds > 0 ? current / 1048576.0 / seconds : 0.0);
}

// Waits for the end, showing progress and passing Ctrl-C on as a cancel.
void WaitShowing(Progress& progress, dl::ITask& task, bool quiet) {
  const auto started = Clock::now();
  bool cancelled = false;
  while (!progress.done()) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (interrupted && !cancelled) {
      cancelled = true;
      task.Cancel();
    }
    if (!quiet) ShowProgress(progress, started);
  }
  progress.Wait();
  if (!quiet) {
    ShowProgress(progress, started);
    std::fputc('\n', stderr);
  }
}

dl::HResult RunVerified(const Options& options, dl::ILogger* logger, Progress& progress) {
  auto task = dl::Ref<dl::ITask>::Adopt(dl::CreateDownloadSimpleTask(
      options.url, options.url + ".meta", options.path, &progress, logger));
  if (!task) return dl::kEOutOfMemory;
  task->Start();
  WaitShowing(progress, *task, options.quiet);
  return progress.result();
}

dl::HResult RunPlain(const Options& options, dl::ILogger* logger, Progress& progress) {
  auto probe = Make<SizeProbe>();
  if (!probe) return dl::kEOutOfMemory;
  auto probeTask = dl::Ref<dl::ITask>::Adopt(
      dl::CreateHttpTask(options.url, dl::HttpRange{0, 1, {}}, probe.get(), logger));
  if (!probeTask) return dl::kEOutOfMemory;
  probe->Run(probeTask.get());
  if (probe->status() < 0) return probe->result();
  if (probe->total() < 0) {
    std::fprintf(stderr, "stubfetch: the server answered %d without a usable size\n",
                 probe->status());
    return dl::kIncorrectFormat;
  }
  progress.SetTotal(probe->total());

  // The file gets its final length at once, as the stub's plain download does, and is cut back
  // to what arrived if the transfer fails.
  std::uint32_t error = 0;
  auto file = dl::File::OpenAlways(options.path, error);
  if (file && ((error = file->Seek(probe->total())) != 0 || (error = file->SetEnd()) != 0 ||
               (error = file->Seek(0)) != 0))
    file.reset();
  if (!file) return dl::HResultFromError(error);
  if (probe->total() == 0) return dl::kOk;

  auto fileProgress = Make<FileProgress>(progress);
  if (!fileProgress) return dl::kEOutOfMemory;
  auto task = dl::Ref<dl::ITask>::Adopt(dl::CreateHttpToFileTask(
      options.url, file.get(), 0, probe->total(), fileProgress.get(), logger));
  if (!task) return dl::kEOutOfMemory;
  task->Start();
  WaitShowing(progress, *task, options.quiet);
  if (dl::Failed(progress.result()) && file->Seek(progress.current()) == 0) file->SetEnd();
  return progress.result();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  bool help = false;
  if (!ParseOptions(argc, argv, options, help)) {
    std::fputs(kUsage, stderr);
    return 1;
  }
  if (help) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (options.timeoutSeconds > 0) {
    auto timeouts = dl::HttpTimeouts();
    timeouts.send = timeouts.receive = std::chrono::seconds(options.timeoutSeconds);
    dl::SetHttpTimeouts(timeouts);
  }

  std::unique_ptr<dl::tools::TraceFile> trace;
  if (!options.logPath.empty()) {
    trace = dl::tools::TraceFile::Open(options.logPath);
    if (!trace) {
      std::fprintf(stderr, "stubfetch: cannot write the log %s\n", options.logPath.c_str());
      return 1;
    }
  }
  auto logger = dl::Ref<dl::ILogger>::Adopt(stubframework::debug::DownloadLogger::Create(trace.get()));
  if (!logger) return 1;

  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);

  auto progress = Make<Progress>();
  if (!progress) return 1;
  const dl::HResult result = options.verified ? RunVerified(options, logger.get(), *progress)
                                              : RunPlain(options, logger.get(), *progress);
  std::printf("Result: 0x%08X (%s)\n", static_cast<unsigned>(result), Describe(result).c_str());
  if (!dl::Failed(result))
    std::printf("%s: %s\n", options.path.c_str(), Size(progress->total()).c_str());
  else if (options.verified && progress->total() > 0)
    std::printf("The verified bytes in %s are kept; the same command resumes the download.\n",
                options.path.c_str());
  return dl::Failed(result) ? 1 : 0;
}
