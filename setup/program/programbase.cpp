/*
 * Drives an installer run. It parses the command line, lets the product subclass supply names and
 * the payload, then builds a list of steps and runs them one per ExecuteStep call, forward for
 * installation and backward for removal. Init comes first; PrepareInstall or
 * DoPrepareUpdateOrUninstall then fill steps_ and set prepared_, and without that ExecuteStep
 * answers srNotPrepared. Each step is wired to the shared log, configuration, payload and disk,
 * and recorded steps get consecutive numbers so that the uninstall log can rebuild them later
 * through the registered prototypes. The current program and the installation folder are
 * process-wide.
 */
#include "setup/program/programbase.h"

#include <algorithm>
#include <cstdlib>
#include <cstdio>

#include <plat/ascii.h>
#include <plat/diskfile.h>
#include <plat/folders.h>
#include <plat/msgbox.h>
#include <plat/registry.h>
#include <plat/sysinfo.h>
#include <wx/arrstr.h>
#include <wx/cmdline.h>
#include <wx/confbase.h>
#include <wx/log.h>
#include <wx/utils.h>

#include "setup/program/copystepbase.h"
#include "setup/program/productidentity.h"
#include "setup/program/report.h"
#include "setup/program/step.h"
#include "setup/program/steps.h"
#include "shared/app/qmapp.h"
#include "shared/config/appidentity.h"
#include "shared/config/config.h"
#include "shared/ixa/datafilesys.h"
#include "shared/ixa/win32diskfilesys.h"
#include "shared/products/appfacts.h"
#include "shared/products/catalogue.h"

namespace reg = plat::reg;

namespace {
// Unit name passed with every warning and error this file reports.
constexpr char kUnit[] = "program\\programbase";
// Parent key of the uninstall entries. The trailing backslash lets the installation name be
// appended directly, and RemoveUninstallEntry strips it to open the parent.
constexpr char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\";
// Configuration value holding the installation folder. Only CompleteInstallation writes it, so its
// presence marks a finished installation.
constexpr char kInstallationDirKey[] = "InstallationDir";
// Name of the log inside the installation folder, and of its temporary copy.
constexpr char kUninstallLog[] = "Uninstall.log";
// What the command-line parser's Parse answers besides the count of errors.
constexpr int kHelpShown = -1;
// Any positive answer is a count of errors; ParseCommandLine then applies none of the options.
constexpr int kParsed = 0;

// The program constructed last. Copy steps reach it from their constructors to register folders,
// and Abort reaches it to clean up.
InstallerProgramBase* gCurrentProgram = nullptr;

// A function-local static, so the cell exists at first use whatever the order of static
// initialisation.
InstallerProgramBase::AbortAction& AbortActionCell() {
  static InstallerProgramBase::AbortAction action;
  return action;
}

// Copies of the uninstaller and its log live in private folders with this prefix.
constexpr char kPrivateFolderPrefix[] = "qmsetup-";

// Callers treat an empty result as failure.
wxString CreatePrivateFolder() {
  return wxString::FromUTF8(plat::CreatePrivateTempFolder(kPrivateFolderPrefix));
}

// Example: "C:\Temp\x\Uninstall.log" gives "C:\Temp\x".
wxString FolderOf(const wxString& path) { return wxFileName(path).GetPath(wxPATH_GET_VOLUME); }

// True when the file's last folder component starts with the prefix:
// "C:\Temp\qmsetup-4f\Uninstall.log" qualifies, "C:\Temp\Uninstall.log" does not. A file at the
// root has no components and never qualifies.
bool IsInPrivateFolder(const wxString& file) {
  const wxFileName folder = wxFileName::DirName(FolderOf(file));
  return folder.GetDirCount() > 0 && folder.GetDirs().Last().StartsWith(kPrivateFolderPrefix);
}

// Removes the folder that holds `file` when it is one of our private folders and empty.
void RemovePrivateFolderOf(const wxString& file) {
  if (IsInPrivateFolder(file)) plat::RemoveEmptyFolder(FolderOf(file).utf8_string());
}

wxString JoinPath(const wxString& folder, const wxString& name) {
  return wxFileName(folder, name).GetFullPath();
}

// The executable's name without folder and extension.
wxString ExecutableStem(const wxString& path) { return wxFileName(path).GetName(); }

// ParseCommandLine reads only silent, extract and arch. The table ends with the wxCMD_LINE_NONE
// entry the parser expects, and the help switch makes Parse show the usage and answer -1.
const wxCmdLineEntryDesc kCommandLine[] = {
    {wxCMD_LINE_SWITCH, "?", "help", "Show this help message", wxCMD_LINE_VAL_NONE,
     wxCMD_LINE_OPTION_HELP},
    {wxCMD_LINE_SWITCH, "s", "silent", "Start in silent installation mode", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "h", "hide", "Don't create: add/remove item, start menu, etc...",
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, nullptr, "installdir", "Installation directory", wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_OPTION, nullptr, "arch", "Force architecture to install for (x64 or x86)",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, nullptr, "allusers", "Install for all users (default: current user)",
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, nullptr, "desktoplink", "Name of application shortcut on the desktop",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, nullptr, "no-desktoplink",
     "Don't create an application shortcut on the desktop", wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_OPTION, nullptr, "programgroup", "Name of Program Group for Start Menu",
     wxCMD_LINE_VAL_STRING, 0},
    {wxCMD_LINE_SWITCH, nullptr, "no-programgroup", "Don't create a Program Group for Start Menu",
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "t", "test", "Test installation, don't install anything",
     wxCMD_LINE_VAL_NONE, 0},
    {wxCMD_LINE_SWITCH, "x", "extract", "Only extract files to the current dir", wxCMD_LINE_VAL_NONE,
     0},
    {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
};

// 64 when the text asks for the 64-bit build, 32 for the 32-bit one, else 0.
siArchRequest ArchFromText(const wxString& text) {
  // Matching is by substring on lower case, with 64 checked first. "x64" and "setup_x86_64" both
  // ask for 64 bits, "x86" or "win32" ask for 32, and "setup" asks for neither.
  const wxString lower = text.Lower();
  if (lower.Contains("64")) return siArchRequest::Bits64;
  if (lower.Contains("86") || lower.Contains("32")) return siArchRequest::Bits32;
  return siArchRequest::Automatic;
}

// Reads the Program Files folder from the machine registry in the given view. It answers false
// when the key, the value or a non-empty string is missing.
bool ReadProgramFilesDir(reg::View view, wxString& folder) {
  reg::Key key;
  if (reg::Key::Open(reg::Root::LocalMachine, "Software\\Microsoft\\Windows\\CurrentVersion",
                     reg::Access::Read, view, key) != reg::kSuccess)
    return false;
  reg::Value value;
  if (key.QueryValue("ProgramFilesDir", value) != reg::kSuccess) return false;
  const auto text = value.AsString();
  if (!text || text->empty()) return false;
  folder = wxString::FromUTF8(*text);
  return true;
}
}  // namespace

InstallerProgramBase* siGetInstallerProgram() { return gCurrentProgram; }

// Shared by the whole process and cleared by each new program. GetInstallationPath treats a
// cleared name as "no folder".
wxFileName& siInstallationFolder() {
  static wxFileName folder;
  return folder;
}

// Makes this the current program; a later instance takes over from an earlier one.
InstallerProgramBase::InstallerProgramBase() {
  gCurrentProgram = this;
  siInstallationFolder().Clear();
}

// Closes the log first, then releases the steps and parts. The global pointer is cleared only
// while it still names this program.
InstallerProgramBase::~InstallerProgramBase() {
  log_.Close();
  steps_.Clear();
  prototypes_.Clear();
  config_.reset();
  parser_.reset();
  disk_.reset();
  payload_.reset();
  if (gCurrentProgram == this) gCurrentProgram = nullptr;
}

// --- abort ---

void InstallerProgramBase::SetAbortAction(AbortAction action) { AbortActionCell() = std::move(action); }

// An installed abort action replaces this default entirely, and Abort then returns to its caller.
// The default flushes all C streams by hand because _Exit skips destructors and atexit handlers.
void InstallerProgramBase::Abort(int exitCode) {
  if (AbortActionCell()) {
    AbortActionCell()(exitCode);
    return;
  }
  // Nothing else may run: no step, no undo, no copy of the log.
  if (gCurrentProgram) gCurrentProgram->CleanUpAfterAbort();
  std::fflush(nullptr);
  std::_Exit(exitCode);
}

// The log is thrown away, not written. The bound includes the step at currentIndex_, which may
// have been running when the abort came: with currentIndex_ 2 and five steps, steps 2, 1 and 0 are
// visited, last first.
void InstallerProgramBase::CleanUpAfterAbort() {
  log_.Discard();
  // Only the folders that the run created and left empty go: the files copied so far stay.
  for (int i = std::min<int>(currentIndex_ + 1, steps_.Count()) - 1; i >= 0; --i) {
    if (auto* folder = dynamic_cast<siCreateDirStep*>(steps_[i])) folder->RemoveCreatedFolders();
  }
}

// --- initialisation ---

bool InstallerProgramBase::ParseCommandLine(const std::vector<wxString>& args) {
  // argv[0] is the executable path, so the parser sees the shape of a real command line; texts
  // owns the wide strings that argv points into.
  std::vector<std::wstring> texts;
  texts.push_back(GetExecutablePath().ToStdWstring());
  for (const wxString& arg : args) texts.push_back(arg.ToStdWstring());
  std::vector<wxChar*> argv;
  for (std::wstring& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);

  parser_ = std::make_unique<wxCmdLineParser>(kCommandLine, static_cast<int>(texts.size()),
                                              argv.data());
  // With true, the parser shows its usage on a help request or on errors.
  const int result = parser_->Parse(true);
  if (result == kHelpShown) return false;
  if (result == kParsed) {
    siRunOptions& options = siGetRunOptions();
    if (parser_->Found("silent")) options.silent = true;
    if (parser_->Found("extract")) options.extract = true;
    wxString arch;
    if (parser_->Found("arch", &arch)) ApplyArchRequest(arch);
  }
  // The executable's name overrides any request.
  ApplyArchRequest(ExecutableStem(GetExecutablePath()));
  return true;
}

// Only a definite request is stored, so a stem such as "setup" leaves an --arch choice in place,
// while "setup64" replaces it.
void InstallerProgramBase::ApplyArchRequest(const wxString& text) {
  const siArchRequest request = ArchFromText(text);
  if (request != siArchRequest::Automatic) siGetRunOptions().archRequest = request;
}

// One prototype for each step type the log can hold; LoadStepsFromLog clones the one matching each
// record's type.
void InstallerProgramBase::RegisterPrototypes() {
  prototypes_.Clear();
  prototypes_.Add(new siLocalFileCopyStep);
  prototypes_.Add(new siCreateDirStep);
  prototypes_.Add(new siDataFileCopyStep);
  prototypes_.Add(new siRegistryMakeKeyStep);
  prototypes_.Add(new siRegistrySetValueStep);
  prototypes_.Add(new siCreateShortcutStep);
  prototypes_.Add(new siRunProgramStep);
}

// Vendor and program-group defaults come before InitProduct so the product can override them. The
// default folder needs the display name and build that InitProduct settles, and the configuration
// and log are named after the installation name. An extract run does all its work here and answers
// false, so no installation follows.
bool InstallerProgramBase::Init(const std::vector<wxString>& args) {
  if (!ParseCommandLine(args)) return false;
  RegisterPrototypes();
  properties_[ppVendorName] = scAppVendorName();
  properties_[ppProgramGroup] = properties_[ppVendorName];
  if (!InitProduct()) return false;

  if (GetInstallationPath().empty())
    SetInstallationFolder(JoinPath(GetProgramFilesFolder(), properties_[ppDisplayName]));

  config_ = scOpenAppConfig(properties_[ppInstallationName], false);
  if (config_) config_->SetExpandEnvVars(false);
  log_.SetAppName(properties_[ppInstallationName]);
  log_.Create();

  if (siGetRunOptions().extract) {
    Extract();
    return false;
  }
  return true;
}

// Copies every payload folder except those under Files\Internal into the current folder, keeping
// the payload path: "Files\App\Help\index.html" goes to "<cwd>\Files\App\Help\index.html". All
// targets are collected first, then the steps are added and run at once until one fails or none is
// left.
bool InstallerProgramBase::Extract() {
  FileSys* payload = GetPayload();
  if (!payload) return false;
  std::vector<std::wstring> folders;
  payload->Find(folders, L"*.*", FileSys::kFindRecursive | FileSys::kFindFolders);
  const wxString cwd = wxGetCwd();
  std::vector<std::pair<wxString, wxFileName>> copies;
  for (const std::wstring& wideFolder : folders) {
    const wxString folder(wideFolder);
    if (folder.StartsWith("Files\\Internal")) continue;
    std::vector<std::wstring> names;
    // A listed folder with no files stops the extraction before any step is added.
    if (payload->Find(names, (folder + "*.*").ToStdWstring(), 0) == 0) return false;
    wxString targetFolder = folder;
    targetFolder.Replace("\\", wxString(wxFILE_SEP_PATH));
    for (const std::wstring& name : names) {
      const wxString source = folder + wxString(name);
      wxString targetName(name);
      // Programs under Files\App... take the display name, so "Files\App64\x.exe" becomes
      // "<display name>.exe". The two builds keep separate target folders, so their renamed files
      // do not collide.
      if (source.StartsWith("Files\\App") && source.EndsWith(".exe"))
        targetName = properties_[ppDisplayName] + ".exe";
      copies.emplace_back(source, wxFileName(cwd + wxFILE_SEP_PATH + targetFolder, targetName));
    }
  }
  for (const auto& [source, target] : copies) AddStep(new siDataFileCopyStep(source, target));
  // Marks the run as prepared and starts at the first step, as ExecuteInstallStep requires.
  prepared_ = true;
  currentIndex_ = 0;
  while (ExecuteInstallStep() == srSucceeded) {
  }
  return true;
}

// --- steps ---

void InstallerProgramBase::WireStep(siStep* step) {
  // Steps get raw pointers to parts the program owns, so the program must outlive them; a
  // configuration or disk not yet created is passed as null.
  step->Wire(&log_, config_.get(), payload_.get(), disk_.get());
}

// Recorded steps are numbered 1, 2, 3... in the order they are added, and the log learns the new
// total each time; unrecorded steps get 0. A null step adds nothing.
void InstallerProgramBase::AddStep(siStep* step) {
  if (!step) return;
  if (step->IsRecorded()) {
    step->SetNumber(++recordedCount_);
    log_.SetStepCount(recordedCount_);
  } else {
    step->SetNumber(0);
  }
  WireStep(step);
  steps_.Add(step);
}

// Adds one folder step for each distinct folder that does not exist yet. An empty name, a folder
// already registered in this run or one already on disk adds nothing, and a temporary disk object
// serves when none has been created.
void InstallerProgramBase::RegisterFolder(const wxString& folder) {
  if (folder.empty() || registeredFolders_.count(folder)) return;
  Win32DiskFileSys ownDisk;
  FileSys& disk = disk_ ? *disk_ : ownDisk;
  if (disk.DirExists(folder.ToStdWstring())) return;
  registeredFolders_.insert(folder);
  AddStep(new siCreateDirStep(folder));
}

// With recursive, every file below sourceFolder is added; otherwise only its direct files, and
// false when there are none. Each target keeps the file's payload folders minus the first
// skipLevels: "Files\App\Help\index.html" with skipLevels 2 goes to
// "<targetFolder>\Help\index.html".
bool InstallerProgramBase::AddFolderCopy(const wxString& sourceFolder, const wxString& targetFolder,
                                         bool recursive, int skipLevels) {
  FileSys* payload = GetPayload();
  if (!payload) return !recursive ? false : true;
  wxString source = sourceFolder;
  // The patterns and the listed folder names are joined without a separator, so the source folder
  // must end in one.
  if (!source.EndsWith("\\")) source += "\\";

  std::vector<wxString> files;
  if (!recursive) {
    std::vector<std::wstring> found;
    payload->Find(found, (source + "*.*").ToStdWstring(), FileSys::kFindFullPaths);
    if (found.empty()) return false;
    for (const std::wstring& name : found) files.emplace_back(name);
  } else {
    std::vector<std::wstring> folders;
    // This listing includes the source folder itself ("Files\App\" for "Files\App\*.*"), so its
    // direct files are copied too.
    payload->Find(folders, (source + "*.*").ToStdWstring(),
                  FileSys::kFindRecursive | FileSys::kFindFolders | FileSys::kFindFullPaths);
    for (const std::wstring& folder : folders) {
      std::vector<std::wstring> names;
      payload->Find(names, folder + L"*.*", 0);
      for (const std::wstring& name : names) files.emplace_back(wxString(folder) + wxString(name));
    }
  }

  for (const wxString& file : files) {
    wxString targetName = file.AfterLast('\\');
    if (file.StartsWith("Files\\App") && file.EndsWith(".exe"))
      targetName = properties_[ppDisplayName] + ".exe";
    wxFileName target = wxFileName::DirName(targetFolder);
    wxArrayString folders = wxSplit(file.BeforeLast('\\'), '\\', 0);
    // A negative skipLevels counts as 0, and one beyond the folder depth puts the file directly in
    // targetFolder.
    for (std::size_t i = static_cast<std::size_t>(std::max(skipLevels, 0)); i < folders.size(); ++i)
      target.AppendDir(folders[i]);
    target.SetFullName(targetName);
    AddStep(new siDataFileCopyStep(file, target));
  }
  return true;
}

// --- installation ---

void InstallerProgramBase::PrepareInstall() {
  // The folder value step is added before the product's steps, so a removal, which runs backwards,
  // undoes it after them.
  prepared_ = true;
  log_.SetDestination(JoinPath(GetInstallationPath(), kUninstallLog));
  // The key is "/InstallationDir", or "/<sub path>/InstallationDir" when a configuration sub path
  // is set.
  wxString key = "/";
  if (!properties_[ppConfigSubPath].empty()) key << properties_[ppConfigSubPath] << "/";
  key << kInstallationDirKey;
  auto* step = new siRegistrySetValueStep(key, GetInstallationPath(), wxEmptyString,
                                          IsForAllUsers());
  step->SetKeepEmptyGroup(true);
  AddStep(step);
  // Kept so that ExecuteInstallStep can skip it and CompleteInstallation can run it at the end.
  installationDirStep_ = step;
  AddProductSteps();
}

// Install and update run forward, the two removals backward; rmNone answers srFinished.
int InstallerProgramBase::ExecuteStep() {
  if (!prepared_) return srNotPrepared;
  switch (siGetEngineOperation()) {
    case rmInstall:
    case rmUpdate:
      return ExecuteInstallStep();
    case rmUpdateRemoval:
      return ExecuteUninstallStep(true);
    case rmUninstall:
      return ExecuteUninstallStep(false);
    case rmNone:
      break;
  }
  return srFinished;
}

int InstallerProgramBase::ExecuteInstallStep() {
  if (currentIndex_ < 0 || currentIndex_ >= steps_.Count()) return srFinished;
  siStep* step = steps_[currentIndex_];
  // The step is recorded before it runs, whether or not it then succeeds.
  step->RecordStep();
  // The recorded folder makes every later run an update: it is set once the installation
  // stands (CompleteInstallation), and its record is in the log already.
  const bool ok = step == installationDirStep_ || step->DoInstall();
  // Weights add up for the uninstall entry's estimated size, failed steps included.
  progressTotal_ += step->GetWeight();
  // installed_ grows to the step count as needed. An entry is true only for a step that ran and
  // succeeded, and never for the folder value step, so RollBackInstallation never undoes it.
  installed_.resize(static_cast<std::size_t>(steps_.Count()), false);
  installed_[static_cast<std::size_t>(currentIndex_)] = ok && step != installationDirStep_;
  ++currentIndex_;
  // A failed step still advances the index; the caller decides whether to go on.
  return ok ? srSucceeded : srFailed;
}

// The index counts down from steps_.Count() + 1. With three steps, the first call sees 4, deletes
// the installed log and runs steps_[2], leaving the index at 3. The next calls run steps_[1] and
// steps_[0], and at index 1 FinishRemoval runs.
int InstallerProgramBase::ExecuteUninstallStep(bool forUpdate) {
  // The log goes first in both removals, so that the installation folder can go with the last
  // of its files.
  if (currentIndex_ > steps_.Count()) {
    // Any larger index is clamped back to Count + 1.
    currentIndex_ = steps_.Count() + 1;
    const wxString installedLog = JoinPath(GetInstallationPath(), kUninstallLog);
    if (GetDisk()->Exists(installedLog.ToStdWstring())) GetDisk()->Delete(installedLog.ToStdWstring());
  }
  if (currentIndex_ > 1) {
    --currentIndex_;
    siStep* step = steps_[currentIndex_ - 1];
    const bool ok = forUpdate ? step->UninstallForUpdate() : step->Uninstall();
    return ok ? srSucceeded : srFailed;
  }
  // Reached once: the index drops to 0, so later calls only answer srFinished.
  if (currentIndex_ == 1) {
    currentIndex_ = 0;
    FinishRemoval(forUpdate);
  }
  return srFinished;
}

// Closes the log with flushing and deletes its temporary copy; a failed delete is reported only
// for a plain uninstall. A temporary uninstaller copy then schedules its own deletion at restart
// and tries to drop its private folder, and the uninstall entry goes last.
void InstallerProgramBase::FinishRemoval(bool forUpdate) {
  log_.SetFlushOnClose(true);
  log_.Close();
  if (!tempLogPath_.empty()) {
    const std::wstring copy = tempLogPath_.ToStdWstring();
    if (GetDisk()->Exists(copy) && !GetDisk()->Delete(copy) && !forUpdate)
      siReportWarning(kUnit, "InstallerProgramBase::ExecuteUninstallStep",
                      wxString::Format(scTranslate("Could not delete %s"), tempLogPath_));
    RemovePrivateFolderOf(tempLogPath_);
  }
  // Only the temporary copy of the uninstaller removes itself, and its private folder with it.
  const wxString self = GetExecutablePath();
  // The match also covers the silent copy's stem, such as "UninstallTemp-s".
  const std::string stem = ExecutableStem(self).utf8_string();
  if (plat::ascii::StartsWithIgnoringCase(stem, "UninstallTemp") ||
      plat::ascii::StartsWithIgnoringCase(stem, "UninstallUpdate")) {
    plat::DeleteAtRestart(self.utf8_string());
    RemovePrivateFolderOf(self);
  }
  RemoveUninstallEntry();
}

// Names the step that runs next. In a removal with the index at 4, ExecuteUninstallStep next runs
// steps_[2], hence the index minus 2.
wxString InstallerProgramBase::GetCurrentDescription(const siProgressLabel* label) const {
  if (!prepared_) return wxString();
  const siRunMode op = siGetEngineOperation();
  // Removals run backwards: the next step is the one before the index.
  const int index = (op == rmUninstall || op == rmUpdateRemoval) ? currentIndex_ - 2 : currentIndex_;
  if (index < 0 || index >= steps_.Count()) return wxString();
  return steps_[index]->GetDescription(label);
}

void InstallerProgramBase::CloseLog() { log_.Close(); }

// --- completing an installation ---

bool InstallerProgramBase::UninstallerStands() const {
  // Only the first copy step whose target is the uninstaller in the installation folder counts. It
  // must have succeeded in this run and the file must be executable; with no such step the answer
  // is false.
  const wxString uninstaller = JoinPath(GetInstallationPath(), GetUninstallerName());
  const wxFileName target(uninstaller);
  for (int i = 0; i < steps_.Count(); ++i) {
    const auto* copy = dynamic_cast<const siLocalFileCopyStep*>(steps_[i]);
    if (!copy || copy->GetTarget() != target) continue;
    // The copy is written beside and renamed: when the step succeeded, it is whole.
    return i < static_cast<int>(installed_.size()) && installed_[i] &&
           plat::IsExecutable(uninstaller.utf8_string());
  }
  return false;
}

// Runs backwards over the steps already executed and undoes each one only if it succeeded. The log
// is discarded, so nothing records the undone installation.
void InstallerProgramBase::RollBackInstallation() {
  log_.Discard();
  for (int i = std::min<int>(currentIndex_, steps_.Count()) - 1; i >= 0; --i) {
    // A folder step takes only what it created itself, never a folder that was there before.
    if (auto* folder = dynamic_cast<siCreateDirStep*>(steps_[i]))
      folder->RemoveCreatedFolders();
    else if (i < static_cast<int>(installed_.size()) && installed_[i])
      steps_[i]->Uninstall();
  }
  // With the list cleared, UninstallerStands answers false afterwards.
  installed_.clear();
}

// The uninstaller is checked before the log, and only the first one missing is reported. Either is
// needed to remove the installation later, so without them the whole run is rolled back. On
// success the folder value is written after every file, and then the uninstall entry.
bool InstallerProgramBase::CompleteInstallation() {
  constexpr char kFunction[] = "InstallerProgramBase::CompleteInstallation";
  const wxString folder = GetInstallationPath();
  wxString problem;
  if (!UninstallerStands())
    problem = wxString::Format(scTranslate("The uninstaller could not be written to '%s'."),
                               JoinPath(folder, GetUninstallerName()));
  else if (!log_.Close())
    problem = wxString::Format(scTranslate("The uninstall log could not be written to '%s'."),
                               JoinPath(folder, kUninstallLog));
  if (!problem.empty()) {
    siReportError(
        kUnit, kFunction,
        problem + "\n" +
            wxString::Format(scTranslate("Nothing could remove the installation in '%s', so "
                                         "it was undone."),
                             folder));
    RollBackInstallation();
    installationResult_ = siInstallationResult::Undone;
    return false;
  }
  if (installationDirStep_) installationDirStep_->DoInstall();
  RegisterUninstall();
  installationResult_ = siInstallationResult::Complete;
  return true;
}

// --- the uninstall entry ---

namespace {
// Machine-wide entries serve all-user installations, per-user entries the rest.
reg::Root EntryRoot(siInstallScope scope) {
  return scope == siInstallScope::AllUsers ? reg::Root::LocalMachine : reg::Root::CurrentUser;
}

// An odd last digit marks a test build: "7.1.1" is one, "7.1.0" is not, and a version ending in a
// letter never is.
bool IsTestVersion(const wxString& version) {
  if (version.empty()) return false;
  const wxUniChar last = version.Last();
  return last >= '0' && last <= '9' && ((last.GetValue() - '0') % 2) == 1;
}

// Registry strings are stored from UTF-8.
void SetString(reg::Key& key, const char* name, const wxString& value) {
  key.SetValue(name, reg::Value::String(value.utf8_string()));
}
}  // namespace

// Creates or opens Uninstall\<installation name> in the 64-bit registry view, under the scope's
// root. On failure it reports an error and writes no value.
void InstallerProgramBase::RegisterUninstall() {
  reg::Key key;
  const std::string path = kUninstallKey + properties_[ppInstallationName].utf8_string();
  const reg::Status status =
      reg::Key::Create(EntryRoot(installScope_), path, reg::Access::Write, reg::View::Bits64, key);
  if (status != reg::kSuccess) {
    siReportError(kUnit, "InstallerProgramBase::RegisterUninstall",
                  wxString::Format("Can't create the uninstall entry '%s': %s", wxString::FromUTF8(path),
                                   wxString::FromUTF8(reg::StatusMessage(status))));
    return;
  }
  const wxString folder = GetInstallationPath();
  SetString(key, "DisplayName", wxString::Format("%s %s", GetProductTitle(), GetDisplayVersion()));
  SetString(key, "UninstallString", JoinPath(folder, GetUninstallerName()));
  SetString(key, "HelpLink", siSupportAddress);
  Win32DiskFileSys ownDisk;
  FileSys& disk = disk_ ? *disk_ : ownDisk;
  // The translated read-me name is tried first, then the untranslated one. The Readme value is
  // written only when one of them exists.
  wxString readme = JoinPath(folder, scTranslate("Read me") + ".txt");
  if (!disk.Exists(readme.ToStdWstring())) readme = JoinPath(folder, "Read me.txt");
  if (disk.Exists(readme.ToStdWstring())) SetString(key, "Readme", readme);
  wxString displayVersion = GetDisplayVersion();
  // The test mark is decided on the full version, since GetDisplayVersion may have cut a ".0":
  // "7.0" shows as "7" but is no test build.
  if (IsTestVersion(version_)) displayVersion += " (Test build)";
  SetString(key, "DisplayVersion", displayVersion);
  SetString(key, "Publisher", siPublisherName);
  // The summed step weights divided by 1024 and rounded up: a total of 1025 gives 2, and 0 gives
  // 0.
  key.SetValue("EstimatedSize",
               reg::Value::Dword(static_cast<std::uint32_t>((progressTotal_ + 1023) / 1024)));
  key.SetValue("NoModify", reg::Value::Dword(1));
  key.SetValue("NoRepair", reg::Value::Dword(1));
}

// Opens the Uninstall key itself, without its trailing backslash, and deletes the installation's
// subtree; an empty installation name deletes nothing.
void InstallerProgramBase::RemoveUninstallEntry() {
  reg::Key key;
  std::string parent = kUninstallKey;
  parent.pop_back();
  if (reg::Key::Open(EntryRoot(installScope_), parent, reg::Access::Write, reg::View::Bits64, key) !=
      reg::kSuccess)
    return;
  const std::string name = properties_[ppInstallationName].utf8_string();
  if (!name.empty()) key.DeleteTree(name);
}

// --- uninstallation and update ---

bool InstallerProgramBase::HasEarlierInstallation() const {
  // True only when a non-empty folder is recorded at the top level of the configuration.
  wxString folder;
  return config_ && config_->Read(wxString("/") + kInstallationDirKey, &folder) && !folder.empty();
}

bool InstallerProgramBase::LoadInstallationFolder() {
  wxString folder;
  if (!config_ || !config_->Read(wxString("/") + kInstallationDirKey, &folder) || folder.empty())
    return false;
  SetInstallationFolder(folder);
  return true;
}

// Each record number becomes a fresh clone of the prototype for its type, numbered like the record
// and filled from it. The steps keep the log's order, and removal runs them backwards.
bool InstallerProgramBase::LoadStepsFromLog(const wxString& logPath) {
  if (!log_.Open(logPath)) return false;
  for (const int k : log_.GetRecordNumbers()) {
    siStep* prototype = log_.CreateStep(k, prototypes_);
    if (!prototype) continue;  // unknown type: the others are still undone
    siStep* step = prototype->Clone();
    WireStep(step);
    step->SetNumber(k);
    step->LoadRecord();
    steps_.Add(step);
  }
  return true;
}

// There are two paths. An update, or a run as the temporary "UninstallTemp..." copy, loads the
// steps from a private copy of the log and leaves the index at Count + 1 for a backward run. A run
// of the installed uninstaller only starts such a copy and answers false, so this process removes
// nothing; the copy then takes the first path.
bool InstallerProgramBase::DoPrepareUpdateOrUninstall(bool forUpdate) {
  LoadInstallationFolder();
  const wxString self = GetExecutablePath();
  if (forUpdate ||
      plat::ascii::StartsWithIgnoringCase(ExecutableStem(self).utf8_string(), "UninstallTemp")) {
    FileSys* disk = GetDisk();
    wxString installed = JoinPath(GetInstallationPath(), kUninstallLog);
    // The log is looked for in the recorded folder, then beside the running program.
    if (GetInstallationPath().empty() || !disk->Exists(installed.ToStdWstring())) {
      SetInstallationFolder(wxFileName(self).GetPath(wxPATH_GET_VOLUME));
      installed = JoinPath(GetInstallationPath(), kUninstallLog);
      if (!disk->Exists(installed.ToStdWstring())) {
        // Nothing to remove: a temporary copy in its private folder still goes, folder and all.
        if (IsInPrivateFolder(self)) {
          plat::DeleteAtRestart(self.utf8_string());
          RemovePrivateFolderOf(self);
        }
        return false;
      }
    }
    // Steps are read from a copy in a private folder, because ExecuteUninstallStep deletes the
    // installed log first.
    tempLogFolder_ = CreatePrivateFolder();
    if (tempLogFolder_.empty()) return false;
    tempLogPath_ = JoinPath(tempLogFolder_, kUninstallLog);
    if (!plat::CopyDiskFile(installed.utf8_string(), tempLogPath_.utf8_string(),
                            plat::CopyTarget::New)) {
      // The private folder is removed again when the copy fails.
      plat::RemoveEmptyFolder(tempLogFolder_.utf8_string());
      return false;
    }
    steps_.Clear();
    if (!LoadStepsFromLog(tempLogPath_)) return false;
    prepared_ = true;
    currentIndex_ = steps_.Count() + 1;
    return true;
  }

  const wxString copy = CopyUninstallerToTemp("UninstallTemp" + GetArchSuffix() + ".exe");
  if (copy.empty()) {
    siReportError(kUnit, "InstallerProgramBase::DoPrepareUpdateOrUninstall",
                  wxString::Format(scTranslate("Can't run uninstaller '%s'"),
                                   JoinPath(GetInstallationPath(), GetUninstallerName())));
    return false;
  }
  DoRunProgram("\"" + copy + "\"", false);
  return false;
}

// The uninstaller comes from the installation folder, or else from beside the running program, and
// is copied to a new private folder and marked executable. Any failure answers an empty string.
wxString InstallerProgramBase::CopyUninstallerToTemp(const wxString& name) {
  FileSys* disk = GetDisk();
  wxString source = JoinPath(GetInstallationPath(), GetUninstallerName());
  if (GetInstallationPath().empty() || !disk->Exists(source.ToStdWstring())) {
    source = JoinPath(wxFileName(GetExecutablePath()).GetPath(wxPATH_GET_VOLUME), GetUninstallerName());
    if (!disk->Exists(source.ToStdWstring())) return wxString();
  }
  const wxString folder = CreatePrivateFolder();
  if (folder.empty()) return wxString();
  wxFileName target(folder, name);
  // A silent uninstall marks its copy: "UninstallTemp.exe" becomes "UninstallTemp-s.exe".
  if (siGetEngineOperation() == rmUninstall && siGetRunOptions().silent)
    target.SetName(target.GetName() + "-s");
  const wxString targetPath = target.GetFullPath();
  if (!plat::CopyDiskFile(source.utf8_string(), targetPath.utf8_string(), plat::CopyTarget::New)) {
    plat::RemoveEmptyFolder(folder.utf8_string());
    return wxString();
  }
  plat::SetExecutable(targetPath.utf8_string());
  return targetPath;
}

// The recorded folder is loaded only so that CopyUninstallerToTemp finds the earlier uninstaller;
// the folder chosen for this run is then put back. Deleting the leftover copy is retried once
// after a second, and its private folder goes if empty.
void InstallerProgramBase::UninstallPreviousVersion() {
  const wxFileName remembered = siInstallationFolder();
  // With no recorded folder there is no earlier installation, and the former vendor keys are left
  // as well.
  if (!LoadInstallationFolder()) return;
  const wxString copy = CopyUninstallerToTemp("UninstallUpdate" + GetArchSuffix() + ".exe");
  siInstallationFolder() = remembered;
  if (!copy.empty()) {
    DoRunProgram("\"" + copy + "\"", true);
    wxLogNull quiet;
    // The earlier uninstaller usually removes itself; only what is left needs deleting.
    const std::wstring file = copy.ToStdWstring();
    if (GetDisk()->Exists(file) && !GetDisk()->Delete(file)) {
      wxMilliSleep(1000);
      GetDisk()->Delete(file);
    }
    RemovePrivateFolderOf(copy);
  }
  DeleteFormerVendorKeys();
}

// Only the first catalogue product whose name matches the product name, ignoring case, is handled.
// Each of its registry names is deleted as a subtree under SOFTWARE\<former vendor key> of the
// current user, but only if it opens. A missing vendor key ends the search.
void InstallerProgramBase::DeleteFormerVendorKeys() {
  for (std::size_t i = 0; i < scProductCount(); ++i) {
    const scProduct& product = scProductAt(i);
    if (!scCatalogueName(product.GetId()).IsSameAs(properties_[ppProductName], false)) continue;
    wxArrayString names;
    product.GetRegistryNames(names);
    reg::Key vendorKey;
    const std::string vendorPath = std::string("SOFTWARE\\") + scFormerVendorKeyName;
    if (reg::Key::Open(reg::Root::CurrentUser, vendorPath, reg::Access::Write, reg::View::Default,
                       vendorKey) != reg::kSuccess)
      return;
    for (const wxString& name : names) {
      reg::Key existing;
      if (!name.empty() &&
          vendorKey.OpenSub(name.utf8_string(), reg::Access::Read, existing) == reg::kSuccess) {
        existing.Close();
        vendorKey.DeleteTree(name.utf8_string());
      }
    }
    return;
  }
}

// Only Yes confirms; No is given as the safe answer.
bool InstallerProgramBase::ConfirmUninstall() {
  plat::MsgRequest request;
  request.text =
      wxString::Format(
          scTranslate("Are you sure you want to completely remove %s and all of its components?"),
          properties_[ppVendorName] + " " + properties_[ppDisplayName])
          .utf8_string();
  request.caption =
      wxString::Format(scTranslate("Uninstall %s"),
                       wxString::Format("%s %s", GetProductTitle(), GetDisplayVersion()))
          .utf8_string();
  request.buttons = plat::MsgButtons::YesNo;
  request.icon = plat::MsgIcon::Question;
  request.safeAnswer = plat::MsgResult::No;
  return plat::ShowMessage(request) == plat::MsgResult::Yes;
}

// The first call fixes the answer: any operation but rmInstall makes an update run, and later
// changes of the operation no longer matter.
bool InstallerProgramBase::IsUpdateRun() {
  if (!updateRun_) updateRun_ = siGetEngineOperation() != rmInstall;
  return *updateRun_;
}

// --- names and texts ---

wxString InstallerProgramBase::GetProperty(int index) const {
  // An index out of range gives an empty string; SetProperty ignores one.
  if (index < 0 || index >= ppPropertyCount) return wxString();
  return properties_[index];
}

void InstallerProgramBase::SetProperty(int index, const wxString& value) {
  if (index >= 0 && index < ppPropertyCount) properties_[index] = value;
}

// Example: vendor "V", family "F" and a 32-bit build on a 64-bit system give "V F (32-bit)".
wxString InstallerProgramBase::GetProductTitle() const {
  const wxString family = familyName_.empty() ? properties_[ppDisplayName] : familyName_;
  return properties_[ppVendorName] + " " + family + GetArchSuffix();
}

// "7.1.0" shows as "7.1". Only one trailing ".0" is cut, so "7.0.0" shows as "7.0".
wxString InstallerProgramBase::GetDisplayVersion() const {
  if (version_.EndsWith(".0")) return version_.Left(version_.length() - 2);
  return version_;
}

// rmUpdateRemoval and rmNone get no title.
wxString InstallerProgramBase::GetWizardTitle() const {
  wxString format;
  switch (siGetEngineOperation()) {
    case rmInstall: format = scTranslate("%s %s Setup"); break;
    case rmUpdate: format = scTranslate("%s %s Updater"); break;
    case rmUninstall: format = scTranslate("%s %s Uninstallation"); break;
    default: return wxString();
  }
  return wxString::Format(format, GetProductTitle(), GetDisplayVersion());
}

// A suffix appears only when build and system differ. On a 64-bit system this keeps the two
// builds' names, uninstallers and entries apart.
wxString InstallerProgramBase::GetArchSuffix() const {
  const bool os64 = IsOs64Bit();
  if (build_ == siBuild::Bits64 && !os64) return " (64-bit)";
  if (build_ == siBuild::Bits32 && os64) return " (32-bit)";
  return wxString();
}

wxString InstallerProgramBase::GetUninstallerName() const {
  return "Uninstall" + GetArchSuffix() + ".exe";
}

// Decided on the first call and kept. 64 bits need an App64 folder in the payload and either an
// explicit 64-bit request or no request on a 64-bit system, so a 32-bit request always gives the
// 32-bit build. Without a payload the answer is false and nothing is kept, so a later call can
// still decide.
bool InstallerProgramBase::Is64BitBuild() {
  if (build_ != siBuild::Undecided) return build_ == siBuild::Bits64;
  if (!payload_) return false;
  const siArchRequest request = siGetRunOptions().archRequest;
  const bool build64 = payload_->DirExists(L"Files\\App64") &&
                       (request == siArchRequest::Bits64 ||
                        (request == siArchRequest::Automatic && IsOs64Bit()));
  build_ = build64 ? siBuild::Bits64 : siBuild::Bits32;
  return build64;
}

bool InstallerProgramBase::IsOs64Bit() const { return plat::GetOsFacts().is64Bit; }

// --- places ---

const wxFileName& InstallerProgramBase::GetInstallationFolder() const { return siInstallationFolder(); }

wxString InstallerProgramBase::GetInstallationPath() const {
  const wxFileName& folder = siInstallationFolder();
  // A cleared folder has neither directories nor a volume and gives an empty path, which callers
  // take as "no folder chosen".
  if (folder.GetDirCount() == 0 && folder.GetVolume().empty()) return wxString();
  return folder.GetPath(wxPATH_GET_VOLUME);
}

void InstallerProgramBase::SetInstallationFolder(const wxString& folder) {
  // DirName takes the whole text as a folder, even without a trailing separator.
  siInstallationFolder() = wxFileName::DirName(folder);
}

wxString InstallerProgramBase::GetProgramFilesFolder() {
  wxString folder;
  // A 64-bit build reads the 64-bit view first; every build falls back to the known folder.
  if (Is64BitBuild() && ReadProgramFilesDir(reg::View::Bits64, folder)) return folder;
  // This process runs natively. The 32-bit build reads as a 32-bit program would on a 64-bit
  // system, in the 32-bit view, and gets the 32-bit programs' folder: the two builds never share
  // a folder (and with it their uninstall logs).
  const bool build32OnOs64 = !Is64BitBuild() && IsOs64Bit();
  if (ReadProgramFilesDir(build32OnOs64 ? reg::View::Bits32 : reg::View::Default, folder))
    return folder;
  return wxString::FromUTF8(plat::GetFolder(build32OnOs64 ? plat::Folder::ProgramFilesX86
                                                          : plat::Folder::ProgramFiles));
}

wxString InstallerProgramBase::GetDesktopFolder() const {
  return wxString::FromUTF8(plat::GetFolder(IsForAllUsers() ? plat::Folder::CommonDesktop
                                                             : plat::Folder::Desktop));
}

wxString InstallerProgramBase::GetProgramsFolder() const {
  return wxString::FromUTF8(plat::GetFolder(IsForAllUsers() ? plat::Folder::CommonPrograms
                                                             : plat::Folder::Programs));
}

// --- payload tests ---

bool InstallerProgramBase::HasHelp() const {
  return payload_ && payload_->Exists(L"Files\\App\\Help\\index.html");
}

// True when any file directly in the App64, App32 or App folder ends in ".exe", compared
// case-sensitively.
bool InstallerProgramBase::HasProgram() const {
  if (!payload_) return false;
  for (const wchar_t* pattern : {L"Files\\App64\\*.*", L"Files\\App32\\*.*", L"Files\\App\\*.*"}) {
    std::vector<std::wstring> names;
    payload_->Find(names, pattern, 0);
    for (const std::wstring& name : names)
      if (name.size() >= 4 && name.compare(name.size() - 4, 4, L".exe") == 0) return true;
  }
  return false;
}

// The application's own help lookup wins; otherwise the answer is <folder>\Help\index.html.
wxString InstallerProgramBase::GetHelpFile() {
  const wxString folder = GetInstallationPath();
  wxString help;
  if (auto* app = dynamic_cast<qmApp*>(wxAppConsole::GetInstance()); app && app->FindHelpFile(folder, help))
    return help;
  return JoinPath(JoinPath(folder, "Help"), "index.html");
}

// --- parts ---

FileSys* InstallerProgramBase::GetPayload() const { return payload_.get(); }

// Created on first use, so removal code can reach the disk even when CreateDisk has not run.
FileSys* InstallerProgramBase::GetDisk() const {
  if (!disk_) disk_ = std::make_unique<Win32DiskFileSys>();
  return disk_.get();
}

// An executable path set on the program wins over the real one.
wxString InstallerProgramBase::GetExecutablePath() const {
  if (!executablePath_.empty()) return executablePath_;
  return wxString::FromUTF8(plat::ExecutablePath());
}

void InstallerProgramBase::CreateDisk() {
  if (!disk_) disk_ = std::make_unique<Win32DiskFileSys>();
}

// A payload already present, for example one given through SetPayload, is kept.
void InstallerProgramBase::CreatePayload(const void* blob, std::size_t size) {
  if (!payload_) payload_ = std::make_unique<DataFileSys>(blob, size);
}

// The build decision depends on the payload's App64 folder, so it is reset here.
void InstallerProgramBase::SetPayload(std::unique_ptr<FileSys> payload) {
  payload_ = std::move(payload);
  build_ = siBuild::Undecided;
}

void InstallerProgramBase::SetDisk(std::unique_ptr<FileSys> disk) { disk_ = std::move(disk); }
