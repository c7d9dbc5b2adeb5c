/*
 * Shows the last page after an uninstallation. Finish opens the feedback web page when its box is
 * ticked. The page address carries the product name, the display version and the system
 * description, encoded together with the current tick count.
 */
#include "setup/wizard/feedbackwizpage.h"

#include <wx/checkbox.h>
#include <wx/sizer.h>
#include <wx/stattext.h>

#include "plat/folders.h"
#include "plat/sysinfo.h"
#include "setup/program/programbase.h"
#include "setup/wizard/msgid.h"
#include "setup/wizard/textfit.h"
#include "shared/lang/lang.h"
#include "shared/products/weblinks.h"
#include "shared/sysinfo/sysinfo.h"

namespace {

// The first `count` characters of UTF-8 text.
std::string FirstCharacters(const std::string& text, size_t count) {
  // Cutting through wxString counts characters rather than bytes, so a multibyte character is
  // never split; "Zoë" cut to 2 gives "Zo".
  return wxString::FromUTF8(text).Left(count).utf8_string();
}

}  // namespace

const std::string& siFeedbackMessage() {
  // A function-local static is built on the first call only, so later calls return the same text.
  static const std::string message =
      wxString::Format("%s\n%s\n%s\n%s\n", wxString::FromUTF8(FirstCharacters(plat::UserName(), 20)),
                       wxString::FromUTF8(FirstCharacters(plat::ComputerName(), 20)),
                       wxString::FromUTF8(scWindowsTag()),
                       wxString::FromUTF8(FirstCharacters(scDisplayAdapters(), 200)))
          .utf8_string();
  return message;
}

wxString siFeedbackPageAddress() {
  InstallerProgramBase& program = *siGetInstallerProgram();
  // The message is fixed, but the tick count is read on each call, so the address is computed
  // afresh every time.
  const std::string encoded = siEncodeMsgId(siFeedbackMessage(), plat::TickCount());
  return scFeedbackAddress(program.GetProperty(ppProductName), program.GetDisplayVersion(),
                           wxString::FromUTF8(encoded));
}

void siUninstallFeedbackWizPage::CreateControls() {
  InstallerProgramBase& program = *siGetInstallerProgram();
  const wxString fullName =
      program.GetProperty(ppVendorName) + " " + program.GetProperty(ppDisplayName);
  wxStaticText* text = siCreateLongText(
      this,
      wxString::Format(
          scTranslate("Would you like to visit the feedback page for %s and tell us why you have "
                      "removed the software?\n\nYour input is very much appreciated and helps us "
                      "build a better product."),
          fullName),
      CharWidths(64));
  visit_ = new wxCheckBox(this, wxID_ANY, scTranslate("Yes, take me to the feedback page"));

  auto* box = new wxBoxSizer(wxVERTICAL);
  box->Add(text, 1);
  box->Add(visit_, 0, wxALL | wxEXPAND, wxSizerFlags::GetDefaultBorder());
  GetBoxSizer()->Add(box, 1, wxEXPAND);
}

void siUninstallFeedbackWizPage::OnShow() {
  EnableButton(wxID_FORWARD, true);
  SetButtonLabel(wxID_FORWARD, "Finish");
  // Only Finish remains, so the user can only leave forwards.
  HideBackAndCancel();
}

bool siUninstallFeedbackWizPage::OnNextPressed() {
  if (visit_->GetValue()) scOpenInBrowser(siFeedbackPageAddress());
  return true;
}
