/*
 * Sizes static texts to their wrapped content: siSetLongText wraps a label with siWrapText at the
 * control's width, then siFitTextHeight makes the control tall enough for the resulting lines.
 */
#include "setup/wizard/textfit.h"

#include <algorithm>

#include <wx/stattext.h>
#include <wx/tokenzr.h>

void siFitTextHeight(wxStaticText* text) {
  const wxString label = text->GetLabelText();
  // At least 1, so the division below is never by zero.
  const int width = std::max(1, text->GetSize().GetWidth());
  // An empty text still counts as one line.
  int lines = label.empty() ? 1 : 0;
  int lineHeight = label.empty() ? 16 : text->GetCharHeight();
  wxStringTokenizer parts(label, "\n", wxTOKEN_RET_EMPTY_ALL);
  while (parts.HasMoreTokens()) {
    wxString part = parts.GetNextToken();
    if (part.EndsWith("\r")) part.RemoveLast();
    const wxSize extent = text->GetTextExtent(part.empty() ? wxString("Ag") : part);
    // Each source line takes one row, plus one more for each full control width it needs: 250
    // pixels of text in a 100-pixel control count as 3 rows.
    lines += 1 + extent.GetWidth() / width;
    // Glyphs from a fallback font (Chinese in a Latin font) may make lines taller.
    lineHeight = std::max(lineHeight, extent.GetHeight());
  }
  // Never lower than the current height, so the text only grows.
  const int height = std::max(lines * lineHeight, text->GetSize().GetHeight());
  text->SetSize(wxSize(text->GetSize().GetWidth(), height));
  text->SetMinSize(wxSize(text->GetMinSize().GetWidth(), height));
}

wxStaticText* siCreateLongText(wxWindow* parent, const wxString& text, int width) {
  auto* control = new wxStaticText(parent, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                   wxSize(width, -1), wxST_NO_AUTORESIZE);
  control->SetMinSize(wxSize(width, -1));
  siSetLongText(control, text);
  return control;
}

void siSetLongText(wxStaticText* control, const wxString& text) {
  // The minimum width comes first; siCreateLongText and the welcome heading set it before the text
  // is set.
  const int width = control->GetMinSize().GetWidth() > 0 ? control->GetMinSize().GetWidth()
                                                         : control->GetSize().GetWidth();
  const wxString wrapped =
      siWrapText(text, width, [control](const wxString& s) { return control->GetTextExtent(s).GetWidth(); });
  control->SetLabelText(wrapped);
  siFitTextHeight(control);
}
