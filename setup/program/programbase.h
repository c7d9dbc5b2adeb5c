// The installation engine: one installer program per process. It holds the product's names,
// the payload and disk file systems, the configuration store, the step list and the uninstall
// log; it builds and runs the steps, registers the uninstall entry, and prepares uninstallation
// and update removal from the uninstall log.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <wx/filename.h>
#include <wx/string.h>

#include "setup/program/runmode.h"
#include "setup/program/steplog.h"
#include "shared/ixa/ptrlist.h"

class DataFileSys;
class FileSys;
class siProgressLabel;
class siStep;
class wxCmdLineParser;
class wxConfigBase;

// Results of ExecuteStep.
enum siStepResult {
  srSucceeded = 0,
  srFailed = 1,
  srFinished = 2,
  srNotPrepared = 3,
};

// Indices of the program properties.
enum siProgramProperty {
  ppWindowsFolder = 0,
  ppVendorName = 1,
  ppDisplayName = 2,
  ppProductName = 3,
  ppInstallationName = 4,
  ppProgramGroup = 5,
  ppConfigSubPath = 6,
  ppPropertyCount = 9,
};

// Whom the installation is for. The values are those that the product's definition speaks of.
enum class siInstallScope {
  CurrentUser = 0,
  AllUsers = 1,
  Undecided = 2,  // until the product's initialisation decides
};

// The build of the product that this run installs, decided once for the run.
enum class siBuild {
  Undecided,
  Bits32,
  Bits64,
};

// How the installation of this run ended.
enum class siInstallationResult {
  NotCompleted,  // CompleteInstallation has not run
  Complete,      // it stands and can be removed again
  Undone,        // it could not be made removable, so what it installed was undone
};

class InstallerProgramBase {
 public:
  InstallerProgramBase();
  InstallerProgramBase(const InstallerProgramBase&) = delete;
  InstallerProgramBase& operator=(const InstallerProgramBase&) = delete;
  // Closes the log (copying it to its destination) and frees everything it owns.
  virtual ~InstallerProgramBase();

  // --- what the product implements ---
  virtual bool InitProduct() = 0;
  virtual bool AddProductSteps() = 0;
  virtual wxString GetLicenceText() = 0;
  virtual wxString GetHelpFile();

  // Parses the command line, initialises the product, the installation folder, the store and
  // the log, and carries out the extract mode. False when the run must end (help shown, extract
  // done, failure). `args` are the program's arguments without the program itself.
  bool Init(const std::vector<wxString>& args);

  // --- steps ---
  // Takes ownership. Recorded steps get the next number and bump "StepCount".
  void AddStep(siStep* step);
  // Adds a folder-creation step unless the folder exists or has one already.
  void RegisterFolder(const wxString& folder);
  // One payload copy step per payload file of `sourceFolder`; false when a non-recursive
  // source holds no file.
  bool AddFolderCopy(const wxString& sourceFolder, const wxString& targetFolder, bool recursive,
                     int skipLevels);

  // --- installation ---
  void PrepareInstall();
  // Runs the next step of the engine operation; a siStepResult.
  int ExecuteStep();
  wxString GetCurrentDescription(const siProgressLabel* label) const;
  void RegisterUninstall();
  void RemoveUninstallEntry();
  // Closes the uninstall log now, copying it to its destination.
  void CloseLog();
  // Ends an installation whose steps have run. Only an installation that can be removed again
  // is kept: when the uninstaller that this run copied and the uninstall log stand whole in the
  // installation folder, the folder is recorded ("InstallationDir") and the uninstall entry
  // registered. Otherwise the reason is reported, what the run installed is undone, and the
  // result is false.
  bool CompleteInstallation();
  siInstallationResult GetInstallationResult() const { return installationResult_; }

  // --- uninstallation and update ---
  bool HasEarlierInstallation() const;
  bool LoadInstallationFolder();
  bool DoPrepareUpdateOrUninstall(bool forUpdate);
  // Copies the installed uninstaller as `name` ("-s" added before the extension in a silent
  // uninstallation) into a fresh private folder in the temporary folder, so that nobody else can
  // have put anything under that name. The copy's path, or empty.
  wxString CopyUninstallerToTemp(const wxString& name);
  // Removes the recorded earlier installation through its own uninstaller.
  void UninstallPreviousVersion();
  bool ConfirmUninstall();
  bool IsUpdateRun();

  // --- names and texts ---
  wxString GetProperty(int index) const;
  void SetProperty(int index, const wxString& value);
  wxString GetProductTitle() const;
  wxString GetDisplayVersion() const;
  // "<title> <version> Setup" / "Updater" / "Uninstallation" by the engine operation.
  wxString GetWizardTitle() const;
  const wxString& GetVersion() const { return version_; }
  void SetVersion(const wxString& version) { version_ = version; }
  const wxString& GetProductFamilyName() const { return familyName_; }
  void SetProductFamilyName(const wxString& name) { familyName_ = name; }
  // " (32-bit)", " (64-bit)" or empty.
  wxString GetArchSuffix() const;
  wxString GetUninstallerName() const;  // "Uninstall" + suffix + ".exe"
  bool Is64BitBuild();
  bool IsOs64Bit() const;

  // --- places ---
  const wxFileName& GetInstallationFolder() const;
  // The folder's path without a trailing separator; empty while none is set.
  wxString GetInstallationPath() const;
  void SetInstallationFolder(const wxString& folder);
  wxString GetProgramFilesFolder();
  wxString GetDesktopFolder() const;
  wxString GetProgramsFolder() const;
  siInstallScope GetInstallScope() const { return installScope_; }
  void SetInstallScope(siInstallScope scope) { installScope_ = scope; }
  bool IsForAllUsers() const { return installScope_ == siInstallScope::AllUsers; }

  // --- payload tests for the pages ---
  bool HasHelp() const;
  bool HasProgram() const;

  // --- parts ---
  FileSys* GetPayload() const;
  FileSys* GetDisk() const;
  wxConfigBase* GetConfig() const { return config_.get(); }
  siStepLog& GetStepLog() { return log_; }
  wxCmdLineParser* GetParser() const { return parser_.get(); }
  DynList<siStep>& GetSteps() { return steps_; }
  const DynList<siStep>& GetPrototypes() const { return prototypes_; }
  int GetStepCount() const { return steps_.Count(); }
  bool IsPrepared() const { return prepared_; }
  // Bytes of the files copied so far.
  std::int64_t GetProgressTotal() const { return progressTotal_; }
  void AddProgress(std::int64_t amount) { progressTotal_ += amount; }

  // The running executable; tests may name another.
  wxString GetExecutablePath() const;
  void SetExecutablePath(const wxString& path) { executablePath_ = path; }
  // The progress page's status text while it exists (not owned).
  siProgressLabel* GetProgressLabel() const { return progressLabel_; }
  void SetProgressLabel(siProgressLabel* label) { progressLabel_ = label; }

  // Ends the process after a confirmed abort (exit code 3): the temporary uninstall log and the
  // folders that the run created and left empty go, nothing else runs. Tests replace it.
  using AbortAction = std::function<void(int exitCode)>;
  static void SetAbortAction(AbortAction action);
  static void Abort(int exitCode);

 protected:
  // For the product's InitProduct.
  void CreateDisk();
  // Unless one exists.
  void CreatePayload(const void* blob, std::size_t size);
  // Tests and other products may bring their own file systems.
  void SetPayload(std::unique_ptr<FileSys> payload);
  void SetDisk(std::unique_ptr<FileSys> disk);
  void SetDisplayName(const wxString& name) { displayName_ = name; }
  const wxString& GetDisplayNameSetting() const { return displayName_; }
  bool HasPayload() const { return payload_ != nullptr; }

 private:
  bool ParseCommandLine(const std::vector<wxString>& args);
  void ApplyArchRequest(const wxString& text);
  void RegisterPrototypes();
  bool Extract();
  void WireStep(siStep* step);
  int ExecuteInstallStep();
  int ExecuteUninstallStep(bool forUpdate);
  void FinishRemoval(bool forUpdate);
  bool LoadStepsFromLog(const wxString& logPath);
  bool UninstallerStands() const;
  void RollBackInstallation();
  void CleanUpAfterAbort();
  void DeleteFormerVendorKeys();

  siStepLog log_;
  std::unique_ptr<FileSys> payload_;
  std::unique_ptr<wxCmdLineParser> parser_;
  mutable std::unique_ptr<FileSys> disk_;  // made on first use when the product made none
  std::unique_ptr<wxConfigBase> config_;
  wxString version_;
  wxString familyName_;
  wxString displayName_;
  bool prepared_ = false;
  int currentIndex_ = 0;
  DynList<siStep> steps_;
  DynList<siStep> prototypes_;
  wxString properties_[ppPropertyCount];
  int recordedCount_ = 0;
  siInstallScope installScope_ = siInstallScope::Undecided;
  std::int64_t progressTotal_ = 0;
  std::set<wxString> registeredFolders_;
  siBuild build_ = siBuild::Undecided;
  std::optional<bool> updateRun_;  // decided on first use
  siInstallationResult installationResult_ = siInstallationResult::NotCompleted;
  wxString executablePath_;
  wxString tempLogPath_;
  wxString tempLogFolder_;          // the private folder that holds the log's copy
  siStep* installationDirStep_ = nullptr;  // run only once the installation stands (not owned)
  std::vector<bool> installed_;     // by step index: the step ran and succeeded
  siProgressLabel* progressLabel_ = nullptr;
};

// The current installer program of this process (the last one constructed and not destroyed).
InstallerProgramBase* siGetInstallerProgram();

// The process-wide installation folder (empty at start).
wxFileName& siInstallationFolder();
