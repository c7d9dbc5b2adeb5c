/*
 * Opens or runs a file as an install step. DoInstall checks that the path exists, through disk_
 * when it is set and otherwise a local Win32DiskFileSys. It then sends .htm and .html files to the
 * browser, starts .exe files directly through DoRunProgram, and for any other file asks the MIME
 * types manager for the extension's open command. Both ways of starting a process end in
 * StartArgs, which either waits for the process or only launches it, and reports a failure under
 * the shared unit name.
 */
#include <memory>

#include <plat/process.h>
#include <wx/cmdline.h>
#include <wx/filename.h>
#include <wx/mimetype.h>

#include "setup/program/progresslabel.h"
#include "setup/program/report.h"
#include "setup/program/steps.h"
#include "shared/ixa/win32diskfilesys.h"
#include "shared/sysinfo/sysinfo.h"

namespace {
constexpr char kUnit[] = "program\\steprunprogram";
constexpr char kFunction[] = "siRunProgramStep::DoInstall";

// Empty args count as a failure without trying anything. With wait, success means RunAndWait did
// not return -1, so a program that exits with any other code still counts as started. Without
// wait, the process handle only has to come back valid. Every failure is reported with the command
// text as given.
bool StartArgs(const std::vector<std::string>& args, bool wait, const wxString& command) {
  bool started = false;
  if (!args.empty()) {
    if (wait) {
      started = plat::RunAndWait(args) != -1;
    } else {
      plat::Process process = plat::Process::Start(args);
      started = process.valid();
    }
  }
  if (!started)
    siReportError(kUnit, "DoRunProgram", wxString::Format("Execution of '%s' failed.", command));
  return started;
}

// The desktop's open command is a shell-style command line, not a Windows one.
bool RunOpenCommand(const wxString& command) {
  std::vector<std::string> args;
  // A Unix split keeps quoted parts whole, e.g. viewer "/a b/c.pdf" becomes the two args viewer
  // and /a b/c.pdf.
  for (const wxString& arg : wxCmdLineParser::ConvertStringToArgs(command, wxCMD_LINE_SPLIT_UNIX))
    args.push_back(arg.utf8_string());
  return StartArgs(args, false, command);
}
}  // namespace

bool DoRunProgram(const wxString& command, bool wait) {
  // An empty command, or one that is only a pair of empty quotes, fails here without any report,
  // unlike a failure inside StartArgs.
  if (command.empty() || command == "\"\"") return false;
  std::vector<std::string> args = plat::SplitCommandLine(command.utf8_string());
  return StartArgs(args, wait, command);
}

bool siRunProgramStep::DoInstall() {
  Win32DiskFileSys ownDisk;
  FileSys& disk = disk_ ? *disk_ : ownDisk;
  if (path_.empty() || !disk.Exists(path_.ToStdWstring())) {
    siReportError(
        kUnit, kFunction,
        wxString::Format(scTranslate("Unable to open '%s': The file was not found."), path_));
    return false;
  }
  // Lower-cased so that, e.g., Guide.HTML still takes the browser branch.
  const wxString ext = wxFileName(path_).GetExt().Lower();
  if (ext == "htm" || ext == "html") {
    scOpenInBrowser(path_);
    return true;
  }
  // The quotes keep a path with spaces as one program when SplitCommandLine splits it. The call
  // never waits for the program.
  if (ext == "exe") return DoRunProgram("\"" + path_ + "\"", false);

  // GetFileTypeFromExtension hands back a new object for the caller to delete, or null; the
  // unique_ptr deletes it on every return.
  std::unique_ptr<wxFileType> type(wxTheMimeTypesManager->GetFileTypeFromExtension(ext));
  if (!type) {
    siReportError(kUnit, kFunction,
                  wxString::Format(scTranslate("Error while executing '%s'."), path_));
    return false;
  }
  const wxString command = type->GetOpenCommand(path_);
  if (command.empty()) {
    siReportError(
        kUnit, kFunction,
        wxString::Format(scTranslate("Unable to find out how to open files with extension '%s'"),
                         ext));
    return false;
  }
  return RunOpenCommand(command);
}

wxString siRunProgramStep::GetDescription(const siProgressLabel* label) const {
  return siFitPathToLabel(scTranslate("Running program '%s'"), path_, label);
}
