/*
 * Holds the wizard window class and the process-wide state of a wizard run: the rebuild flag, the
 * abort confirmation, the wizard being shown and the side picture. The wizard is created with the
 * side picture, which is decoded on first use, and with a window icon. It records its first page
 * before running modally, takes its title from the installer program on each page change and
 * reports that change to the test script. Cancelling asks for confirmation unless the abort was
 * already confirmed or the current page is the finished page.
 */
#include "setup/wizard/wizard.h"

#include <wx/button.h>
#include <wx/icon.h>

#include "plat/msgbox.h"
#include "setup/pages/page.h"
#include "setup/program/programbase.h"
#include "setup/wizard/appquery.h"
#include "setup/wizard/artwork.h"
#include "setup/wizard/testscript.h"
#include "setup/wizard/wizpage.h"
#include "shared/lang/lang.h"

namespace {

// The sequence reads this after each modal run; while it is true, the wizard is built again.
bool rebuildRequested = false;
bool abortConfirmed = false;
// The destructor clears it only when it still points at the wizard being destroyed.
siWizard* currentWizard = nullptr;

// block and type are what siSetWizardPicture recorded; decoded says whether bitmap already holds
// their decoding.
struct Picture {
  const unsigned char* block = nullptr;
  wxBitmapType type = wxBITMAP_TYPE_PNG;
  bool decoded = false;
  wxBitmap bitmap;
};

// A function-local static, so the picture is built on first use and not during static
// initialisation.
Picture& WizardPicture() {
  static Picture picture;
  return picture;
}

wxIcon WindowIcon() {
  wxIcon icon;
  const wxImage image = siDecodeImageBlock(siWindowIconPng, wxBITMAP_TYPE_PNG);
  // An image that fails to decode leaves the icon empty instead of failing construction.
  if (image.IsOk()) icon.CopyFromBitmap(wxBitmap(image));
  return icon;
}

bool AskAbort() {
  plat::MsgRequest request;
  request.text = scTranslate("Are you sure you want to abort?").utf8_string();
  request.caption = siGetAppDisplayName().utf8_string();
  request.buttons = plat::MsgButtons::YesNo;
  request.icon = plat::MsgIcon::Question;
  request.safeAnswer = plat::MsgResult::No;
  // Only an explicit Yes aborts; any other result counts as No.
  return plat::ShowMessage(request) == plat::MsgResult::Yes;
}

}  // namespace

wxBEGIN_EVENT_TABLE(siWizard, wxWizard)
  EVT_WIZARD_PAGE_CHANGED(wxID_ANY, siWizard::OnPageChanged)
  EVT_WIZARD_CANCEL(wxID_ANY, siWizard::OnCancel)
wxEND_EVENT_TABLE()

siWizard::siWizard() {
  Create(nullptr, wxID_ANY, wxEmptyString, siGetWizardBitmap(), wxDefaultPosition,
         wxDEFAULT_DIALOG_STYLE);
  SetIcon(WindowIcon());
}

siWizard::~siWizard() {
  if (currentWizard == this) currentWizard = nullptr;
}

bool siWizard::RunWizard(wxWizardPage* firstPage) {
  // Stored before the modal run so that GetFirstPage already answers while the pages run.
  firstPage_ = firstPage;
  return wxWizard::RunWizard(firstPage);
}

wxString siWizard::ComputeTitle() {
  InstallerProgramBase* program = siGetInstallerProgram();
  // Without an installer program the title is empty.
  return program ? program->GetWizardTitle() : wxString();
}

wxButton* siWizard::FindButton(wxWindowID id) const {
  return dynamic_cast<wxButton*>(FindWindow(id));
}

void siWizard::OnPageChanged(wxWizardEvent& event) {
  SetTitle(ComputeTitle());
  siTestScript::PageShown(*this);
  event.Skip();
}

void siWizard::OnCancel(wxWizardEvent& event) {
  auto* page = dynamic_cast<siWizPage*>(GetCurrentPage());
  // Returning without a veto lets the cancel go ahead with no question: after a confirmed abort,
  // or when the current page is not an siWizPage.
  if (abortConfirmed || !page) return;
  if (page->GetModel().GetType() == ptInstallationFinished) return;  // no question when done
  // Yes sets the process-wide flag, so later cancel events pass without asking; No vetoes the
  // event and the wizard stays open.
  if (AskAbort())
    siSetAbortConfirmed();
  else
    event.Veto();
}

void siSetWizardRebuild(bool rebuild) { rebuildRequested = rebuild; }
bool siIsWizardRebuild() { return rebuildRequested; }
void siSetAbortConfirmed() { abortConfirmed = true; }
siWizard* siGetCurrentWizard() { return currentWizard; }
void siSetCurrentWizard(siWizard* wizard) { currentWizard = wizard; }

void siSetWizardPicture(const unsigned char* block, wxBitmapType type) {
  Picture& picture = WizardPicture();
  picture.block = block;
  picture.type = type;
  // Only records the block; decoding waits for the next siGetWizardBitmap call.
  picture.decoded = false;
}

const wxBitmap& siGetWizardBitmap() {
  Picture& picture = WizardPicture();
  if (!picture.decoded) {
    // With no block set, the built-in BMP picture is decoded instead.
    const wxImage image = picture.block ? siDecodeImageBlock(picture.block, picture.type)
                                        : siDecodeImageBlock(siWizardPictureBmp, wxBITMAP_TYPE_BMP);
    // A failed decode caches an empty bitmap, and it is not retried until a new picture is set.
    picture.bitmap = image.IsOk() ? wxBitmap(image) : wxBitmap();
    picture.decoded = true;
  }
  return picture.bitmap;
}
