/*
 * Implements the setup program's application object. The constructor names the vendor and the
 * product, and OnStart does the entire run, then returns false. OnStart builds the installer
 * program from the embedded payload. If the program's Init accepts the arguments, OnStart calls
 * Run, which checks the system, chooses the run mode from the executable's name, sets the logging
 * and hands over to siCarryOutRunMode. That call fills pages_ with the page models, which OnStart
 * clears before it returns.
 */
#include "setup/app/siapp.h"

#include <memory>
#include <vector>

#include <wx/filefn.h>
#include <wx/log.h>

#include "plat/folders.h"
#include "plat/msgbox.h"
#include "setup/app/installrun.h"
#include "setup/app/runmodechoice.h"
#include "setup/program/myprogramsetup.h"
#include "setup/program/productidentity.h"
#include "shared/lang/lang.h"

namespace {

// Skips argv[0], the program's own path, so the list holds only the arguments.
std::vector<wxString> ProgramArguments(const wxCmdLineArgsArray& argv, int argc) {
  std::vector<wxString> args;
  for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
  return args;
}

}  // namespace

// Keeps the setting that was in force before, for the destructor to restore.
LoggingScope::LoggingScope(bool enable) : previous_(wxLog::EnableLogging(enable)) {}

LoggingScope::~LoggingScope() { wxLog::EnableLogging(previous_); }

siApp::siApp(std::span<const unsigned char> payloadBlob) : payloadBlob_(payloadBlob) {
  // The start-up migrations run before OnStart and find the product's keys by these names.
  SetVendorName(siVendorName);
  SetAppName(siProductName);
}

siApp::~siApp() = default;

wxString siApp::GetExecutablePath() const { return wxString::FromUTF8(plat::ExecutablePath()); }

int siApp::GetProductId() const { return siProductId; }

wxString siApp::GetVersion() const { return siProductVersion; }

bool siApp::OnStart() {
  // Without a vendor or product name nothing runs at all.
  if (wxString(siVendorName).empty() || wxString(siProductName).empty()) return false;

  SetVendorName(siVendorName);
  SetAppName(siProductName);
  scApplyLanguageCode(wxEmptyString);
  // Declared first so that it ends last: the page models, then the installer program (which
  // closes the uninstall log), then the logging setting.
  std::optional<LoggingScope> logging;
  auto program = std::make_unique<MyProgramSetup>(payloadBlob_);
  program->SetProductFamilyName(siProductFamilyName);

  // When Init refuses the arguments, Run is skipped and OnStart still returns false.
  if (program->Init(ProgramArguments(argv, argc))) Run(*program, logging);

  pages_.clear();
  return false;
}

void siApp::Run(InstallerProgramBase& program, std::optional<LoggingScope>& logging) {
  // An unsupported system has already been reported in a message box, so the run ends here.
  if (!CheckOperatingSystem()) return;

  const wxString exeName = siExecutableBaseName(program.GetExecutablePath());
  if (siIsTemporaryUninstallerName(exeName)) {
    // The temporary uninstaller must not keep the installation folder in use.
    wxSetWorkingDirectory(wxString::FromUTF8(plat::GetFolder(plat::Folder::Temp)));
  }
  // Compares the name with the app name set in the constructor; for example, a program started as
  // "Uninstall" gets rmUninstall.
  runMode_ = siChooseRunMode(exeName, GetAppName(), program.HasEarlierInstallation());

  // Logging is off for update removals and on for every other mode. The scope is emplaced into
  // OnStart's optional, so it lasts until OnStart's locals end rather than until Run returns.
  logging.emplace(runMode_ != rmUpdateRemoval);
  // The notice is a message box, so silent runs and runs that remove something skip it.
  if (runMode_ != rmUpdateRemoval && runMode_ != rmUninstall && siIsTestVersion(GetVersion()) &&
      !siGetRunOptions().silent)
    ShowTestBuildNotice();

  siSetEngineOperation(runMode_);
  // Only the Gui UI mode counts as having windows. The call may change runMode_ (to rmNone when
  // the uninstallation is declined) and fills pages_.
  siCarryOutRunMode(program, runMode_, pages_, GetUiMode() == qmUiMode::Gui);
}

bool siApp::CheckOperatingSystem() const {
  if (siIsThisOsSupported()) return true;
  const wxString who = wxString(siVendorName) + " " + GetDisplayName();
  plat::MsgRequest request;
  // The sentence goes through scTranslate, and the list of versions is put in as a separate
  // argument.
  request.text = wxString::Format(scTranslate("%s requires Windows NT (%s). Aborting..."), who,
                                  "8.1, 8, 7, Vista, XP, 2008, 2003")
                     .utf8_string();
  request.caption = GetDisplayName().utf8_string();
  request.buttons = plat::MsgButtons::Ok;
  request.icon = plat::MsgIcon::Error;
  request.safeAnswer = plat::MsgResult::Ok;
  plat::ShowMessage(request);
  return false;
}

void siApp::ShowTestBuildNotice() const {
  const wxString name = GetDisplayName();
  plat::MsgRequest request;
  // Unlike the system message, this text is not passed through scTranslate.
  request.text = wxString::Format("This is a test version of %s\n***DO NOT SPREAD***", name)
                     .utf8_string();
  request.caption = name.utf8_string();
  request.buttons = plat::MsgButtons::Ok;
  request.icon = plat::MsgIcon::Warning;
  request.safeAnswer = plat::MsgResult::Ok;
  plat::ShowMessage(request);
}
