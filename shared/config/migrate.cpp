/*
 * Runs the two start-up migrations through plat::reg keys and wx config objects.
 * VendorKeyMigration runs once per root. It creates Software and the current vendor key, opens the
 * former vendor key for reading, and copies each catalogue product's key under its first registry
 * name, then Common. It then renames a subkey inside the key of catalogue entry 31, and its copies
 * never replace an existing key. The carry-over walks catalogue ids downward while the base name
 * matches. It copies the first earlier key holding anything through scCopyConfigTree, which skips
 * per-installation entries.
 */
#include "shared/config/migrate.h"

#include <memory>
#include <string>

#include <wx/log.h>

#include "plat/registry.h"
#include "shared/config/appidentity.h"
#include "shared/config/config.h"
#include "shared/config/regtree.h"
#include "shared/products/catalogue.h"

namespace reg = plat::reg;

namespace {

constexpr char kInstallationDir[] = "InstallationDir";
constexpr char kCommonKey[] = "Common";

std::string Utf8(const wxString& s) {
  return s.utf8_string();
}

// --- vendor-key migration ---

// One pass of the migration below Software of one root.
class VendorKeyMigration {
 public:
  explicit VendorKeyMigration(reg::Root root) : root_(root) {}

  void Run() {
    reg::Key software;
    if (reg::Key::Create(root_, "Software", reg::Access::Write, reg::View::Default, software) !=
        reg::kSuccess)
      return;
    // The current vendor key is created even when no former one exists.
    if (software.CreateSub(scVendorKeyName, reg::Access::Write, vendor_) != reg::kSuccess) return;
    // Missing or unreadable: nothing to migrate, but the rename below still applies.
    software.OpenSub(scFormerVendorKeyName, reg::Access::Read, former_);

    for (std::size_t i = 0; i < scProductCount(); ++i) MigrateProduct(scProductAt(i));
    std::string noFolder;
    CopyKey(kCommonKey, kCommonKey, false, noFolder);
    RenameFormerVendorSubKey();
  }

 private:
  void MigrateProduct(const scProduct& product) {
    wxArrayString names;
    product.GetRegistryNames(names);
    if (names.empty() || names[0].empty()) return;
    // Names are tried in order until one copy succeeds, and a key holding only InstallationDir is
    // skipped but its folder is kept. For example, with names {"N","L1","L2"}, L1 holding only
    // InstallationDir=F and L2 holding settings, L2 is copied to N, and F is added if L2 lacks its
    // own folder.
    const bool loneFolderRule = names.size() > 1;
    std::string installationDir;  // a lone folder found under an earlier legacy name
    for (const wxString& name : names)
      if (CopyKey(Utf8(name), Utf8(names[0]), loneFolderRule, installationDir)) break;
  }

  // Copies Harrowdale\<oldName> to Quillmark\<newName>. Returns whether a key was copied.
  bool CopyKey(const std::string& oldName, const std::string& newName, bool loneFolderRule,
               std::string& installationDir) {
    // An existing target makes every name fail here, so nothing under the current vendor is
    // overwritten.
    if (!former_.IsOpen() || sc::HasSubKey(vendor_, newName)) return false;
    reg::Key old;
    reg::KeyInfo info;
    // A key with neither subkeys nor values counts as absent.
    if (former_.OpenSub(oldName, reg::Access::Read, old) != reg::kSuccess ||
        old.QueryInfo(info) != reg::kSuccess || (info.subKeys == 0 && info.values == 0))
      return false;

    reg::Value folder;
    const bool hasFolder = old.QueryValue(kInstallationDir, folder) == reg::kSuccess;
    // Subkeys are not considered here: only a single value that is InstallationDir decides.
    if (loneFolderRule && hasFolder && info.values == 1) {
      installationDir = folder.AsString().value_or(std::string());
      return false;
    }

    reg::Key copy;
    if (vendor_.CreateSub(newName, reg::Access::Write, copy) != reg::kSuccess) return false;
    if (sc::CopyRegistryTree(old, copy) != reg::kSuccess) return false;
    reg::Value existing;
    // A folder remembered from an earlier name fills in only when the copied tree has none.
    if (!installationDir.empty() && copy.QueryValue(kInstallationDir, existing) != reg::kSuccess)
      copy.SetValue(kInstallationDir, reg::Value::String(installationDir));
    return true;
  }

  // The former vendor's product keeps its settings under "Velmoray\<vendor>".
  void RenameFormerVendorSubKey() {
    const std::string product = Utf8(scCatalogueName(31));
    const std::string oldPath = product + "\\" + scFormerVendorKeyName;
    // Runs only when the product key already holds a subkey named after the former vendor.
    if (!sc::HasSubKey(vendor_, oldPath)) return;
    reg::Key productKey;
    if (vendor_.OpenSub(product, reg::Access::Write, productKey) != reg::kSuccess) return;
    sc::RenameSubKey(productKey, scFormerVendorKeyName, scVendorKeyName);
  }

  reg::Root root_;
  reg::Key vendor_;  // Software\Quillmark
  reg::Key former_;  // Software\Harrowdale, when it exists
};

// --- version carry-over ---

bool IsExcluded(const wxString& name) {
  for (const char* excluded : {"InstallationDir", "LastAskedCheckForUpdate", "LastCheckForUpdate"})
    if (name.IsSameAs(excluded, false)) return true;
  return false;
}

wxString ProductKeyName(int id) {
  const scProduct* product = scFindProduct(id);
  // Ids without a product object take their catalogue name. A product with no registry names gives
  // an empty name, which the caller skips.
  if (!product) return scCatalogueName(id);
  wxArrayString names;
  product->GetRegistryNames(names);
  return names.empty() ? wxString() : names[0];
}

std::unique_ptr<scRegConfig> OpenUserStore(const wxString& keyName) {
  auto store = std::make_unique<scRegConfig>(keyName, wxEmptyString, wxEmptyString, wxEmptyString,
                                             wxCONFIG_USE_LOCAL_FILE);
  store->SetExpandEnvVars(false);
  return store;
}

bool HasOwnSettings(const wxConfigBase& store) {
  wxString name;
  long index = 0;
  // Only entries at the store's root count, so a store holding only groups looks empty.
  for (bool more = store.GetFirstEntry(name, index); more; more = store.GetNextEntry(name, index))
    if (!IsExcluded(name)) return true;
  return false;
}

bool UserVendorKeyHas(const wxString& keyName) {
  reg::Key vendor;
  const std::string path = "Software\\" + Utf8(scAppVendorName());
  return reg::Key::Open(reg::Root::CurrentUser, path, reg::Access::Read, reg::View::Default,
                        vendor) == reg::kSuccess &&
         sc::HasSubKey(vendor, Utf8(keyName));
}

}  // namespace

void scMigrateVendorKeys() {
  VendorKeyMigration(reg::Root::CurrentUser).Run();
  // The machine pass needs write access, which is tested without logging.
  if (scCanWriteMachineKey(true)) VendorKeyMigration(reg::Root::LocalMachine).Run();
}

wxString scProductBaseName(const wxString& name) {
  const size_t n = name.length();
  // "X 7" becomes "X", but "X 10" and "X7" stay whole: only one digit after one blank is removed.
  if (n > 1 && wxIsdigit(name[n - 1]) && wxIsspace(name[n - 2])) return name.Left(n - 2);
  return name;
}

void scCopyConfigTree(wxConfigBase& source, wxConfigBase& target) {
  wxString name;
  long index = 0;
  for (bool more = source.GetFirstEntry(name, index); more;
       more = source.GetNextEntry(name, index)) {
    if (IsExcluded(name)) continue;
    switch (source.GetEntryType(name)) {
      case wxConfigBase::Type_String:
        target.Write(name, source.Read(name, wxString()));
        break;
      case wxConfigBase::Type_Boolean:
        target.Write(name, source.ReadBool(name, false));
        break;
      case wxConfigBase::Type_Integer:
        target.Write(name, source.ReadLong(name, 0));
        break;
      case wxConfigBase::Type_Float:
        target.Write(name, source.ReadDouble(name, 0.0));
        break;
      case wxConfigBase::Type_Unknown:
        break;  // binary data is not carried over
    }
  }

  // Groups are collected first: entering them while enumerating would disturb the enumeration.
  wxArrayString groups;
  // GetFirstGroup restarts `index`, so reusing the entry loop's counter starts the group walk from
  // the beginning.
  for (bool more = source.GetFirstGroup(name, index); more; more = source.GetNextGroup(name, index))
    groups.Add(name);
  for (const wxString& group : groups) {
    const wxString sourcePath = source.GetPath();
    const wxString targetPath = target.GetPath();
    // The paths are relative, so each call descends one group below the saved paths, which are set
    // again after the recursive call.
    source.SetPath(group);
    target.SetPath(group);
    scCopyConfigTree(source, target);
    // An empty saved path, as at the root, is set back as "/".
    source.SetPath(sourcePath.empty() ? wxString("/") : sourcePath);
    target.SetPath(targetPath.empty() ? wxString("/") : targetPath);
  }
}

void scCopyPreviousVersionSettings(int productId) {
  if (productId == scNoProduct || scFindCatalogueRow(productId) < 0) return;
  wxLogNull quiet;

  const auto current = OpenUserStore(ProductKeyName(productId));
  // Once the current key holds settings of its own, nothing is carried over again.
  if (HasOwnSettings(*current)) return;

  const wxString baseName = scProductBaseName(scCatalogueName(productId));
  for (int id = productId - 1; id >= 0; --id) {
    // The walk ends at the first id with a different base name. With 11 "P 6" and 12 "P 7",
    // product 12 tries 11, and a 10 "Q" ends it.
    if (scProductBaseName(scCatalogueName(id)) != baseName) return;
    const wxString keyName = ProductKeyName(id);
    if (keyName.empty() || !UserVendorKeyHas(keyName)) continue;
    const auto previous = OpenUserStore(keyName);
    // Empty keys are skipped, and only the newest non-empty one is copied.
    if (previous->GetNumberOfEntries() + previous->GetNumberOfGroups() == 0) continue;
    scCopyConfigTree(*previous, *current);
    return;
  }
}
