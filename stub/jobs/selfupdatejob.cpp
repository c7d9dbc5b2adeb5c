/*
 * Implements the three network tasks declared beside it. The self-update path takes the new stub's
 * name from the URL, clears the armed registry value and downloads next to the running program. It
 * then checks the signature and sets the executable bit, and only after both writes the name and
 * sets the self-update code. The installer-list job downloads to a marked name and replaces its
 * target only on success. IsStubUpToDate fetches URL + ".meta" through a MetaFetch callback,
 * polling for shutdown, and compares the running file with the body.
 */
#include "stub/jobs/selfupdatejob.h"

#include <filesystem>

#include "plat/ascii.h"
#include "plat/diskfile.h"
#include "stub/core/debuglog.h"
#include "stub/core/productinfo.h"
#include "stub/core/registry.h"
#include "stub/core/transferlog.h"
#include "stub/downloader/event.h"
#include "stub/downloader/httptask.h"
#include "stub/downloader/syncdownload.h"
#include "stub/htmlui/htmlexternal.h"
#include "stub/jobs/downloadjob.h"
#include "stub/jobs/jobreport.h"

namespace stubframework::jobs {

namespace {

namespace fs = std::filesystem;
namespace dl = downloader;

// Inserted into the installer list's download name, so the partial file never sits at the target
// path.
constexpr const char* kNewFileMark = "__NEW_FILE__";
constexpr std::chrono::milliseconds kStopPoll{20};

// The meta of the published stub: its answer's status and, for 200, the body up to the limit.
// Calls come one at a time on the transfer's thread; the results are read after done().
class MetaFetch : public dl::IHttpCallback {
 public:
  void SetTask(dl::ITask* task) { task_ = task; }
  bool OnHttpHeader(dl::HttpHeader&& header) override {
    status_ = header.status;
    // Any status but 200 cancels the task and returns false. status_ keeps the code so that
    // IsStubUpToDate can tell a missing meta from a broken one.
    if (status_ == 200) return true;
    task_->Cancel();  // the meta is not there: nothing of the answer is needed
    return false;
  }
  void OnData(const dl::Buffer& chunk) override {
    // The check comes before the append, so body_ never exceeds kStubMetaLimit. The overflowing
    // chunk is dropped, and tooLarge_ makes complete() false.
    if (body_.size() + chunk.size() > kStubMetaLimit) {
      tooLarge_ = true;
      task_->Cancel();
      return;
    }
    body_.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
  }
  void OnComplete(plat::HResult result) override {
    // result_ is stored before done_ is set, because the waiting thread reads the results as soon
    // as the event fires.
    result_ = result;
    done_.Set();
  }

  dl::Event& done() { return done_; }
  int status() const { return status_; }
  // The fetch counts as whole only when the answer was 200, no chunk was dropped for size, and the
  // transfer's result is not a failure.
  bool complete() const { return status_ == 200 && !tooLarge_ && !plat::Failed(result_); }
  const std::string& body() const { return body_; }

 protected:
  // The protected destructor stops outside code from deleting a MetaFetch or holding one on the
  // stack; instances come from dl::details::Object<MetaFetch>::Create.
  ~MetaFetch() = default;

 private:
  dl::ITask* task_ = nullptr;  // set before the start; the waiting caller holds it to the end
  int status_ = -1;
  bool tooLarge_ = false;
  std::string body_;
  plat::HResult result_ = plat::kSOk;
  dl::Event done_;
};

std::string FolderOf(const std::string& path) {
  const fs::path parent = fs::path(path).parent_path();
  // A bare name has an empty parent, so "stub.exe" gives "." while "/opt/app/stub.exe" gives
  // "/opt/app".
  return parent.empty() ? std::string(".") : parent.string();
}

// Downloads and checks the new stub; arms the hand-over only for a whole, signed file.
JobStatus DownloadNewStub(JobContext& context, const SelfUpdateJobParams& params,
                          JobProgress& progress) {
  const std::string name = UpdateStubName(params.url, fs::path(params.ownPath).filename().string());
  if (name.empty()) {
    context.log.Error("Self-update URL names no file: %s", params.url.c_str());
    return kJobFailed;
  }
  const std::string baseKey = context.product.baseKey();
  // What an earlier self-update armed must not point at a file this one leaves half done.
  utils::DeleteRegValue(baseKey, kUpdateStubNameValue);
  const std::string target = FolderOf(params.ownPath) + "/" + name;
  // The two true arguments stand where InstallerListJob passes useToken and verified.
  JobStatus status = TransferWithReporter(context, params.url, target, true, true, params.transfer,
                                          progress, *params.callback, params.reportPace);
  if (status == kJobSuccess) {
    std::string reason;
    if (!FetchAndCheckSignature(context, params.url, target, true, params.transfer,
                                params.signingKey, reason)) {
      // A check that failed while a stop was asked is reported as a cancel. The file is then left
      // in place but never armed.
      if (context.StopRequested()) {
        status = kJobCancelled;
      } else {
        context.log.Error("Package signature check failed: %s", reason.c_str());
        status = kJobCrcMismatch;
        plat::DeleteDiskFile(target);  // never to be started
      }
    }
  } else if (status != kJobCancelled) {
    context.log.Error("Download fail, download path : %s, download result : %x", target.c_str(),
                      static_cast<unsigned>(status));
  }
  // The launcher starts the new stub as a program: a downloaded file may not be run yet.
  if (status == kJobSuccess && !plat::SetExecutable(target)) {
    context.log.Error("The new stub cannot be made executable: %s", target.c_str());
    status = kJobFailed;
    plat::DeleteDiskFile(target);
  }
  // Arming comes last and happens only for a file that passed every step above. The registry gets
  // the bare name, not the full target path.
  if (status == kJobSuccess) {
    utils::WriteRegValue(baseKey, kUpdateStubNameValue, name, false);
    context.product.SetSelfUpdateCode();
  }
  return status;
}

}  // namespace

std::string UpdateStubName(const std::string& url, const std::string& ownName) {
  std::string path = url.substr(0, url.find_first_of("?#"));
  const std::size_t scheme = path.find("://");
  if (scheme != std::string::npos && path.find('/', scheme + 3) == std::string::npos) return {};
  std::string name = path.substr(path.rfind('/') + 1);
  // Example: "Stub.EXE" against the own name "stub.exe" gives "Stub_update.exe", so the download
  // never lands on the running file.
  if (plat::ascii::EqualsIgnoringCase(name, ownName)) {
    const std::size_t dot = name.rfind('.');
    name = (dot == std::string::npos ? name : name.substr(0, dot)) + "_update.exe";
  }
  // A name the platform rejects, or one with a backslash, gives "", the same answer as a URL
  // without a file.
  return plat::IsValidFileName(name) && name.find('\\') == std::string::npos ? name : std::string();
}

std::string InstallerListDownloadPath(const std::string& target) {
  const std::size_t nameStart = target.rfind('/') == std::string::npos ? 0 : target.rfind('/') + 1;
  const std::size_t dot = target.rfind('.');
  // A dot before the name's start lies in a folder: "cfg.d/list" gives "cfg.d/list__NEW_FILE__",
  // while "cfg/list.json" gives "cfg/list__NEW_FILE__.json".
  if (dot == std::string::npos || dot < nameStart) return target + kNewFileMark;
  return target.substr(0, dot) + kNewFileMark + target.substr(dot);
}

void SelfUpdateJob(JobContext& context, SelfUpdateJobParams params) {
  if (!params.callback) {
    context.log.Error("SelfUpdateThreadFunc CoGetInterfaceAndReleaseStream  failed with: %x",
                      static_cast<unsigned>(plat::kEFail));
    return;
  }
  JobProgress progress;
  // A stop meant for an earlier download does not stop this one.
  context.bridge.SetStop(false);
  const JobStatus status = DownloadNewStub(context, params, progress);
  context.log.Debug("Download %s finished.", params.url.c_str());
  FinalReport(context, progress, *params.callback, status, kDownloadCurrent, kDownloadTotal);
}

void InstallerListJob(JobContext& context, InstallerListJobParams params) {
  if (!params.callback) {
    context.log.Error("UpdateInstallerListThreadFunc CoGetInterfaceAndReleaseStream  failed with: %x",
                      static_cast<unsigned>(plat::kEFail));
    return;
  }
  JobProgress progress;
  context.bridge.SetStop(false);
  // The transfer writes to download, and params.path changes only through the ReplaceDiskFile
  // below, after a success.
  const std::string download = InstallerListDownloadPath(params.path);
  JobStatus status = TransferWithReporter(context, params.url, download, params.useToken,
                                          params.verified, params.transfer, progress,
                                          *params.callback, params.reportPace);
  if (status == kJobSuccess) {
    if (plat::ReplaceDiskFile(download, params.path)) {
      context.log.Debug("Update installerlist %s finished to %s", params.url.c_str(),
                        params.path.c_str());
    } else {
      context.log.Error("Update installerlist: %s could not replace %s", download.c_str(),
                        params.path.c_str());
      status = kJobFailed;
    }
  }
  FinalReport(context, progress, *params.callback, status, kDownloadCurrent, kDownloadTotal);
}

bool IsStubUpToDate(JobContext& context, const std::string& url, const std::string& ownPath) {
  const std::string metaUrl = url + ".meta";
  debug::DebugTraceLog sink(context.log);
  auto logger = dl::Ref<dl::ILogger>::Adopt(debug::DownloadLogger::Create(&sink));
  auto fetch = dl::Ref<MetaFetch>::Adopt(dl::details::Object<MetaFetch>::Create());
  // Without a logger or a callback object no check is made, and the program counts as up to date.
  if (!logger || !fetch) return true;
  auto task = dl::Ref<dl::ITask>::Adopt(dl::CreateHttpTask(metaUrl, dl::HttpRange{}, fetch.get(), logger.get()));
  if (!task) return true;
  // The task is handed over before Start so that the callbacks can cancel it from the first header
  // on.
  fetch->SetTask(task.get());
  task->Start();
  bool cancelled = false;
  // The loop waits for done even after cancelling, so fetch and task stay alive until OnComplete
  // has run. Cancel is called once, on the first poll that sees shutdown.
  while (!fetch->done().WaitFor(kStopPoll)) {
    if (!cancelled && context.ShuttingDown()) {
      cancelled = true;
      task->Cancel();
    }
  }
  // No meta published (or no answer): there is nothing to update to.
  if (fetch->status() != 200) return true;
  // A 200 that ended early, failed or went over the limit means the program cannot be shown to
  // match, so the answer is false.
  if (!fetch->complete()) return false;
  dl::Buffer meta;
  if (!meta.Assign(fetch->body().data(), static_cast<std::uint32_t>(fetch->body().size()))) return false;
  return utils::VerifyFileWithMeta(ownPath, meta);
}

}  // namespace stubframework::jobs
