// stubfetch URL FILE [--verified]: one transfer exactly as the stub's jobs run it, with progress.
#include <chrono>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "describe.h"
#include "interrupt.h"
#include "plat/diskfile.h"
#include "resumerecord.h"
#include "sizeprobe.h"
#include "stub/downloader/downloadsimpletask.h"
#include "stub/downloader/event.h"
#include "stub/downloader/httptask.h"
#include "stub/downloader/httptofiletask.h"
#include "tracefile.h"

namespace {

namespace dl = downloader;
namespace tools = downloader::tools;
using Clock = std::chrono::steady_clock;

constexpr const char* kUsage =
    "Usage: stubfetch URL FILE [--verified] [--log LOGFILE] [--timeout SECONDS] [--quiet]\n"
    "Downloads URL into FILE.\n"
    "  --verified         resumable download checked block by block against URL.meta\n"
    "                     (the block-hash meta that blockmeta writes); bytes already in FILE\n"
    "                     that match are kept, everything else is fetched\n"
    "  --log LOGFILE      append the transfer's trace records to LOGFILE\n"
    "  --timeout SECONDS  longest silence of the server (default 30)\n"
    "  --quiet            no progress display\n"
    "Without --verified, an unfinished FILE is kept with FILE.resume beside it when the server\n"
    "answers byte ranges and names its version; the same command then asks for the rest while\n"
    "the server has the same version, and starts again from the beginning otherwise.\n"
    "Another transfer into the same FILE is refused while one runs.\n"
    "Exit code 0 on success, 1 on failure. Ctrl-C cancels.\n";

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

// Progress and the final result of whichever task runs, and which request failed how. Written
// by the transfer's threads, read by the main thread; the request's failure under `mutex_`.
class Progress : public dl::IDownloadCallback {
 public:
  void OnProgress(std::int64_t current, std::int64_t total) override {
    current_ = current;
    total_ = total;
  }
  void OnRequestFailed(const std::string& url, std::int32_t status) override {
    std::lock_guard lock(mutex_);
    failedUrl_ = url;
    failedStatus_ = status;
  }
  void OnComplete(dl::HResult result) override {
    result_ = result;
    finished_.Set();
  }
  void SetTotal(std::int64_t total) { total_ = total; }
  void AddWritten(std::int64_t offset, std::int64_t size) { current_ = offset + size; }

  dl::Event& finished() { return finished_; }
  dl::HResult result() const { return result_; }
  std::int64_t current() const { return current_; }
  std::int64_t total() const { return total_; }
  std::string failedUrl() const {
    std::lock_guard lock(mutex_);
    return failedUrl_;
  }
  std::int32_t failedStatus() const {
    std::lock_guard lock(mutex_);
    return failedStatus_;
  }

 protected:
  ~Progress() = default;

 private:
  std::atomic<std::int64_t> current_{0};
  std::atomic<std::int64_t> total_{0};
  std::atomic<dl::HResult> result_{dl::kSOk};
  dl::Event finished_;
  mutable std::mutex mutex_;
  std::string failedUrl_;
  std::int32_t failedStatus_ = 0;
};

// The file task reports chunk positions and refused answers; the display wants bytes written.
class FileProgress : public dl::IHttpToFileCallback {
 public:
  FileProgress(Progress& progress, std::string url)
      : progress_(dl::Ref<Progress>::Share(&progress)), url_(std::move(url)) {}
  void OnProgress(std::int64_t offset, std::int64_t size) override {
    progress_->AddWritten(offset, size);
  }
  void OnStatusRefused(std::int32_t status) override { progress_->OnRequestFailed(url_, status); }
  void OnComplete(dl::HResult result) override { progress_->OnComplete(result); }

 protected:
  ~FileProgress() = default;

 private:
  dl::Ref<Progress> progress_;
  std::string url_;
};

template <class T, class... Args>
dl::Ref<T> Make(Args&&... args) {
  return dl::Ref<T>::Adopt(dl::details::Object<T>::Create(std::forward<Args>(args)...));
}

// How the run ended, for its last lines.
struct Outcome {
  Outcome() = default;
  explicit Outcome(dl::HResult end, std::string what = {})
      : result(end), problem(std::move(what)) {}

  dl::HResult result = dl::kSOk;
  std::string problem;     // what went wrong, for people; empty when the result says it all
  std::string afterwards;  // what the bytes left in FILE are good for
};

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

// Starts the task and waits for its end, showing progress and passing Ctrl-C on as a cancel.
void RunShowing(Progress& progress, dl::ITask& task, bool quiet) {
  const auto started = Clock::now();
  std::function<void()> show;
  if (!quiet) show = [&] { ShowProgress(progress, started); };
  task.Start();
  tools::WaitCancellable(progress.finished(), [&task] { task.Cancel(); }, show);
  if (!quiet) {
    ShowProgress(progress, started);
    std::fputc('\n', stderr);
  }
}

bool Cancelled(dl::HResult result) {
  return result == dl::kOperationCancelled || result == dl::kEAbort;
}

// Whether the same command may get further: not when the answer or the target would be the same.
bool WorthRerunning(dl::HResult result, std::int32_t status) {
  return tools::TransientFailure(result) || status >= 500;
}

// "<what><url> failed: HTTP 404" or the words for the request's own failure.
std::string RequestProblem(const std::string& what, const std::string& url, std::int32_t status,
                           dl::HResult result) {
  return what + dl::UrlForLog(url) + " failed: " +
         (status > 0 ? "HTTP " + std::to_string(status) : tools::Describe(result));
}

// The problem of a transfer into `path` from `url` that failed once it had begun.
std::string TransferProblem(const std::string& url, const std::string& path, std::int32_t status,
                            dl::HResult result) {
  if (result == dl::HResultFromWin32(plat::kErrorSharingViolation))
    return path + " is in use by another transfer";
  if (tools::FileSystemFailure(result)) return "Cannot write " + path + ": " + tools::Describe(result);
  return RequestProblem("", url, status, result);
}

// The target, held for the run so that no other transfer writes into it meanwhile.
struct HeldTarget {
  std::string path;
  std::unique_ptr<dl::File> file;
  bool created = false;  // by this run

  // A target that this run created and left empty goes again, with any resume record.
  void DropIfUnused() {
    if (created && file && file->Size() == 0) {
      plat::DeleteDiskFile(path);
      tools::RemoveResumeRecord(path);
    }
    file.reset();
  }
};

Outcome HoldTarget(const std::string& path, HeldTarget& target) {
  plat::DiskEntryInfo info;
  target.path = path;
  target.created = !plat::StatPath(path, info);
  std::uint32_t error = 0;
  plat::DiskError cause;
  target.file = dl::File::OpenAlways(path, error, &cause);
  if (target.file) return {};
  const dl::HResult result = dl::HResultFromWin32(error);
  if (cause.inUse) return Outcome(result, path + " is in use by another transfer");
  return Outcome(result, "Cannot write " + path + ": " +
                             (cause.code != 0 ? plat::DiskErrorText(cause.code)
                                              : tools::Describe(result)));
}

Outcome RunVerified(const Options& options, dl::ILogger* logger, Progress& progress) {
  {
    // Checked here for the system's own words; the task opens the target itself.
    HeldTarget target;
    if (Outcome problem = HoldTarget(options.path, target); dl::Failed(problem.result)) return problem;
    target.DropIfUnused();
  }
  const std::string metaUrl = options.url + ".meta";
  auto task = dl::Ref<dl::ITask>::Adopt(
      dl::CreateDownloadSimpleTask(options.url, metaUrl, options.path, &progress, logger));
  if (!task) return Outcome(dl::kEOutOfMemory);
  RunShowing(progress, *task, options.quiet);

  Outcome outcome(progress.result());
  if (!dl::Failed(outcome.result) || Cancelled(outcome.result)) {
    // Nothing to explain.
  } else if (progress.failedUrl() == metaUrl && outcome.result == dl::kEFail) {
    outcome.problem = "The meta " + dl::UrlForLog(metaUrl) + " is not a block-hash meta";
  } else if (progress.failedUrl() == metaUrl) {
    outcome.problem = RequestProblem("The meta ", metaUrl, progress.failedStatus(), outcome.result);
  } else {
    outcome.problem =
        TransferProblem(options.url, options.path, progress.failedStatus(), outcome.result);
  }
  plat::DiskEntryInfo kept;
  if (dl::Failed(outcome.result) && plat::StatPath(options.path, kept) && kept.size > 0 &&
      WorthRerunning(outcome.result, progress.failedStatus()))
    outcome.afterwards = "The verified bytes in " + options.path +
                         " are kept; the same command resumes the download.";
  return outcome;
}

// Why a probe's answer cannot start a download, or empty.
std::string ProbeProblem(const std::string& url, const tools::ProbeAnswer& probe) {
  if (probe.status != 200 && probe.status != 206 && probe.status != 416)
    return RequestProblem("", url, probe.status, dl::kIncorrectFormat);
  if (probe.total >= 0) return {};
  if (probe.status == 206)
    return dl::UrlForLog(url) + " answered a range request without a usable Content-Range";
  return dl::UrlForLog(url) + " answered without a size";
}

Outcome FetchPlain(const Options& options, dl::ILogger* logger, Progress& progress, dl::File& file) {
  const tools::ProbeAnswer probe = tools::ProbeSize(options.url, logger);
  if (probe.status < 0) {
    if (Cancelled(probe.result)) return Outcome(probe.result);
    return Outcome(probe.result, RequestProblem("", options.url, 0, probe.result));
  }
  if (tools::Interrupted()) return Outcome(dl::kOperationCancelled);
  if (std::string problem = ProbeProblem(options.url, probe); !problem.empty())
    return Outcome(dl::kIncorrectFormat, problem);

  // The rest may be asked for, now or by a later run, only of a version the server can name.
  const tools::ResumeRecord record{options.url, probe.total, probe.validator};
  std::string notResumable;  // why a later run could not go on from what this one leaves
  if (!probe.ranges)
    notResumable = "the server does not answer byte ranges";
  else if (probe.validator.empty())
    notResumable = "the server does not name the version";
  std::int64_t start = 0;
  if (notResumable.empty() && tools::ReadResumeRecord(options.path) == record &&
      file.Size() <= probe.total)
    start = file.Size();
  progress.SetTotal(probe.total);
  progress.AddWritten(0, start);
  // A fresh open stands at 0: whatever the file held goes. An empty file is left alone, because
  // cutting a file to nothing makes ext4 write all that follows out at once when it is closed.
  if (start == 0 && file.Size() != 0) {
    if (const std::uint32_t error = file.SetEnd())
      return Outcome(dl::HResultFromWin32(error),
                     "Cannot write " + options.path + ": " + tools::Describe(dl::HResultFromWin32(error)));
  }
  if (start == probe.total) {
    tools::RemoveResumeRecord(options.path);
    return {};
  }
  if (notResumable.empty() && !tools::WriteResumeRecord(options.path, record))
    notResumable = tools::ResumeRecordPath(options.path) + " cannot be written";
  if (!notResumable.empty()) tools::RemoveResumeRecord(options.path);
  if (const std::uint32_t error = file.Seek(start)) return Outcome(dl::HResultFromWin32(error));

  auto fileProgress = Make<FileProgress>(progress, options.url);
  if (!fileProgress) return Outcome(dl::kEOutOfMemory);
  auto task = dl::Ref<dl::ITask>::Adopt(
      dl::CreateHttpToFileTask(options.url, &file, start, probe.total - start, fileProgress.get(),
                               logger, dl::ResumeGuard{probe.validator, true}));
  if (!task) return Outcome(dl::kEOutOfMemory);
  RunShowing(progress, *task, options.quiet);

  Outcome outcome(progress.result());
  if (!dl::Failed(outcome.result)) {
    tools::RemoveResumeRecord(options.path);
    return outcome;
  }
  file.SetEnd();  // the file grows as data comes; nothing beyond what arrived may stay
  if (!Cancelled(outcome.result))
    outcome.problem =
        TransferProblem(options.url, options.path, progress.failedStatus(), outcome.result);
  const std::int64_t kept = file.Size();
  if (!notResumable.empty())
    outcome.afterwards = "The download cannot be resumed: " + notResumable +
                         "; the same command starts again from the beginning.";
  else if (kept > 0 && WorthRerunning(outcome.result, progress.failedStatus()))
    outcome.afterwards = "The " + Size(kept) + " in " + options.path +
                         " are kept; the same command resumes the download while the server has "
                         "the same version.";
  return outcome;
}

Outcome RunPlain(const Options& options, dl::ILogger* logger, Progress& progress) {
  HeldTarget target;
  if (Outcome problem = HoldTarget(options.path, target); dl::Failed(problem.result)) return problem;
  Outcome outcome = FetchPlain(options, logger, progress, *target.file);
  if (dl::Failed(outcome.result)) target.DropIfUnused();
  return outcome;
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

  std::unique_ptr<tools::TraceFile> trace;
  if (!options.logPath.empty()) {
    std::string why;
    trace = tools::TraceFile::Open(options.logPath, why);
    if (!trace) {
      std::fprintf(stderr, "stubfetch: cannot write the log %s: %s\n", options.logPath.c_str(),
                   why.c_str());
      return 1;
    }
  }
  auto logger = dl::Ref<dl::ILogger>::Adopt(stubframework::debug::DownloadLogger::Create(trace.get()));
  if (!logger) return 1;

  tools::CatchInterrupts();
  auto progress = Make<Progress>();
  if (!progress) return 1;
  const Outcome outcome = options.verified ? RunVerified(options, logger.get(), *progress)
                                           : RunPlain(options, logger.get(), *progress);
  std::printf("Result: 0x%08X (%s)\n", static_cast<unsigned>(outcome.result),
              tools::Describe(outcome.result).c_str());
  if (!dl::Failed(outcome.result))
    std::printf("%s: %s\n", options.path.c_str(), Size(progress->total()).c_str());
  if (!outcome.problem.empty()) {
    std::fflush(stdout);  // the result line first, also where both go to one place
    std::fprintf(stderr, "stubfetch: %s\n", outcome.problem.c_str());
  }
  if (!outcome.afterwards.empty()) std::printf("%s\n", outcome.afterwards.c_str());
  return dl::Failed(outcome.result) ? 1 : 0;
}
