// The uninstall log: an INI-style file of step records, written on a temporary file during the
// installation and copied to "Uninstall.log" in the installation folder when closed.
#pragma once

#include <memory>
#include <optional>
#include <vector>

#include <wx/string.h>

#include "shared/ixa/ptrlist.h"

class siStep;
class wxFileConfig;
class wxConfigBase;

class siStepLog {
 public:
  // `appName` names the configuration object (the installation name).
  explicit siStepLog(const wxString& appName = wxEmptyString);
  siStepLog(const siStepLog&) = delete;
  siStepLog& operator=(const siStepLog&) = delete;
  ~siStepLog();

  // Makes and opens a new, empty temporary file ("qminstaller..."). False when none could be made.
  bool Create();
  // Closes the current file, then opens `path`.
  bool Open(const wxString& path);
  // Writes the file out, puts a whole copy in the destination's place (when one is set) and
  // deletes the file. False when the destination could not be written whole; it is then left as
  // it was.
  bool Close();
  // Closes and deletes the file without copying it anywhere.
  void Discard();

  // Names the configuration object of the next file opened.
  void SetAppName(const wxString& appName) { appName_ = appName; }
  void SetDestination(const wxString& path) { destination_ = path; }
  const wxString& GetDestination() const { return destination_; }
  void SetFlushOnClose(bool flush) { flushOnClose_ = flush; }
  // The file the log works on; empty when closed.
  const wxString& GetPath() const { return path_; }
  bool IsOpen() const { return config_ != nullptr; }

  int GetStepCount() const;
  void SetStepCount(int count);
  // The numbers of the records that exist, from 1 up to the step count, ascending. A damaged
  // count or record name costs nothing: only the records present are looked at.
  std::vector<int> GetRecordNumbers() const;
  // The first prototype whose type name is record k's "StepType"; null for k out of range or an
  // unknown type. The caller clones it.
  siStep* CreateStep(int k, const DynList<siStep>& prototypes) const;

  // Null when closed.
  wxConfigBase* GetConfig() const;

 private:
  wxString appName_;
  std::unique_ptr<wxFileConfig> config_;
  wxString path_;
  wxString destination_;
  bool flushOnClose_ = false;
  mutable std::optional<int> cachedCount_;  // the count checked against the groups present
};
