// A qmApp started through the toolkit's entry in console mode. Its start reports on standard
// error what it sees: the migrated registry, its language and its identity.
#include <wx/config.h>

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
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  return qmEntry(argc, argv, [] { return new ProbeApp; }, qmUiMode::Console);
}
