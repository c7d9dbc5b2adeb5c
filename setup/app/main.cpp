// wizsetup: the setup program of the product, with the product's payload compiled in.
#include <string>
#include <vector>

#include <wx/app.h>

#include "plat/folders.h"
#include "setup/app/runmodechoice.h"
#include "setup/app/siapp.h"
#include "setup/payload/payload.h"
#include "setup/wizard/wizardsequence.h"

namespace {

qmApp* CreateSetupApp() {
  wxAppConsole::CheckBuildOptions(WX_BUILD_OPTIONS_SIGNATURE, "wizsetup");
  siInstallSetupWizard();
  return new siApp(PayloadBlob());
}

// A run that shows no window must also work where there is no display.
qmUiMode ChooseUiMode(int argc, char** argv) {
  std::vector<wxString> args;
  for (int i = 1; i < argc; ++i) args.push_back(wxString::FromUTF8(argv[i]));
  const wxString exeName = siExecutableBaseName(wxString::FromUTF8(plat::ExecutablePath()));
  return qmChooseUiMode(siRunShowsNoWindow(exeName, args), qmDisplayAvailable());
}

}  // namespace

int main(int argc, char** argv) {
  return qmEntry(argc, argv, CreateSetupApp, ChooseUiMode(argc, argv));
}
