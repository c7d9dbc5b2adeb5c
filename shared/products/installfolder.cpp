/*
 * Reads products' settings from the registry under "Software\<vendor>\<name>", user-wide before
 * machine-wide. scReadProductValue takes the first of a product's registry names whose key exists
 * and reads the value from that key only. scGetProductInstallFolder builds on it: it tries the
 * suite's key (the name of catalogue identifier 32) before the product's own key. It keeps the
 * current product's answer, even an empty one, until scTesting::ForgetCurrentInstallFolder.
 */
#include "shared/products/installfolder.h"

#include <wx/arrstr.h>

#include <optional>
#include <string>

#include "plat/registry.h"
#include "shared/products/appfacts.h"
#include "shared/products/catalogue.h"

namespace {

using plat::reg::Access;
using plat::reg::Key;
using plat::reg::Root;
using plat::reg::View;

std::string VendorKeyPath(const wxString& vendor, const wxString& name) {
  return "Software\\" + vendor.utf8_string() + "\\" + name.utf8_string();
}

// The registry layer never logs, so a missing key costs no message here.
bool KeyExistsUnder(Root root, const std::string& path, const std::string& valueName) {
  Key key;
  // Any failure to open counts as absent. An empty value name makes the key's existence enough.
  if (Key::Open(root, path, Access::Read, View::Default, key) != plat::reg::kSuccess) return false;
  if (valueName.empty()) return true;
  plat::reg::Value value;
  return key.QueryValue(valueName, value) == plat::reg::kSuccess;
}

std::optional<std::string> ReadStringUnder(Root root, const std::string& path,
                                           const std::string& valueName) {
  Key key;
  if (Key::Open(root, path, Access::Read, View::Default, key) != plat::reg::kSuccess) return {};
  plat::reg::Value value;
  if (key.QueryValue(valueName, value) != plat::reg::kSuccess) return {};
  return value.AsString();
}

// Reads a setting the way the configuration store's plain application store for `keyName`
// does: the user-wide key first, then the machine-wide one.
std::optional<std::string> ReadAppSetting(const wxString& keyName, const wxString& valueName) {
  // This path uses scMakerVendorName, while scProductKeyExists uses the registered vendor name.
  const std::string path = VendorKeyPath(scMakerVendorName, keyName);
  for (Root root : {Root::CurrentUser, Root::LocalMachine}) {
    // A user-wide key that lacks the value falls through to the machine-wide key.
    if (auto text = ReadStringUnder(root, path, valueName.utf8_string())) return text;
  }
  return {};
}

std::optional<wxString>& CurrentInstallFolder() {
  static std::optional<wxString> folder;
  return folder;
}

wxString ReadInstallationDir(int id, const wxString& folder) {
  wxString dir;
  if (scReadProductValue(id, folder, "InstallationDir", dir)) return dir;
  return {};
}

}  // namespace

bool scProductKeyExists(const wxString& name, const wxString& valueName) {
  const std::string path = VendorKeyPath(scGetAppFacts().GetVendorName(), name);
  const std::string value = valueName.utf8_string();
  return KeyExistsUnder(Root::CurrentUser, path, value) ||
         KeyExistsUnder(Root::LocalMachine, path, value);
}

bool scReadProductValue(int id, const wxString& folder, const wxString& valueName,
                        wxString& result) {
  const scProduct* product = scFindProduct(id);
  if (!product) return false;
  wxArrayString names;
  product->GetRegistryNames(names);
  // Example: folder "Lumivex" and name "Ampliora Pro" give the key name "Lumivex\Ampliora Pro".
  const wxString prefix = folder.empty() ? folder : folder + "\\";
  for (const wxString& name : names) {
    const wxString keyName = prefix + name;
    // The first name whose key exists ends the search even when the value is missing. result is
    // then emptied, false is returned, and older names are not tried.
    if (!scProductKeyExists(keyName, "")) continue;
    std::optional<std::string> text = ReadAppSetting(keyName, valueName);
    result = wxString::FromUTF8(text.value_or(std::string()));
    return text.has_value();
  }
  return false;
}

wxString scGetProductInstallFolder(int id) {
  id = scResolveProductId(id);
  const scAppFacts& app = scGetAppFacts();
  // A plain identifier equal to the application's product counts as current too, so it shares the
  // kept folder.
  const bool isCurrent = id == app.GetProductId();
  std::optional<wxString>& kept = CurrentInstallFolder();
  // A kept folder is returned even when it is empty.
  if (isCurrent && kept) return *kept;

  wxString folder;
  // Products that belong to the suite keep their folder below the suite's key.
  if (!(isCurrent && app.GetProductName().empty())) folder = ReadInstallationDir(id, scCatalogueName(32));
  if (folder.empty()) folder = ReadInstallationDir(id, "");

  // The folder is kept even when empty, so a missing folder is not looked up again in this
  // process.
  if (isCurrent) kept = folder;
  return folder;
}

void scTesting::ForgetCurrentInstallFolder() { CurrentInstallFolder().reset(); }
