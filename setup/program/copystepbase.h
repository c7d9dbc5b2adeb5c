// The base of the two file copy steps: a source and a target; only the target is recorded, so
// that uninstallation deletes exactly what was installed.
#pragma once

#include <wx/filename.h>

#include "setup/program/step.h"

class qmiCopyStepBase : public siStep {
 public:
  // Chunk size of every copy.
  static constexpr unsigned kCopyChunk = 0x10000;

  qmiCopyStepBase() = default;
  // Registers the target's folder with the current installer program.
  qmiCopyStepBase(const wxFileName& source, const wxFileName& target);

  bool DoInstall() override { return OnInstall(); }
  bool Uninstall() override { return OnUninstall(); }
  void Load() override;
  void Save() override;
  wxString GetDescription(const siProgressLabel* label) const override;

  virtual bool OnInstall() = 0;
  // Deletes the target; false when it is gone already or cannot be deleted.
  virtual bool OnUninstall();

  const wxFileName& GetSource() const { return source_; }
  const wxFileName& GetTarget() const { return target_; }

 protected:
  wxFileName source_;
  wxFileName target_;
};

// A file of the embedded payload copied to disk, with Retry/Cancel on a failed copy.
class siDataFileCopyStep : public qmiCopyStepBase {
 public:
  siDataFileCopyStep() = default;
  // `source` is a payload path ("Files\App\example.jpg"), `target` a full disk path.
  siDataFileCopyStep(const wxString& source, const wxFileName& target);

  siStep* Clone() const override { return new siDataFileCopyStep; }
  wxString GetTypeName() const override { return "DataFileCopy"; }
  int GetTypeId() const override { return 2; }
  bool OnInstall() override;

  // The payload path as given (backslashes).
  const wxString& GetPayloadPath() const { return payloadPath_; }

 private:
  wxString payloadPath_;
};

// A file on disk copied to another place (the setup program copying itself as the uninstaller).
class siLocalFileCopyStep : public qmiCopyStepBase {
 public:
  siLocalFileCopyStep() = default;
  siLocalFileCopyStep(const wxFileName& source, const wxFileName& target)
      : qmiCopyStepBase(source, target) {}

  siStep* Clone() const override { return new siLocalFileCopyStep; }
  wxString GetTypeName() const override { return "LocalFileCopy"; }
  int GetTypeId() const override { return 3; }
  bool OnInstall() override;
};
