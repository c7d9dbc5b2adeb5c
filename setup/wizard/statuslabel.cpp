/*
 * Backs siProgressLabel with a wxStaticText, measuring with its client width and text extent and
 * rewriting the label only when the text changes.
 */
#include "setup/wizard/statuslabel.h"

#include <wx/stattext.h>

int siStatusLabel::GetClientWidth() const { return text_->GetClientSize().GetWidth(); }

int siStatusLabel::GetTextWidth(const wxString& text) const {
  return text_->GetTextExtent(text).GetWidth();
}

void siStatusLabel::SetText(const wxString& text) {
  if (text_->GetLabelText() != text) text_->SetLabelText(text);
}
