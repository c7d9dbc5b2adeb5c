/*
 * Supplies the product-specific parts of the installer. It names the product, builds the copy
 * steps from the embedded payload, and finds the licence text and language files. The payload blob
 * is only referenced, and InitProduct must run before any other use.
 */
#include "setup/program/myprogramsetup.h"

#include <vector>

#include <wx/strconv.h>

#include "setup/program/copystepbase.h"
#include "setup/program/productidentity.h"
#include "shared/config/config.h"
#include "shared/ixa/filesys.h"
#include "shared/products/appfacts.h"

namespace {
// 8-bit text in the current locale; bytes that it cannot read are taken as UTF-8, then Latin-1.
wxString LocaleText(const std::string& line) {
  // A failed conversion also yields an empty string, so empty input returns at once and is never
  // run through the fallbacks.
  if (line.empty()) return wxString();
  // An empty result means the locale could not convert the bytes; UTF-8 and then Latin-1 are tried
  // next.
  wxString text(line.c_str(), wxConvLibc);
  if (text.empty()) text = wxString::FromUTF8(line.c_str());
  if (text.empty()) text = wxString(line.c_str(), wxConvISO8859_1);
  return text;
}
}  // namespace

// Stores only the span; the bytes are never copied.
MyProgramSetup::MyProgramSetup(std::span<const unsigned char> payloadBlob) : blob_(payloadBlob) {}

// The order matters here. The payload must exist before Is64BitBuild, which looks for its App64
// folder, and the build must be settled before the installation name takes its architecture
// suffix.
bool MyProgramSetup::InitProduct() {
  CreateDisk();
  CreatePayload(blob_.data(), blob_.size());
  SetProperty(ppProductName, siProductName);
  if (GetDisplayNameSetting().empty()) SetDisplayName(siProductName);
  SetProperty(ppDisplayName, GetDisplayNameSetting());
  Is64BitBuild();  // decided once, before any name depends on it
  SetProperty(ppInstallationName, GetDisplayNameSetting() + GetArchSuffix());
  SetProperty(ppVendorName, siVendorName);
  SetVersion(siProductVersion);
  // The scope follows whether the product is already installed for all users.
  SetInstallScope(scIsInstalledForAllUsers(siVendorName, siProductName, wxEmptyString)
                      ? siInstallScope::AllUsers
                      : siInstallScope::CurrentUser);
  return true;
}

// Example: "pt_BR" tries "pt_BR\Files\App", then "pt\Files\App", then "en\Files\App". An empty
// code tries only the English folder, and a missing payload gives an empty result.
wxString MyProgramSetup::FindLanguageFolder(const wxString& code) const {
  FileSys* payload = GetPayload();
  if (!payload) return wxString();
  std::vector<wxString> candidates;
  if (!code.empty()) candidates.push_back(code + "\\Files\\App");
  if (code.length() >= 2) candidates.push_back(code.Left(2) + "\\Files\\App");
  candidates.push_back("en\\Files\\App");
  for (const wxString& folder : candidates)
    if (payload->DirExists(folder.ToStdWstring())) return folder;
  return wxString();
}

// skipLevels 2 drops "Files\App" from the payload path, and 3 drops "<code>\Files\App", so shared,
// build and language files all land in the one installation folder. The running setup program is
// then copied there as the uninstaller.
bool MyProgramSetup::AddProductSteps() {
  const wxString folder = GetInstallationPath();
  AddFolderCopy("Files\\App", folder, true, 2);
  AddFolderCopy(Is64BitBuild() ? "Files\\App64" : "Files\\App32", folder, true, 2);
  const wxString languageFolder = FindLanguageFolder(scGetAppFacts().GetLocaleCode());
  if (!languageFolder.empty()) AddFolderCopy(languageFolder, folder, true, 3);
  AddStep(new siLocalFileCopyStep(wxFileName(GetExecutablePath()),
                                  wxFileName(folder, GetUninstallerName())));
  return true;
}

// Example: locale "ja_JP" gives suffix "_JA_JP" and tries Eula_JA_JP.txt, then Eula_JA.txt, then
// Eula.txt. A record that is missing or cannot be read moves on to the next name.
wxString MyProgramSetup::GetLicenceText() {
  FileSys* payload = GetPayload();
  if (!payload) return wxString();
  const wxString suffix = "_" + scGetAppFacts().GetLocaleCode().Upper();
  const wxString candidates[] = {
      "Files\\Internal\\Eula" + suffix + ".txt",
      "Files\\Internal\\Eula" + suffix.Left(3) + ".txt",
      "Files\\Internal\\Eula.txt",
  };
  for (const wxString& name : candidates) {
    if (!payload->Exists(name.ToStdWstring())) continue;
    std::vector<std::string> lines;
    if (payload->ReadLines(name.ToStdWstring(), lines, 0) < 0) continue;
    wxString text;
    // Every line, the last included, ends with a newline.
    for (const std::string& line : lines) text << LocaleText(line) << "\n";
    return text;
  }
  return wxString();
}
