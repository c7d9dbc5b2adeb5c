// A qmApp started through the toolkit's entry in console mode. Its start reports on standard
// error what it sees: the migrated registry, its language and its identity.
#include <cstring>

#include "shared/app/qmapp.h"
#include "shared/config/config.h"
#include "shared/lang/lang.h"

namespace {

class ProbeApp : public qmApp {
 public:
  ProbeApp() {
    SetVendorName("Quillmark");
    SetAppName("Ampliora Zovadiz 7");
  }
  int GetProductId() const override { return 12; }
  wxString GetVersion() const override { return "7.1.0"; }

  bool OnStart() override {
    qmMessageOutputStderr out;
    scApplyLanguageCode("");
    wxString migrated;
    scConfigRead(scScopeApplication, "Migrated", migrated);
    out.Output("migrated=" + migrated);
    out.Output("language=" + scLocaleCode(scCurrentLanguageIndex));
    out.Output("cancel=" + scTranslate("Cancel"));
    out.Output(wxString::Format("version=%s\n", GetDisplayVersion()));
    out.Output(wxString::Format("display=%d", qmDisplayAvailable()));
    return false;
  }
};

}  // namespace

// "--gui" runs the full GUI toolkit instead (it needs a display).
int main(int argc, char** argv) {
  const bool gui = argc > 1 && std::strcmp(argv[1], "--gui") == 0;
  const qmUiMode mode = gui ? qmUiMode::Gui : qmUiMode::Console;
  return qmEntry(argc, argv, [] { return new ProbeApp; }, mode);
}
