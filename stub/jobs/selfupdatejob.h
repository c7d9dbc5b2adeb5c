// The self-update job, the installer-list job and the self-update check, all on the download
// machinery of the download job.
//
// - The self-update job downloads a newer stub (verified, through the token service) next to
//   the running program and arms the hand-over that the launcher performs when the run ends
//   ("update_stub_name" under the base key and the self-update code) only once the download is
//   complete and its signature holds.
// - The installer-list job downloads a data file of the pages beside its target and puts it in
//   the target's place only once it is complete.
// - IsStubUpToDate compares the running program with the published block-hash meta.
//
// Threads: the jobs run on their own threads (through the JobRunner) with a download reporter
// beside them (jobreport.h). IsStubUpToDate blocks the calling thread (the UI thread) until its
// requests have ended; the transfer's time-outs bound it.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "stub/jobs/jobcontext.h"
#include "stub/jobs/transfer.h"

namespace stubframework::htmlui {
class ScriptFunction;
}

namespace stubframework::jobs {

inline constexpr const char* kUpdateStubNameValue = "update_stub_name";
// The largest block-hash meta taken: 20 bytes per MiB, so a program of up to 50 GiB.
inline constexpr std::size_t kStubMetaLimit = 1 << 20;

struct SelfUpdateJobParams {
  std::string url;
  std::shared_ptr<htmlui::ScriptFunction> callback;  // released when the job ends
  std::string ownPath;  // the running program's file; the new stub lands in its folder

  TransferSettings transfer;
  std::chrono::milliseconds reportPace{10};
  std::string signingKey;  // PEM of the maker's public key; empty: the built-in one
};

struct InstallerListJobParams {
  std::string url;
  std::string path;
  bool useToken = false;
  bool verified = false;
  std::shared_ptr<htmlui::ScriptFunction> callback;  // released when the job ends

  TransferSettings transfer;
  std::chrono::milliseconds reportPace{10};
};

// The file name of the new stub: the last part of the URL's path (without query or fragment);
// when that is the running program's own name (ignoring case), the name up to its last "."
// followed by "_update.exe". "" when the URL names no file.
std::string UpdateStubName(const std::string& url, const std::string& ownName);

// Where the installer list is downloaded first: "__NEW_FILE__" inserted before the last "." of
// the file name, or appended to a name without one.
std::string InstallerListDownloadPath(const std::string& target);

void SelfUpdateJob(JobContext& context, SelfUpdateJobParams params);
void InstallerListJob(JobContext& context, InstallerListJobParams params);

// Whether the program at `ownPath` is the one published at `url`: true when the meta (URL +
// ".meta") is not there (any answer but 200, or none), else whether every block of the program
// matches it (false when the meta cannot be fetched whole).
bool IsStubUpToDate(JobContext& context, const std::string& url, const std::string& ownPath);

}  // namespace stubframework::jobs
