// A wxConfigBase over the registry: the store that the toolkit offers on Windows as its registry
// configuration, written here on our registry layer so that it works on every platform.
//
// Layout: the user-wide root is HKEY_CURRENT_USER\Software\<vendor>\<application>; with
// wxCONFIG_USE_GLOBAL_FILE there is also a machine-wide root under HKEY_LOCAL_MACHINE. Groups are
// subkeys, entries are values, "/" in paths stands for "\" in key names. Reads look in the
// user-wide key first and in the machine-wide key second; writes, renames and deletions touch
// the user-wide key only. Strings are REG_SZ, integers REG_DWORD (REG_QWORD when they do not
// fit), binary data REG_BINARY; floating point and booleans follow wxConfigBase (text, integer).
//
// Keys are opened per operation, so no handle stays open between calls. Keys that cannot be
// opened count as absent. As the toolkit's registry store does, the constructor creates the
// user-wide root key when it is missing.
#pragma once

#include <memory>
#include <string>

#include <wx/confbase.h>

#include "plat/registry.h"

class scRegConfig : public wxConfigBase {
 public:
  // Empty names take the application object's names. `localFilename` and `globalFilename` are
  // accepted for the toolkit's signature and not used.
  explicit scRegConfig(const wxString& appName = wxEmptyString,
                       const wxString& vendorName = wxEmptyString,
                       const wxString& localFilename = wxEmptyString,
                       const wxString& globalFilename = wxEmptyString,
                       long style = wxCONFIG_USE_GLOBAL_FILE);
  ~scRegConfig() override;

  void SetPath(const wxString& path) override;
  const wxString& GetPath() const override { return path_; }

  bool GetFirstGroup(wxString& name, long& index) const override;
  bool GetNextGroup(wxString& name, long& index) const override;
  bool GetFirstEntry(wxString& name, long& index) const override;
  bool GetNextEntry(wxString& name, long& index) const override;
  size_t GetNumberOfEntries(bool recursive = false) const override;
  size_t GetNumberOfGroups(bool recursive = false) const override;

  bool HasGroup(const wxString& name) const override;
  bool HasEntry(const wxString& name) const override;
  EntryType GetEntryType(const wxString& name) const override;

  bool Flush(bool currentOnly = false) override;

  bool RenameEntry(const wxString& oldName, const wxString& newName) override;
  bool RenameGroup(const wxString& oldName, const wxString& newName) override;
  bool DeleteEntry(const wxString& key, bool deleteGroupIfEmpty = true) override;
  bool DeleteGroup(const wxString& key) override;
  bool DeleteAll() override;

  // Full name of the key behind the current path, for messages.
  wxString GetLocalKeyName() const;

 protected:
  bool DoReadString(const wxString& key, wxString* value) const override;
  bool DoReadLong(const wxString& key, long* value) const override;
  bool DoReadLongLong(const wxString& key, wxLongLong_t* value) const override;
  bool DoReadBinary(const wxString& key, wxMemoryBuffer* buffer) const override;
  bool DoWriteString(const wxString& key, const wxString& value) override;
  bool DoWriteLong(const wxString& key, long value) override;
  bool DoWriteLongLong(const wxString& key, wxLongLong_t value) override;
  bool DoWriteBinary(const wxString& key, const wxMemoryBuffer& buffer) override;

  // A place in the registry; opened on demand.
  struct KeyPlace {
    plat::reg::Root root = plat::reg::Root::CurrentUser;
    std::string path;  // below the root, "\"-separated
    plat::reg::View view = plat::reg::View::Default;
  };

  // Points the user-wide key of the current path somewhere else until the next SetPath or
  // RestoreLocalKey; writes then go there.
  void SetLocalKey(const KeyPlace& place);
  void RestoreLocalKey();

  // Writes a value into the current user-wide key, creating the key when needed. Failures are
  // logged as errors (visible only while logging is on).
  bool WriteLocalValue(const wxString& name, const plat::reg::Value& value);
  // Deletes a value from the current user-wide key; with `deleteKeyIfEmpty` the key goes too
  // when nothing is left in it. False when the value was not there or cannot be deleted.
  bool DeleteLocalValue(const wxString& name, bool deleteKeyIfEmpty);

 private:
  // The value `key` names, user-wide first; false when absent in both places.
  bool ReadValue(const wxString& key, plat::reg::Value& value) const;
  bool WriteValue(const wxString& key, const plat::reg::Value& value);
  // Subkey or value names at the current path, user-wide first, without duplicates.
  wxArrayString MergedNames(bool groups) const;
  bool NextName(bool groups, wxString& name, long& index) const;
  size_t CountBelow(const wxString& group, bool groups) const;

  KeyPlace localRoot_;
  KeyPlace globalRoot_;
  bool useGlobal_ = false;
  KeyPlace local_;   // the current path's user-wide key
  KeyPlace global_;  // and machine-wide key
  wxString path_;    // "" at the root, else "/a/b"
};
