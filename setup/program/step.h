// An undoable installation step and its record in the uninstall log.
#pragma once

#include <cstdint>

#include <wx/string.h>

class FileSys;
class siProgressLabel;
class siStepLog;
class wxConfigBase;

class siStep {
 public:
  siStep() = default;
  siStep(const siStep&) = delete;
  siStep& operator=(const siStep&) = delete;
  virtual ~siStep();

  // A new, empty step of the same class.
  virtual siStep* Clone() const = 0;
  // Performs the step; false = failed.
  virtual bool DoInstall() = 0;
  // Undoes the step; false = failed.
  virtual bool Uninstall() = 0;
  // Steps flagged for updates survive the removal of an earlier version.
  virtual bool UninstallForUpdate();
  virtual bool IsRecorded() const { return true; }
  // The class's own fields from and to its record.
  virtual void Load() {}
  virtual void Save() {}
  virtual wxString GetTypeName() const = 0;
  virtual int GetTypeId() const = 0;
  // One line for the progress display, fitted to `label` (may be null).
  virtual wxString GetDescription(const siProgressLabel* label) const = 0;

  // Values of this step's record ("/Uninstall/Steps/<number>/<name>"). Missing values read as
  // empty or false; the result says whether the value was there.
  bool ReadString(const wxString& name, wxString& value) const;
  bool ReadBool(const wxString& name, bool& value) const;
  void WriteString(const wxString& name, const wxString& value);
  void WriteBool(const wxString& name, bool value);

  // Writes the record of a recorded step: type, update flag, own fields.
  void RecordStep();
  // Restores the update flag and the own fields from the record.
  void LoadRecord();

  // References of the run, set when the step joins a program's list; none is owned.
  void Wire(siStepLog* log, wxConfigBase* config, FileSys* payload, FileSys* disk);

  // What the step adds to the progress total once installed (bytes copied).
  std::int64_t GetWeight() const { return weight_; }
  int GetNumber() const { return number_; }
  void SetNumber(int number) { number_ = number; }
  bool GetUpdateFlag() const { return updateFlag_; }
  void SetUpdateFlag(bool flag) { updateFlag_ = flag; }

 protected:
  wxString RecordKey(const wxString& name) const;

  std::int64_t weight_ = 0;
  siStepLog* log_ = nullptr;
  wxConfigBase* config_ = nullptr;
  FileSys* payload_ = nullptr;
  FileSys* disk_ = nullptr;
  bool updateFlag_ = false;
  int number_ = 0;
};
