// The setup wizard's window, the process-wide state of the wizard run and the side picture.
#pragma once

#include <wx/bitmap.h>
#include <wx/wizard.h>

class wxButton;

class siWizard : public wxWizard {
 public:
  // Created with no parent, an empty title, the shared side picture, the default dialog style
  // and the product's window icon.
  siWizard();
  ~siWizard() override;

  // Records the first page, then runs the toolkit wizard modally.
  bool RunWizard(wxWizardPage* firstPage) override;
  // The page the wizard was started on; the progress page walks the chain from it.
  wxWizardPage* GetFirstPage() const { return firstPage_; }

  // "<maker> <family> <version> Setup" / "Updater" / "Uninstallation" by the run mode; empty
  // in other modes.
  static wxString ComputeTitle();
  // Back, Next or Cancel by its standard identifier; null when missing.
  wxButton* FindButton(wxWindowID id) const;

 private:
  void OnPageChanged(wxWizardEvent& event);
  void OnCancel(wxWizardEvent& event);

  wxWizardPage* firstPage_ = nullptr;

  wxDECLARE_EVENT_TABLE();
};

// Set by the welcome page when the language changes: the run builds the wizard again.
void siSetWizardRebuild(bool rebuild);
bool siIsWizardRebuild();

// Set once the user confirms aborting; never cleared.
void siSetAbortConfirmed();

// The wizard being shown, or null.
siWizard* siGetCurrentWizard();
void siSetCurrentWizard(siWizard* wizard);

// The side picture the application provides (a length-prefixed image block, see artwork.h);
// without one a built-in picture is used. Decoded once per process on first use.
void siSetWizardPicture(const unsigned char* block, wxBitmapType type);
const wxBitmap& siGetWizardBitmap();
