#include "setup/program/steplog.h"

#include <algorithm>

#include <wx/convauto.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "plat/folders.h"
#include "setup/program/step.h"
#include "shared/ixa/win32diskfilesys.h"

namespace {
constexpr char kStepCountKey[] = "/Globals/StepCount";
constexpr char kStepsGroup[] = "/Uninstall/Steps";

// The highest record number that has a group of its own; a damaged count can claim more.
int HighestRecordGroup(wxConfigBase& config) {
  const wxString oldPath = config.GetPath();
  config.SetPath(kStepsGroup);
  int highest = 0;
  wxString name;
  long index = 0;
  for (bool more = config.GetFirstGroup(name, index); more; more = config.GetNextGroup(name, index)) {
    long number = 0;
    if (name.ToLong(&number) && number > highest) highest = static_cast<int>(std::min<long>(number, 0x7fffffff));
  }
  config.SetPath(oldPath);
  return highest;
}
}  // namespace

siStepLog::siStepLog(const wxString& appName) : appName_(appName) {}

siStepLog::~siStepLog() { Close(); }

bool siStepLog::Create() {
  Close();
  const wxString prefix =
      wxString::FromUTF8(plat::GetFolder(plat::Folder::Temp)) + wxFILE_SEP_PATH + "qminstaller";
  const wxString path = wxFileName::CreateTempFileName(prefix);
  if (path.empty()) return false;
  return Open(path);
}

bool siStepLog::Open(const wxString& path) {
  Close();
  config_ = std::make_unique<wxFileConfig>(appName_, wxEmptyString, path, wxEmptyString,
                                           wxCONFIG_USE_LOCAL_FILE, wxConvAuto());
  // Paths are stored as they are; "$HOME" in a folder name is no variable.
  config_->SetExpandEnvVars(false);
  path_ = path;
  cachedCount_ = -1;
  return true;
}

void siStepLog::Close() {
  if (!config_) return;
  if (flushOnClose_) config_->Flush();
  config_.reset();  // writes what is still pending

  Win32DiskFileSys disk;
  const std::wstring file = path_.ToStdWstring();
  if (disk.Exists(file)) {
    if (!destination_.empty())
      disk.CopyFile(file, destination_.ToStdWstring(), 0x10000);
    disk.Delete(file);
  }
  path_.clear();
}

int siStepLog::GetStepCount() const {
  if (!config_) return 0;
  if (cachedCount_ >= 0) return cachedCount_;
  long count = 0;
  config_->Read(kStepCountKey, &count, 0L);
  if (count <= 0) return cachedCount_ = 0;
  cachedCount_ = std::min(static_cast<int>(std::min<long>(count, 0x7fffffff)),
                          HighestRecordGroup(*config_));
  return cachedCount_;
}

void siStepLog::SetStepCount(int count) {
  if (!config_) return;
  config_->Write(kStepCountKey, static_cast<long>(count));
  cachedCount_ = -1;
}

siStep* siStepLog::CreateStep(int k, const DynList<siStep>& prototypes) const {
  if (!config_ || k <= 0 || k > GetStepCount()) return nullptr;
  wxString type;
  if (!config_->Read(wxString::Format("%s/%d/StepType", kStepsGroup, k), &type)) return nullptr;
  for (int i = 0; i < prototypes.Count(); ++i) {
    siStep* prototype = prototypes[i];
    if (prototype->GetTypeName() == type) return prototype;
  }
  return nullptr;
}

wxConfigBase* siStepLog::GetConfig() const { return config_.get(); }
