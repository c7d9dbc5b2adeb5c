/*
 * Implements the application base class and the entry that hands it to the toolkit. qmEntry
 * creates the application, sets its UI mode and installs it as the toolkit's instance before
 * wxEntry runs. Initialize, CreateTraits and CleanUp then take the console or the GUI path by that
 * mode. OnInit runs the registry migrations before the application's OnStart. A nested Facts
 * object serves the application's identity to the product catalogue for the application's
 * lifetime. The queries cache the distribution code and search help pages over base folders and
 * language-specific names.
 */
#include "shared/app/qmapp.h"

#include <wx/apptrait.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/sysopt.h>

#include "plat/folders.h"
#include "plat/screen.h"
#include "shared/app/distributioncode.h"
#include "shared/config/config.h"
#include "shared/config/migrate.h"
#include "shared/lang/lang.h"
#include "shared/products/appfacts.h"
#include "shared/products/installfolder.h"

namespace {

// The install folder of this product id is searched first for help when the application's product
// name matches kSuiteProductName.
constexpr int kSuiteProductId = 32;
constexpr char kSuiteProductName[] = "Lumivex";

// The help start pages tried below "<base>/Help", in order, for a language part such as "zh".
std::vector<wxString> HelpCandidates(const wxString& base, const wxString& language) {
  // For example, base B and language "zh" give B/Help/zh/index.html, B/Help/modules/index_zh.html,
  // B/Help/content/index_zh.html and then B/Help/index.html.
  const wxString help = base + wxFILE_SEP_PATH + "Help" + wxFILE_SEP_PATH;
  std::vector<wxString> candidates;
  if (!language.empty()) {
    const wxString perLanguage = "index_" + language + ".html";
    candidates.push_back(help + language + wxFILE_SEP_PATH + "index.html");
    candidates.push_back(help + "modules" + wxFILE_SEP_PATH + perLanguage);
    candidates.push_back(help + "content" + wxFILE_SEP_PATH + perLanguage);
  }
  candidates.push_back(help + "index.html");
  return candidates;
}

}  // namespace

qmUiMode qmChooseUiMode(bool silent, bool displayAvailable) {
  return silent && !displayAvailable ? qmUiMode::Console : qmUiMode::Gui;
}

bool qmDisplayAvailable() {
  // A screen width of zero or less counts as no display.
  return plat::ScreenWidth() > 0;
}

// --- the facts that the product catalogue asks for ---

class qmApp::Facts : public scAppFacts {
 public:
  explicit Facts(const qmApp& app) : app_(app) {}
  int GetProductId() const override { return app_.GetProductId(); }
  wxString GetVendorName() const override { return app_.wxApp::GetVendorName(); }
  wxString GetVersion() const override { return app_.GetVersion(); }
  wxString GetProductName() const override { return app_.GetProductName(); }
  char GetDistributionCode() const override { return app_.GetDistributionCode(); }
  // Taken from the current language at each call, not cached.
  wxString GetLocaleCode() const override { return scLocaleCode(scCurrentLanguageIndex); }

 private:
  const qmApp& app_;
};

qmApp::qmApp() : facts_(std::make_unique<Facts>(*this)) {
  // The catalogue sees this application's facts from construction on; the destructor unregisters
  // them before facts_ is destroyed.
  scSetAppFacts(facts_.get());
}

qmApp::~qmApp() {
  scSetAppFacts(nullptr);
}

// --- start and end ---

bool qmApp::Initialize(int& argcInOut, wxChar** argvInOut) {
  // The mode must be set before wxEntry calls this, which qmEntry does.
  if (uiMode_ == qmUiMode::Console) return wxAppConsole::Initialize(argcInOut, argvInOut);
  return wxApp::Initialize(argcInOut, argvInOut);
}

void qmApp::CleanUp() {
  scReleaseLanguage();  // the locale goes before the toolkit that it belongs to
  if (uiMode_ == qmUiMode::Console) {
    wxAppConsole::CleanUp();
    return;
  }
  wxApp::CleanUp();
}

wxAppTraits* qmApp::CreateTraits() {
  // Console traits match the base-only start of console mode.
  if (uiMode_ == qmUiMode::Console) return new wxConsoleAppTraits;
  return wxApp::CreateTraits();
}

bool qmApp::OnInit() {
  wxSystemOptions::SetOption("msw.remap", 0);
  // The migration runs before the version carry-over, and both run before OnStart, so the
  // application starts on migrated settings.
  scMigrateVendorKeys();
  scCopyPreviousVersionSettings(GetProductId());
  return OnStart();
}

int qmEntry(int argc, char** argv, const std::function<qmApp*()>& factory, qmUiMode mode) {
  qmApp* app = factory();
  // A null application ends at once with -1, before the toolkit starts.
  if (!app) return -1;
  app->SetUiMode(mode);
  wxApp::SetInstance(app);  // the toolkit owns it from here and deletes it at the end
  return wxEntry(argc, argv);
}

// --- queries ---

wxString qmApp::GetDisplayName() const {
  return GetAppDisplayName();
}

wxString qmApp::GetExecutablePath() const {
  return wxString::FromUTF8(plat::ExecutablePath());
}

wxString qmApp::GetVersion() const {
  return wxString();
}

wxString qmApp::GetProductName() const {
  return wxString();
}

wxString qmApp::GetApplicationFolder() const {
  return wxFileName(wxString::FromUTF8(plat::ExecutablePath())).GetPath();
}

wxString qmDisplayVersion(const wxString& version) {
  // Only one trailing ".0" is dropped: "7.0.0" becomes "7.0", and "7.10" stays as it is.
  return version.EndsWith(".0") ? version.BeforeLast('.') : version;
}

wxString qmApp::GetDisplayVersion(const wxString& version) const {
  return qmDisplayVersion(version.empty() ? GetVersion() : version);
}

char qmApp::GetDistributionCode() const {
  // Read once per application object; a product that ProductCarriesDistributionCode rejects never
  // opens its file and gets the default.
  if (!distributionCode_) {
    distributionCode_ = qm::ProductCarriesDistributionCode(GetProductId())
                            ? qm::ReadDistributionCode(GetExecutablePath().utf8_string())
                            : qm::kDefaultDistributionCode;
  }
  return *distributionCode_;
}

bool qmApp::IsInstalledForAllUsers() const {
  return scIsInstalledForAllUsers(wxApp::GetVendorName(), GetAppName(), GetProductName());
}

bool qmApp::FindHelpFile(const wxString& folder, wxString& result) const {
  std::vector<wxString> bases;
  if (!folder.empty()) {
    bases.push_back(folder);
  } else {
    auto addInstallFolder = [&](int productId) {
      const wxString installed = scGetProductInstallFolder(productId);
      if (!installed.empty()) bases.push_back(installed);
    };
    // A case-insensitive match; such a product searches the suite's install folder before its own.
    if (GetProductName().IsSameAs(kSuiteProductName, false)) addInstallFolder(kSuiteProductId);
    addInstallFolder(scCurrentProduct);
    // The program's folder and the working directory come last, after any install folders.
    bases.push_back(GetApplicationFolder());
    bases.push_back(wxGetCwd());
  }

  const wxString code = scLocaleCode(scCurrentLanguageIndex);
  // Only the first two letters of the locale code are used, lower-cased; "zh_CN" gives "zh". A
  // shorter code leaves only the generic index.html candidates.
  const wxString language = code.length() >= 2 ? code.Left(2).Lower() : wxString();
  // The first existing file wins: bases in the order they were added, and within each base the
  // language candidates before the generic one.
  for (const wxString& base : bases)
    for (const wxString& candidate : HelpCandidates(base, language))
      if (wxFileName::FileExists(candidate)) {
        result = candidate;
        return true;
      }
  return false;
}

// --- message output ---

void qmMessageOutputStderr::Output(const wxString& text) {
  if (!wxAppConsole::GetInstance() || !stream_) return;
  wxString line = text;
  // A newline is added only when missing, so text that already ends in one gets no blank line.
  if (!line.EndsWith("\n")) line += '\n';
  const wxScopedCharBuffer utf8 = line.utf8_str();
  std::fwrite(utf8.data(), 1, utf8.length(), stream_);
  // Flushed after each message so that each line shows at once even on a buffered stream.
  std::fflush(stream_);
}
