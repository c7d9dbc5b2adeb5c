// Folder, shortcut, registry, program and updater steps.
#pragma once

#include <vector>

#include <memory>

#include <wx/filename.h>
#include <wx/string.h>

#include "setup/program/step.h"

class wxConfigBase;

class siCreateDirStep : public siStep {
 public:
  siCreateDirStep() = default;
  explicit siCreateDirStep(const wxString& folder) : folder_(folder) {}

  siStep* Clone() const override { return new siCreateDirStep; }
  // Creates the folder with every missing parent; a failure is reported, and the step still
  // succeeds (the steps that need the folder fail on their own).
  bool DoInstall() override;
  // Removes the folder and every parent it leaves empty; a folder that holds anything stays.
  bool Uninstall() override;
  // Removes, deepest first, the folders that DoInstall created in this process while they are
  // empty: what an abandoned run leaves. Folders that were there before always stay.
  void RemoveCreatedFolders();
  void Load() override;
  void Save() override;
  wxString GetTypeName() const override { return "CreateDirectory"; }
  int GetTypeId() const override { return 0; }
  wxString GetDescription(const siProgressLabel* label) const override;

  const wxString& GetFolder() const { return folder_; }

 private:
  wxString folder_;
  std::vector<wxString> created_;  // by DoInstall, outermost first
};

class siCreateShortcutStep : public siStep {
 public:
  siCreateShortcutStep() = default;
  // Registers `location` with the current installer program.
  siCreateShortcutStep(const wxFileName& program, const wxString& location, const wxString& name);

  siStep* Clone() const override { return new siCreateShortcutStep; }
  bool DoInstall() override;
  // A shortcut that is gone already counts as removed.
  bool Uninstall() override;
  void Load() override;
  void Save() override;
  wxString GetTypeName() const override { return "CreateShortcut"; }
  int GetTypeId() const override { return 1; }
  wxString GetDescription(const siProgressLabel* label) const override;

  // The link file: location / name . platform link extension.
  wxString GetShortcutFile() const;
  const wxFileName& GetProgram() const { return program_; }
  const wxString& GetLocation() const { return location_; }
  const wxString& GetName() const { return name_; }

 private:
  wxFileName program_;
  wxString location_;
  wxString name_;
};

class siRegistryMakeKeyStep : public siStep {
 public:
  siRegistryMakeKeyStep() = default;
  explicit siRegistryMakeKeyStep(const wxString& path) : path_(path) {}

  siStep* Clone() const override { return new siRegistryMakeKeyStep; }
  bool DoInstall() override;
  bool Uninstall() override;
  void Load() override;
  void Save() override;
  wxString GetTypeName() const override { return "RegistryMakeKey"; }
  int GetTypeId() const override { return 4; }
  wxString GetDescription(const siProgressLabel* label) const override;

 private:
  wxString path_;
};

class siRegistrySetValueStep : public siStep {
 public:
  siRegistrySetValueStep();
  siRegistrySetValueStep(const wxString& key, const wxString& value, const wxString& appName,
                         bool machineWide);
  ~siRegistrySetValueStep() override;

  siStep* Clone() const override { return new siRegistrySetValueStep; }
  bool DoInstall() override;
  // Deletes the value, and its group when that becomes empty unless KeepEmptyGroup is set.
  bool Uninstall() override;
  void Load() override;
  void Save() override;
  wxString GetTypeName() const override { return "SetPrefsValue"; }
  int GetTypeId() const override { return 5; }
  wxString GetDescription(const siProgressLabel* label) const override;

  void SetKeepEmptyGroup(bool keep) { keepEmptyGroup_ = keep; }
  bool GetKeepEmptyGroup() const { return keepEmptyGroup_; }
  bool IsMachineWide() const { return machineWide_; }
  const wxString& GetKey() const { return key_; }
  const wxString& GetValue() const { return value_; }
  // Names of the own store; empty without one.
  const wxString& GetAppName() const { return appName_; }
  const wxString& GetVendorName() const { return vendorName_; }

 private:
  void MakeOwnStore(const wxString& appName, const wxString& vendorName);
  wxConfigBase* Store() const;

  wxString key_;
  wxString value_;
  bool machineWide_ = false;
  bool keepEmptyGroup_ = false;
  wxString appName_;
  wxString vendorName_;
  std::unique_ptr<wxConfigBase> ownStore_;
};

// Starts `command` (a Windows command line: the program in quotes, then its arguments). With
// `wait` the call returns when the process has ended. False when nothing could be started.
bool DoRunProgram(const wxString& command, bool wait);

class siRunProgramStep : public siStep {
 public:
  siRunProgramStep() = default;
  explicit siRunProgramStep(const wxString& path) : path_(path) {}

  siStep* Clone() const override { return new siRunProgramStep; }
  bool DoInstall() override;
  bool Uninstall() override { return true; }
  bool IsRecorded() const override { return false; }
  wxString GetTypeName() const override { return "RunProgram"; }
  int GetTypeId() const override { return 6; }
  wxString GetDescription(const siProgressLabel* label) const override;

  const wxString& GetPath() const { return path_; }

 private:
  wxString path_;
};

class siRunUpdaterStep : public siStep {
 public:
  siStep* Clone() const override { return new siRunUpdaterStep; }
  // Removes a recorded earlier installation through its own uninstaller; always true.
  bool DoInstall() override;
  bool Uninstall() override { return true; }
  bool IsRecorded() const override { return false; }
  wxString GetTypeName() const override { return "RunUpdater"; }
  int GetTypeId() const override { return 7; }
  wxString GetDescription(const siProgressLabel* label) const override;

  // Shows the description in the program's progress label (when there is one), then installs.
  bool Run();
};
