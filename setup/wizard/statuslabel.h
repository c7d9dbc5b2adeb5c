// A static text that the engine's step descriptions are fitted to and written into.
#pragma once

#include "setup/program/progresslabel.h"

class wxStaticText;

class siStatusLabel : public siProgressLabel {
 public:
  explicit siStatusLabel(wxStaticText* text) : text_(text) {}

  int GetClientWidth() const override;
  int GetTextWidth(const wxString& text) const override;
  // Shown as it stands ("&" is no mnemonic here).
  void SetText(const wxString& text) override;

 private:
  wxStaticText* text_;
};
