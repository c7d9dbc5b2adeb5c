#include <plat/registry.h>
#include <wx/confbase.h>
#include <wx/filename.h>

#include "setup/program/progresslabel.h"
#include "setup/program/report.h"
#include "setup/program/steps.h"
#include "shared/config/appidentity.h"
#include "shared/config/config.h"
#include "shared/config/regconfig.h"

namespace reg = plat::reg;

namespace {
// The root group is the store itself: it was never made by a step and is never deleted by one.
bool NamesRootGroup(const wxString& path) {
  wxString trimmed = path;
  trimmed.Replace("\\", "/");
  return trimmed.find_first_not_of('/') == wxString::npos;
}

// "SOFTWARE\<vendor>\<app>[\<folder>]", where the machine-wide store writes `key`.
std::string MachineKeyPath(const wxString& vendor, const wxString& app, const wxString& key) {
  wxString path = "SOFTWARE\\" + vendor + "\\" + app;
  wxString folder = key.BeforeLast('/');
  folder.Replace("/", "\\");
  while (folder.StartsWith("\\")) folder.erase(0, 1);
  if (!folder.empty()) path << "\\" << folder;
  return path.utf8_string();
}
}  // namespace

// --- siRegistryMakeKeyStep ---

bool siRegistryMakeKeyStep::DoInstall() {
  if (config_ && !path_.empty()) config_->SetPath(path_);
  return true;
}

bool siRegistryMakeKeyStep::Uninstall() {
  if (config_ && !NamesRootGroup(path_)) {
    config_->SetPath("/");
    config_->DeleteGroup(path_);
  }
  return true;
}

void siRegistryMakeKeyStep::Save() { WriteString("strPath", path_); }

void siRegistryMakeKeyStep::Load() { ReadString("strPath", path_); }

wxString siRegistryMakeKeyStep::GetDescription(const siProgressLabel* label) const {
  return siFitPathToLabel(siTr("Creating registry key '%s'"), path_, label);
}

// --- siRegistrySetValueStep ---

siRegistrySetValueStep::siRegistrySetValueStep() = default;

siRegistrySetValueStep::siRegistrySetValueStep(const wxString& key, const wxString& value,
                                               const wxString& appName, bool machineWide)
    : key_(key), value_(value), machineWide_(machineWide) {
  if (machineWide_)
    MakeOwnStore(appName.empty() ? scAppName() : appName, scAppVendorName());
  else if (!appName.empty())
    MakeOwnStore(appName, scAppVendorName());
}

siRegistrySetValueStep::~siRegistrySetValueStep() = default;

void siRegistrySetValueStep::MakeOwnStore(const wxString& appName, const wxString& vendorName) {
  appName_ = appName;
  vendorName_ = vendorName;
  if (machineWide_)
    ownStore_ = std::make_unique<scGlobalConfig>(appName, vendorName);
  else
    ownStore_ = std::make_unique<scRegConfig>(appName, vendorName);
  ownStore_->SetExpandEnvVars(false);
}

wxConfigBase* siRegistrySetValueStep::Store() const {
  return ownStore_ ? ownStore_.get() : config_;
}

bool siRegistrySetValueStep::DoInstall() {
  if (wxConfigBase* store = Store()) store->Write(key_, value_);
  return true;
}

bool siRegistrySetValueStep::Uninstall() {
  wxConfigBase* store = Store();
  if (!store || key_.empty()) return true;
  // The machine-wide store writes to the machine key, but deletes only in the user's key:
  // take the value out of the machine key here; a write that fell back to the user's key is
  // deleted by the store.
  if (machineWide_) {
    reg::Key key;
    const std::string path = MachineKeyPath(vendorName_, appName_, key_);
    if (reg::Key::Open(reg::Root::LocalMachine, path, reg::Access::Write, reg::View::Bits64, key) ==
            reg::kSuccess &&
        key.DeleteValue(key_.AfterLast('/').utf8_string()) == reg::kSuccess) {
      reg::KeyInfo info;
      const bool empty = key.QueryInfo(info) == reg::kSuccess && info.values == 0 && info.subKeys == 0;
      const bool isRoot = NamesRootGroup(key_.BeforeLast('/'));
      key.Close();
      if (empty && !keepEmptyGroup_ && !isRoot) {
        reg::Key parent;
        const std::string parentPath = path.substr(0, path.rfind('\\'));
        if (reg::Key::Open(reg::Root::LocalMachine, parentPath, reg::Access::Write,
                           reg::View::Bits64, parent) == reg::kSuccess)
          parent.DeleteSubKey(path.substr(path.rfind('\\') + 1));
      }
      return true;
    }
  }
  store->DeleteEntry(key_, !keepEmptyGroup_);
  return true;
}

void siRegistrySetValueStep::Save() {
  if (machineWide_) WriteString("KeyType", "HKLM");
  WriteString("Key", key_);
  WriteString("Value", value_);
  if (ownStore_) {
    if (!appName_.empty()) WriteString("App", appName_);
    if (!vendorName_.empty()) WriteString("Vendor", vendorName_);
  }
  if (keepEmptyGroup_) WriteBool("KeepEmptyGroup", true);
}

void siRegistrySetValueStep::Load() {
  wxString keyType, app;
  ReadString("KeyType", keyType);
  machineWide_ = !keyType.empty();
  ReadString("App", app);
  ownStore_.reset();
  appName_.clear();
  vendorName_.clear();
  if (!app.empty()) {
    wxString vendor;
    ReadString("Vendor", vendor);
    MakeOwnStore(app, vendor.empty() ? scAppVendorName() : vendor);
  }
  ReadBool("KeepEmptyGroup", keepEmptyGroup_);
  ReadString("Key", key_);
  ReadString("Value", value_);
}

wxString siRegistrySetValueStep::GetDescription(const siProgressLabel* label) const {
  return siFitPathToLabel(siTr("Setting registry value '%s'"), key_, label);
}
