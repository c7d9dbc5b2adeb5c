// Long static texts: wrapped to a fixed width and as tall as their lines need.
#pragma once

#include <functional>

#include <wx/string.h>

class wxStaticText;
class wxWindow;

// Inserts line breaks so that no line is wider than `width` as `measure` says: at blanks, and
// between the characters of scripts written without blanks (Chinese, Japanese, Korean), never
// before closing or after opening punctuation. A word wider than a line is broken where it
// must. Existing line breaks stay.
wxString siWrapText(const wxString& text, int width,
                    const std::function<int(const wxString&)>& measure);

// Text-height fitting: one line per line break plus one per full control width that a line
// needs, times the line height (16 pixels for an empty text); never lower than the control is
// now. Sets the control's height and minimum height.
void siFitTextHeight(wxStaticText* text);

// A static text `width` pixels wide holding `text` wrapped to that width, its height fitted.
wxStaticText* siCreateLongText(wxWindow* parent, const wxString& text, int width);
// Replaces the text of a long static text, wrapped to its width, and fits its height anew.
void siSetLongText(wxStaticText* control, const wxString& text);
