#include "setup/app/installrun.h"

#include <memory>

#include <wx/log.h>
#include <wx/msgout.h>

#include "plat/msgbox.h"
#include "setup/app/runmodechoice.h"
#include "setup/pages/wizardrun.h"
#include "setup/program/programbase.h"
#include "setup/program/steps.h"
#include "shared/app/qmapp.h"

namespace {

// Runs the prepared step list to its end; a failed step never stops it.
void RunStepsToEnd(InstallerProgramBase& program) {
  int result;
  do {
    result = program.ExecuteStep();
  } while (result == srSucceeded || result == srFailed);
}

// For the life of the object, errors and warnings of the steps go to the standard error output
// as lines of their own: a silent run has nobody else to tell why it failed.
class StderrLogScope {
 public:
  StderrLogScope() : previous_(wxLog::SetActiveTarget(&target_)) {}
  ~StderrLogScope() { wxLog::SetActiveTarget(previous_); }
  StderrLogScope(const StderrLogScope&) = delete;
  StderrLogScope& operator=(const StderrLogScope&) = delete;

 private:
  struct Target : wxLog {
    void DoLogRecord(wxLogLevel level, const wxString& message, const wxLogRecordInfo&) override {
      if (level > wxLOG_Warning) return;  // messages, status and debugging stay quiet
      qmMessageOutputStderr().Output(message);
    }
  };
  Target target_;
  wxLog* previous_;
};

// Puts the standard-error output in place for the life of the object.
class StderrMessageOutput {
 public:
  StderrMessageOutput() : previous_(wxMessageOutput::Set(&output_)) {}
  ~StderrMessageOutput() { wxMessageOutput::Set(previous_); }
  StderrMessageOutput(const StderrMessageOutput&) = delete;
  StderrMessageOutput& operator=(const StderrMessageOutput&) = delete;

  void Line(const char* format, unsigned step, unsigned total) {
    output_.Printf(format, step, total);
  }

 private:
  qmMessageOutputStderr output_;
  wxMessageOutput* previous_;
};

void PrepareAndApply(const siPageList& pages) {
  for (const auto& page : pages) {
    page->Init();
    page->Apply();
  }
}

// Says on the standard error output what keeps the pages' choices from being applied; true when
// anything does.
bool ReportPageProblems(const siPageList& pages) {
  bool found = false;
  for (const auto& page : pages) {
    const wxString problem = page->GetProblem();
    if (problem.empty()) continue;
    qmMessageOutputStderr().Output(problem);
    found = true;
  }
  return found;
}

void RunInstallationSilently(InstallerProgramBase& program, const siPageList& pages,
                             StderrMessageOutput& out) {
  const bool earlier = program.HasEarlierInstallation();
  const unsigned total = earlier ? 4 : 3;
  out.Line("[%u/%u] Starting installation...", 1, total);
  for (const auto& page : pages) page->Init();
  if (ReportPageProblems(pages)) return;
  if (earlier) {
    out.Line("[%u/%u] Uninstalling previous version...", 2, total);
    siRunUpdaterStep updater;
    updater.Run();
  }
  // Applied only now: a shortcut step registers its folder when it is made, and the earlier
  // version's uninstaller may just have removed that folder (its program group, say).
  for (const auto& page : pages) page->Apply();
  out.Line("[%u/%u] Performing installation steps...", earlier ? 3 : 2, total);
  program.PrepareInstall();
  RunStepsToEnd(program);
  // A run that could not complete has said why; it does not claim to have finished.
  if (program.CompleteInstallation()) out.Line("[%u/%u] Finished installation", total, total);
}

void ShowNoWizardNotice(const InstallerProgramBase& program) {
  plat::MsgRequest request;
  request.text =
      "This build of the setup program has no wizard window. Start it with --silent to "
      "install, update or uninstall without one (see --help).";
  request.caption = program.GetWizardTitle().utf8_string();
  request.buttons = plat::MsgButtons::Ok;
  request.icon = plat::MsgIcon::Error;
  request.safeAnswer = plat::MsgResult::Ok;
  plat::ShowMessage(request);
}

// A wizard run started where no window can be shown.
void ReportNoDisplay(siRunMode& mode) {
  qmMessageOutputStderr().Output(
      "No display is available for the setup wizard. Start the setup with --silent to run it "
      "without one (see --help).");
  mode = rmNone;
}

}  // namespace

void siRunSilently(InstallerProgramBase& program, siRunMode mode, const siPageList& pages) {
  StderrMessageOutput out;
  StderrLogScope errors;
  if (mode == rmUninstall) {
    PrepareAndApply(pages);
    RunStepsToEnd(program);
  } else {
    RunInstallationSilently(program, pages, out);
  }
}

void siCarryOutRunMode(InstallerProgramBase& program, siRunMode& mode, siPageList& pages,
                       bool windows) {
  bool& silent = siGetRunOptions().silent;
  const wxString exeName = siExecutableBaseName(program.GetExecutablePath());
  switch (mode) {
    case rmInstall:
    case rmUpdate:
      if (!silent && !windows) return ReportNoDisplay(mode);
      break;
    case rmUninstall:
      if (siIsSilentUninstallerName(exeName)) silent = true;
      if (!silent && !windows) return ReportNoDisplay(mode);
      if (!silent && !siIsTemporaryUninstallerName(exeName) && !program.ConfirmUninstall()) {
        mode = rmNone;
        return;
      }
      if (!program.DoPrepareUpdateOrUninstall(false)) return;
      break;
    case rmUpdateRemoval:
      if (program.DoPrepareUpdateOrUninstall(true)) RunStepsToEnd(program);
      return;
    case rmNone:
      return;
  }

  pages = siCreatePageModels(mode);
  if (pages.empty()) return;
  if (silent)
    siRunSilently(program, mode, pages);
  else if (!siRunWizard(pages))
    ShowNoWizardNotice(program);
}
