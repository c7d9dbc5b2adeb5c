/*
 * Implements the registry-backed configuration store. Each scoped read or write builds a throwaway
 * scRegConfig under the vendor key, in the key scScopeKeyName gives for the scope. Machine-wide
 * writes use scGlobalConfig instead: it points its local key at HKEY_LOCAL_MACHINE, falls back to
 * HKEY_CURRENT_USER, and restores the key afterwards. The language setting reads Common before the
 * application scope. Two helpers test machine-key write access and a recorded all-user
 * installation directly through plat::reg.
 */
#include "shared/config/config.h"

#include <cstdint>
#include <ctime>

#include <wx/filefn.h>
#include <wx/log.h>
#include <wx/tokenzr.h>

#include "shared/config/appidentity.h"

namespace reg = plat::reg;

namespace {

// The leading slash makes the key absolute, so it is read at the scope key's root whatever the
// store's current path.
constexpr char kLanguageKey[] = "/Language";
constexpr char kLastAskedKey[] = "LastAskedCheckForUpdate";
constexpr char kInstallationDir[] = "InstallationDir";

std::unique_ptr<scRegConfig> MakeReader(const wxString& name) {
  auto config = std::make_unique<scRegConfig>(name, scVendorKeyName, wxEmptyString,
                                              wxEmptyString, wxCONFIG_USE_GLOBAL_FILE);
  // Values come back literally, so a stored "%VAR%" is not replaced from the environment.
  config->SetExpandEnvVars(false);
  return config;
}

std::unique_ptr<scGlobalConfig> MakeGlobalWriter(const wxString& name) {
  auto config = std::make_unique<scGlobalConfig>(name, scVendorKeyName);
  config->SetExpandEnvVars(false);
  return config;
}

// "SOFTWARE\<vendor>\<app>\<folder>" with "/" as "\" and no empty components.
std::string MachineWritePath(const wxString& vendor, const wxString& app, const wxString& folder) {
  wxString joined;
  joined.Printf("SOFTWARE\\%s\\%s\\%s", vendor, app, folder);
  joined.Replace("/", "\\");
  std::string path;
  // wxTOKEN_STRTOK drops empty parts. Vendor "V", app "A" and folder "" give "SOFTWARE\V\A", and
  // folder "g/h" gives "SOFTWARE\V\A\g\h".
  for (const wxString& part : wxStringTokenize(joined, "\\", wxTOKEN_STRTOK)) {
    if (!path.empty()) path += '\\';
    path += part.utf8_string();
  }
  return path;
}

}  // namespace

wxString scScopeKeyName(scConfigScope scope) {
  switch (scope) {
    case scScopeCommon:
      return "Common";
    case scScopeProduct: {
      const wxString product = scAppProductName();
      // Without a product name, Product falls back to the application's name.
      return product.empty() ? scAppName() : product;
    }
    case scScopeApplication:
      return scAppName();
  }
  // Reached only for a value outside the enum, which gets an empty name.
  return wxString();
}

// --- scGlobalConfig ---

scGlobalConfig::scGlobalConfig(const wxString& appName, const wxString& vendorName)
    : scRegConfig(wxEmptyString, wxEmptyString, wxEmptyString, wxEmptyString,
                  wxCONFIG_USE_GLOBAL_FILE),
      appName_(appName.empty() ? scAppName() : appName),
      vendorName_(vendorName.empty() ? scAppVendorName() : vendorName) {}

scGlobalConfig::~scGlobalConfig() = default;

std::string scGlobalConfig::PlaceOf(const wxString& key, wxString& name) const {
  wxString folder = wxPathOnly(key);
  // A root key such as "/Language" yields folder "/", which is cleared so the value lands in the
  // store's own key. "a/b" yields folder "a" and name "b".
  if (folder == "/" || folder == "\\") folder.clear();
  name = key.AfterLast('/').AfterLast('\\');
  return MachineWritePath(vendorName_, appName_, folder);
}

bool scGlobalConfig::DoWriteString(const wxString& key, const wxString& value) {
  wxString name;
  const std::string path = PlaceOf(key, name);
  const wxString pathText = wxString::FromUTF8(path);

  SetLocalKey({reg::Root::LocalMachine, path, reg::View::Bits64});
  bool written = WriteLocalValue(name, reg::Value::String(value.utf8_string()));
  if (!written) {
    // Logs only while logging is enabled; scConfigWrite disables it for machine-wide writes.
    if (wxLog::IsEnabled()) wxLogError("Couldn't write to global config %s - %s", pathText, value);
    SetLocalKey({reg::Root::CurrentUser, path, reg::View::Bits64});
    written = WriteLocalValue(name, reg::Value::String(value.utf8_string()));
    if (!written && wxLog::IsEnabled())
      wxLogError("Couldn't write to local config %s - %s", pathText, value);
  }
  // Runs on both outcomes, so later base operations use the store's own key again.
  RestoreLocalKey();
  return written;
}

bool scGlobalConfig::DeleteEntry(const wxString& key, bool deleteGroupIfEmpty) {
  wxString name;
  const std::string path = PlaceOf(key, name);
  // The store's own key is never removed. "Language" lies there and keeps it, while "Group/x" may
  // take an emptied Group with it.
  const bool deleteKey = deleteGroupIfEmpty && path != MachineWritePath(vendorName_, appName_, "");
  SetLocalKey({reg::Root::LocalMachine, path, reg::View::Bits64});
  bool deleted = DeleteLocalValue(name, deleteKey);
  if (!deleted) {
    SetLocalKey({reg::Root::CurrentUser, path, reg::View::Bits64});
    deleted = DeleteLocalValue(name, deleteKey);
  }
  RestoreLocalKey();
  return deleted;
}

// --- the scoped store ---

bool scConfigRead(scConfigScope scope, const wxString& key, wxString& value,
                  const wxString& defaultValue) {
  const auto config = MakeReader(scScopeKeyName(scope));
  // The two-argument read leaves `value` as it was when the entry is missing.
  if (defaultValue.empty()) return config->Read(key, &value);
  return config->Read(key, &value, defaultValue);
}

void scConfigWrite(scConfigScope scope, const wxString& key, const wxString& value,
                   bool machineWide) {
  if (!machineWide) {
    MakeReader(scScopeKeyName(scope))->Write(key, value);
    return;
  }
  // Failures, including those of the user-wide fallback, stay unlogged while this lives.
  wxLogNull quiet;
  MakeGlobalWriter(scScopeKeyName(scope))->Write(key, value);
}

std::unique_ptr<wxConfigBase> scOpenAppConfig(const wxString& name, bool machineWide) {
  if (machineWide) return MakeGlobalWriter(name);
  return MakeReader(name);
}

wxString scGetLanguageSetting(const wxString& defaultValue) {
  wxString language;
  // Common wins whenever it holds the key. Only otherwise do the application scope or
  // `defaultValue` decide.
  if (scConfigRead(scScopeCommon, kLanguageKey, language)) return language;
  scConfigRead(scScopeApplication, kLanguageKey, language, defaultValue);
  return language;
}

void scSetLanguageSetting(const wxString& code, bool machineWide) {
  scConfigWrite(scScopeCommon, kLanguageKey, code, machineWide);
}

void scStampUpdateQuestion() {
  // The low 32 bits, as the installed application reads them back.
  const auto now = static_cast<std::int32_t>(static_cast<std::uint32_t>(std::time(nullptr)));
  const scConfigScope scope = scAppProductName().empty() ? scScopeApplication : scScopeProduct;
  scConfigWrite(scope, kLastAskedKey, wxString::Format("%d", now), false);
}

bool scCanWriteMachineKey(bool quiet) {
  std::unique_ptr<wxLogNull> silence;
  // The silencer exists, and lasts until return, only when asked for.
  if (quiet) silence = std::make_unique<wxLogNull>();
  reg::Key key;
  reg::Status status =
      reg::Key::Open(reg::Root::LocalMachine, "SOFTWARE", reg::Access::Write, reg::View::Default, key);
  // A machine hive that has never been written has no SOFTWARE yet; whoever may create it may
  // write there.
  if (status == reg::kFileNotFound)
    status = reg::Key::Create(reg::Root::LocalMachine, "SOFTWARE", reg::Access::Write,
                              reg::View::Default, key);
  if (status == reg::kSuccess) return true;
  wxLogError("Can't open the registry key 'HKEY_LOCAL_MACHINE\\SOFTWARE' for writing: %s",
             wxString::FromUTF8(reg::StatusMessage(status)));
  return false;
}

bool scIsInstalledForAllUsers(const wxString& vendorName, const wxString& appName,
                              const wxString& productName) {
  wxLogNull quiet;
  wxString name = appName;
  // Vendor "V", app "A" and product "P" give "SOFTWARE\V\A\P"; without a product the path is
  // "SOFTWARE\V\A".
  if (!productName.empty()) name << '\\' << productName;
  const std::string path = wxString::Format("SOFTWARE\\%s\\%s", vendorName, name).utf8_string();
  reg::Key key;
  if (reg::Key::Open(reg::Root::LocalMachine, path, reg::Access::Read, reg::View::Bits64, key) !=
      reg::kSuccess)
    return false;
  reg::Value value;
  // Only the value's presence counts, not its type or content.
  return key.QueryValue(kInstallationDir, value) == reg::kSuccess;
}
