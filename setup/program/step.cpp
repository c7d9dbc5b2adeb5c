/*
 * Provides the part shared by every step: a record under "/Uninstall/Steps/<number>/" in the step
 * log's configuration. The record is reached by name through the Read and Write helpers.
 * RecordStep and LoadRecord wrap each subclass's Save and Load with the type name and the update
 * flag. With no log wired, reads report missing values and writes are dropped.
 */
#include "setup/program/step.h"

#include <wx/confbase.h>

#include "setup/program/steplog.h"

namespace {
constexpr char kStepsBase[] = "/Uninstall/Steps";
}  // namespace

siStep::~siStep() = default;

bool siStep::UninstallForUpdate() {
  // A flagged step reports success without undoing anything.
  if (updateFlag_) return true;
  return Uninstall();
}

wxString siStep::RecordKey(const wxString& name) const {
  // For example, number 3 with name "strPath" gives "/Uninstall/Steps/3/strPath".
  return wxString::Format("%s/%d/%s", kStepsBase, number_, name);
}

bool siStep::ReadString(const wxString& name, wxString& value) const {
  value.clear();
  wxConfigBase* config = log_ ? log_->GetConfig() : nullptr;
  return config && config->Read(RecordKey(name), &value);
}

bool siStep::ReadBool(const wxString& name, bool& value) const {
  value = false;
  wxConfigBase* config = log_ ? log_->GetConfig() : nullptr;
  return config && config->Read(RecordKey(name), &value);
}

void siStep::WriteString(const wxString& name, const wxString& value) {
  if (wxConfigBase* config = log_ ? log_->GetConfig() : nullptr) config->Write(RecordKey(name), value);
}

void siStep::WriteBool(const wxString& name, bool value) {
  if (wxConfigBase* config = log_ ? log_->GetConfig() : nullptr) config->Write(RecordKey(name), value);
}

void siStep::RecordStep() {
  if (!IsRecorded()) return;
  WriteString("StepType", GetTypeName());
  // The flag is written only when set; LoadRecord resets it to false first, so an absent value
  // means "not flagged".
  if (updateFlag_) WriteBool("UpdateFlag", true);
  Save();
}

void siStep::LoadRecord() {
  updateFlag_ = false;
  ReadBool("UpdateFlag", updateFlag_);
  Load();
}

void siStep::Wire(siStepLog* log, wxConfigBase* config, FileSys* payload, FileSys* disk) {
  log_ = log;
  config_ = config;
  payload_ = payload;
  disk_ = disk;
}
