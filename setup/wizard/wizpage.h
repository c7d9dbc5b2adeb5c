// A wizard page window: shows one page model and decides whether the user may leave it.
#pragma once

#include <wx/wizard.h>

class siPage;
class siWizard;
class wxBoxSizer;
class wxButton;

class siWizPage : public wxWizardPageSimple {
 public:
  // The window itself is created later, by Attach.
  explicit siWizPage(siPage& model);

  // Creates the window as a child of `wizard` with a vertical box sizer and its controls.
  void Attach(siWizard* wizard);

  siPage& GetModel() const { return model_; }
  siWizard* GetSiWizard() const;

  // Page-specific buttons and texts, each time the page becomes current.
  virtual void OnShow() {}
  // Whether the user may leave backwards; always.
  virtual bool OnBackPressed() { return true; }
  // Whether the user may leave forwards; pages validate and act here.
  virtual bool OnNextPressed() { return true; }
  virtual void SetBackLabel();
  virtual void SetNextLabel();
  virtual void SetCancelLabel();
  // Builds the controls into the page's vertical box sizer.
  virtual void CreateControls() = 0;

 protected:
  wxBoxSizer* GetBoxSizer() const;
  // The wizard's Back, Next or Cancel button; null when missing.
  wxButton* WizardButton(wxWindowID id) const;
  void SetButtonLabel(wxWindowID id, const wxString& english);
  void EnableButton(wxWindowID id, bool enable);
  // Disables and hides Back and Cancel, for pages that cannot be left either way.
  void HideBackAndCancel();
  // Makes Next the default button when it is enabled.
  void MakeNextDefault();
  // Average character widths of the page font, for the widths of long texts.
  int CharWidths(int count) const;

 private:
  void OnPageChanged(wxWizardEvent& event);
  void OnPageChanging(wxWizardEvent& event);
  void AssignPageMnemonics();

  siPage& model_;

  wxDECLARE_EVENT_TABLE();
};
