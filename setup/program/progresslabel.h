// The progress label that step descriptions are fitted to. The wizard's progress page implements
// it over its status text; the engine only measures and writes through it.
#pragma once

#include <wx/string.h>

class siProgressLabel {
 public:
  virtual ~siProgressLabel() = default;
  virtual int GetClientWidth() const = 0;
  // Width of `text` in the label's font.
  virtual int GetTextWidth(const wxString& text) const = 0;
  virtual void SetText(const wxString& text) = 0;
};

// `format` (with one %s, may be empty) filled with `path`, the path shortened with "..." in
// place of its leading folders until it fits the label's width. Paths without folders and a
// null label are left whole. Backslashes and slashes both separate folders.
wxString siFitPathToLabel(const wxString& format, const wxString& path,
                          const siProgressLabel* label);
