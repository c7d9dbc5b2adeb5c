/*
 * Defines two steps on configuration stores. siRegistryMakeKeyStep makes a group current on
 * install and deletes it on uninstall unless it names the root. siRegistrySetValueStep writes one
 * key into either the run's shared store or a store of its own, machine-wide or per-user, and
 * deletes that entry on uninstall. Its record keeps the store kind, app and vendor so that Load
 * rebuilds the same store.
 */
#include <wx/confbase.h>
#include <wx/filename.h>

#include "setup/program/progresslabel.h"
#include "setup/program/report.h"
#include "setup/program/steps.h"
#include "shared/config/appidentity.h"
#include "shared/config/config.h"
#include "shared/config/regconfig.h"

namespace {
// The root group is the store itself: it was never made by a step and is never deleted by one.
bool NamesRootGroup(const wxString& path) {
  wxString trimmed = path;
  trimmed.Replace("\\", "/");
  // For example, "", "/" and "\\//" all name the root, because nothing but separators remains.
  return trimmed.find_first_not_of('/') == wxString::npos;
}
}  // namespace

// --- siRegistryMakeKeyStep ---

bool siRegistryMakeKeyStep::DoInstall() {
  if (config_ && !path_.empty()) config_->SetPath(path_);
  return true;
}

bool siRegistryMakeKeyStep::Uninstall() {
  if (config_ && !NamesRootGroup(path_)) {
    // The current path is set to the root first, so a relative path_ is taken from the top of the
    // store.
    config_->SetPath("/");
    config_->DeleteGroup(path_);
  }
  return true;
}

void siRegistryMakeKeyStep::Save() { WriteString("strPath", path_); }

void siRegistryMakeKeyStep::Load() { ReadString("strPath", path_); }

wxString siRegistryMakeKeyStep::GetDescription(const siProgressLabel* label) const {
  return siFitPathToLabel(scTranslate("Creating registry key '%s'"), path_, label);
}

// --- siRegistrySetValueStep ---

siRegistrySetValueStep::siRegistrySetValueStep() = default;

siRegistrySetValueStep::siRegistrySetValueStep(const wxString& key, const wxString& value,
                                               const wxString& appName, bool machineWide)
    : key_(key), value_(value), machineWide_(machineWide) {
  // A machine-wide value always gets its own store, falling back to scAppName(). A per-user value
  // gets one only when given an app name; otherwise it writes to the store wired in config_.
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
  // A machine-wide store deletes where its write went: the machine key, else the user's key.
  store->DeleteEntry(key_, !keepEmptyGroup_);
  return true;
}

void siRegistrySetValueStep::Save() {
  // Only the machine-wide case writes the marker; Load treats any non-empty KeyType as
  // machine-wide.
  if (machineWide_) WriteString("KeyType", "HKLM");
  WriteString("Key", key_);
  WriteString("Value", value_);
  // App and vendor are recorded only for an own store, so a step on the shared store loads back
  // onto the shared store.
  if (ownStore_) {
    if (!appName_.empty()) WriteString("App", appName_);
    if (!vendorName_.empty()) WriteString("Vendor", vendorName_);
  }
  if (keepEmptyGroup_) WriteBool("KeepEmptyGroup", true);
}

void siRegistrySetValueStep::Load() {
  wxString keyType, app;
  ReadString("KeyType", keyType);
  // machineWide_ is set before MakeOwnStore runs, because that flag decides which store class is
  // built.
  machineWide_ = !keyType.empty();
  ReadString("App", app);
  // Everything about the store is cleared first, so a record without "App" leaves the step on the
  // shared store.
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
  return siFitPathToLabel(scTranslate("Setting registry value '%s'"), key_, label);
}
