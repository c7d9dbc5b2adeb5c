/*
 * Keeps the uninstall log in a wxFileConfig on a working file. Create makes a temporary file and
 * Open attaches the configuration to it; steps then read and write their groups through GetConfig.
 * Close flushes, copies the file to the destination when one is set, and deletes the working file.
 * The step count is cached capped at the highest record group present, and the cache is dropped
 * when the count is written or a file is opened.
 */
#include "setup/program/steplog.h"

#include <algorithm>

#include <wx/convauto.h>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/log.h>

#include "plat/diskfile.h"
#include "plat/folders.h"
#include "setup/program/step.h"

namespace {
constexpr char kStepCountKey[] = "/Globals/StepCount";
constexpr char kStepsGroup[] = "/Uninstall/Steps";

// The numbers of the record groups, ascending; names that are no record number are skipped.
std::vector<int> RecordGroupNumbers(wxConfigBase& config) {
  // Listing groups moves the configuration's current path, so the old path is restored for the
  // keys that other code reads.
  const wxString oldPath = config.GetPath();
  config.SetPath(kStepsGroup);
  std::vector<int> numbers;
  wxString name;
  long index = 0;
  for (bool more = config.GetFirstGroup(name, index); more; more = config.GetNextGroup(name, index)) {
    long number = 0;
    // Names such as "03" and "3" both parse to 3; the sort and unique that follow keep a single 3.
    if (name.ToLong(&number) && number > 0 && number <= 0x7fffffff)
      numbers.push_back(static_cast<int>(number));
  }
  config.SetPath(oldPath);
  std::sort(numbers.begin(), numbers.end());
  numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
  return numbers;
}
}  // namespace

siStepLog::siStepLog(const wxString& appName) : appName_(appName) {}

siStepLog::~siStepLog() { Close(); }

bool siStepLog::Create() {
  Close();
  const wxString prefix =
      wxString::FromUTF8(plat::GetFolder(plat::Folder::Temp)) + wxFILE_SEP_PATH + "qminstaller";
  // CreateTempFileName makes the file under a unique name from the prefix and returns an empty
  // string when it cannot.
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
  // The cached count belonged to the previous file.
  cachedCount_.reset();
  return true;
}

bool siStepLog::Close() {
  if (!config_) return true;
  // What goes to the destination must have reached the file first.
  const bool written = (flushOnClose_ || !destination_.empty()) ? config_->Flush() : true;
  config_.reset();  // writes what is still pending

  // With no destination there is nothing to publish, which counts as success.
  bool published = destination_.empty();
  const std::string file = path_.utf8_string();
  plat::DiskEntryInfo info;
  // Only a regular file at the working path is copied and deleted; a missing path or a folder is
  // left alone.
  if (plat::StatPath(file, info) && !info.isFolder) {
    if (!destination_.empty() && written)
      published = plat::CopyDiskFile(file, destination_.utf8_string(), plat::CopyTarget::Replace);
    plat::DeleteDiskFile(file);
  }
  path_.clear();
  return published;
}

void siStepLog::Discard() {
  destination_.clear();
  Close();
}

int siStepLog::GetStepCount() const {
  if (!config_) return 0;
  if (cachedCount_) return *cachedCount_;
  long count = 0;
  config_->Read(kStepCountKey, &count, 0L);
  // A missing, zero or negative count yields 0 without scanning the groups.
  if (count <= 0) {
    cachedCount_ = 0;
    return 0;
  }
  const std::vector<int> groups = RecordGroupNumbers(*config_);
  const int highest = groups.empty() ? 0 : groups.back();
  // For example, a stored count of 10 with groups {1, 2, 5} caches 5.
  cachedCount_ = std::min(static_cast<int>(std::min<long>(count, 0x7fffffff)), highest);
  return *cachedCount_;
}

std::vector<int> siStepLog::GetRecordNumbers() const {
  if (!config_) return {};
  const int count = GetStepCount();
  std::vector<int> numbers = RecordGroupNumbers(*config_);
  // With a count of 5 and groups {1, 2, 5, 7}, record 7 is dropped, leaving {1, 2, 5}.
  numbers.erase(std::upper_bound(numbers.begin(), numbers.end(), count), numbers.end());
  return numbers;
}

void siStepLog::SetStepCount(int count) {
  if (!config_) return;
  config_->Write(kStepCountKey, static_cast<long>(count));
  cachedCount_.reset();
}

siStep* siStepLog::CreateStep(int k, const DynList<siStep>& prototypes) const {
  if (!config_ || k <= 0 || k > GetStepCount()) return nullptr;
  wxString type;
  if (!config_->Read(wxString::Format("%s/%d/StepType", kStepsGroup, k), &type)) return nullptr;
  for (int i = 0; i < prototypes.Count(); ++i) {
    siStep* prototype = prototypes[i];
    // The prototype itself is returned, so callers must clone it before filling it from the
    // record.
    if (prototype->GetTypeName() == type) return prototype;
  }
  return nullptr;
}

wxConfigBase* siStepLog::GetConfig() const { return config_.get(); }
