// The configuration store: the settings that the setup program shares with the application it
// installs, under the maker's registry key, one key per scope, user-wide and machine-wide.
//
// Every read or write works on a fresh store object at the root path that is destroyed again
// at once, so no registry handle stays open between operations.
#pragma once

#include <memory>

#include <wx/confbase.h>
#include <wx/string.h>

#include "shared/config/regconfig.h"

// The maker's registry key, and the one it used before.
inline constexpr char scVendorKeyName[] = "Quillmark";
inline constexpr char scFormerVendorKeyName[] = "Harrowdale";

enum scConfigScope {
  scScopeCommon,       // "Common": shared by every product of the maker
  scScopeProduct,      // the application's product name, or its application name
  scScopeApplication,  // the application name
};

// The key name of a scope below the maker's key.
wxString scScopeKeyName(scConfigScope scope);

// A store whose string writes go machine-wide (HKEY_LOCAL_MACHINE, 64-bit view) and, when that
// is not allowed, user-wide; its deletions look in the same two places in the same order. Reads,
// enumeration and the other typed writes are those of its base, whose keys are the application
// object's own; the names given here only build the path of writes and deletions.
class scGlobalConfig : public scRegConfig {
 public:
  // Empty names take the application object's names.
  explicit scGlobalConfig(const wxString& appName = wxEmptyString,
                          const wxString& vendorName = wxEmptyString);
  ~scGlobalConfig() override;

  // Deletes the value from the machine-wide key, or, when it is not there or may not be deleted
  // there, from the user-wide key. The group that held it goes too when left empty (if asked),
  // except the store's own key.
  bool DeleteEntry(const wxString& key, bool deleteGroupIfEmpty = true) override;

 protected:
  bool DoWriteString(const wxString& key, const wxString& value) override;

 private:
  // Where `key` is written: "SOFTWARE\<vendor>\<application>[\<folder>]" and the value name.
  std::string PlaceOf(const wxString& key, wxString& name) const;

  wxString appName_;
  wxString vendorName_;
};

// Reads `key` of a scope into `value`. With a non-empty `defaultValue`, `value` receives it when
// the entry is missing. Returns whether the entry was found.
bool scConfigRead(scConfigScope scope, const wxString& key, wxString& value,
                  const wxString& defaultValue = wxEmptyString);

// Writes a string into a scope, user-wide or machine-wide. A failed user-wide write is logged;
// a machine-wide write falls back to user-wide silently.
void scConfigWrite(scConfigScope scope, const wxString& key, const wxString& value,
                   bool machineWide);

// A store for `name` below the maker's key: reads user-wide then machine-wide, and writes
// user-wide, or (machineWide) an scGlobalConfig.
std::unique_ptr<wxConfigBase> scOpenAppConfig(const wxString& name, bool machineWide);

// The stored interface language: "/Language" of Common, else of the application's key, else
// `defaultValue`.
wxString scGetLanguageSetting(const wxString& defaultValue);
void scSetLanguageSetting(const wxString& code, bool machineWide);

// Records now (seconds since 1970 UTC) as "LastAskedCheckForUpdate" of the product, user-wide.
void scStampUpdateQuestion();

// The administrator-rights test: may this process write HKEY_LOCAL_MACHINE\SOFTWARE?
// With `quiet` the test logs nothing.
bool scCanWriteMachineKey(bool quiet);

// Whether an installation for all users is recorded: the key
// HKEY_LOCAL_MACHINE\SOFTWARE\<vendor>\<application>[\<product>] (64-bit view) holds
// "InstallationDir". Never logs.
bool scIsInstalledForAllUsers(const wxString& vendorName, const wxString& appName,
                              const wxString& productName);
