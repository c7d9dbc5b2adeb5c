#include "stub/app/relaunch.h"

#include <filesystem>

#include "plat/process.h"
#include "stub/core/basekey.h"
#include "stub/core/folders.h"
#include "stub/core/productinfo.h"
#include "stub/core/registry.h"

namespace stubframework::app {
namespace {

namespace fs = std::filesystem;

bool Exists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::exists(path, ec);
}

// The leading decimal number of `text` (with its sign); 0 when there is none or it does not fit.
std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// A name the self-update stored is used only as a file of the launcher's folder.
bool IsPlainFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\\') == std::string::npos;
}

// Copies `from` over `to`: written beside under a name of this process and renamed into place,
// so that the launcher's file is either the old program or the whole new one.
bool CopyOver(const std::string& from, const std::string& to) {
  std::error_code ec;
  const std::string beside = to + "." + std::to_string(plat::CurrentProcessId()) + ".new";
  fs::remove(beside, ec);
  if (!fs::copy_file(from, beside, fs::copy_options::none, ec)) return false;
  fs::permissions(beside, fs::status(beside, ec).permissions() | fs::perms::owner_exec, ec);
  fs::rename(beside, to, ec);
  if (ec) fs::remove(beside, ec);
  return !ec;
}

// The new program downloaded by the run copy: as a run copy that must not update itself again,
// then as the replacer of the launcher's file.
void HandOver(const std::string& folder, const std::string& tail, const std::string& ownPath) {
  const std::string baseKey = utils::BaseKeyPath(core::kProductName, core::kProductVersion);
  const std::optional<std::string> name = utils::ReadRegValue(baseKey, "update_stub_name");
  if (!name || !IsPlainFileName(*name) || !Exists(folder + *name)) return;
  const std::string text = tail + " run=1 update=0 shortcut=" + Quoted(ownPath);
  const int newExitCode = StartProgram(folder, *name, text, true);
  StartProgram(folder, *name,
               text + " newVersionExitCode=" + std::to_string(newExitCode) +
                   " parentProcessID=" + std::to_string(plat::CurrentProcessId()),
               false);
}

}  // namespace

int StartProgram(const std::string& folder, const std::string& fileName,
                 const std::string& argumentText, bool wait) {
  // The text alone is the new process's command line (its program token is whatever precedes
  // its first blank: nothing, for the texts the launcher builds).
  plat::Process process = plat::Process::StartWithCommandLine(
      (fs::path(folder) / fileName).string(), argumentText, folder);
  if (!process.valid()) return 0;
  return wait ? process.Wait().value_or(0) : 0;
}

int ReplaceLauncher(const std::string& launcherFile, const std::string& parentProcessId,
                    const std::string& exitCodeText) {
  // The running image stays readable when the launcher deletes this program's folder, which it
  // may do before this process looks (Windows keeps a running program's file instead).
  const std::string image = plat::RunningProgramImage();
  if (Exists(image) && Exists(launcherFile)) {
    std::error_code ec;
    fs::remove(launcherFile, ec);  // may fail while the launcher runs; the copy below replaces it
    plat::WaitForProcessExit(core::DecimalOrZero(parentProcessId));
    CopyOver(image, launcherFile);
  }
  return core::DecimalOrZero(exitCodeText);
}

int RunLauncher(const core::CommandLine& commandLine, const std::string& ownPath) {
  const std::string folder = utils::CreateFreshTempFolder();
  if (folder.empty()) return 0;  // no temporary folder: nothing can be started
  const std::string fileName = fs::path(ownPath).filename().string();
  std::error_code ec;
  if (fs::copy_file(ownPath, folder + fileName, fs::copy_options::none, ec)) {
    const std::string tail = commandLine.tail();
    const int exitCode =
        StartProgram(folder, fileName, tail + " run=1 shortcut=" + Quoted(ownPath), true);
    if (exitCode == plat::ExitStatusSeen(kHandOverExitCode)) HandOver(folder, tail, ownPath);
  }
  utils::DeleteFolderTree(folder);
  return 0;
}

RelaunchDecision DecideRole(const core::CommandLine& commandLine, const std::string& ownPath) {
  // A file or folder "<program>.local" beside the program stops it before anything else.
  if (Exists(ownPath + ".local")) return {false, 1};
  const std::string exitCodeText = commandLine.newVersionExitCode();
  const std::string parent = commandLine.parentProcessId();
  if (!exitCodeText.empty() && !parent.empty()) {
    return {false, ReplaceLauncher(commandLine.shortcut().value_or(""), parent, exitCodeText)};
  }
  if (commandLine.isRunCopy()) return {true, 0};
  return {false, RunLauncher(commandLine, ownPath)};
}

}  // namespace stubframework::app
