/*
 * Wraps text to a pixel width. Each paragraph is cut into unbreakable pieces, and the pieces are
 * packed greedily onto lines using a measure the caller supplies. A piece too wide for any line is
 * broken character by character. Paragraph breaks, including empty paragraphs, stay as they are.
 */
#include "setup/wizard/textfit.h"

#include <algorithm>
#include <vector>

#include <wx/tokenzr.h>

namespace {

// Code points in these ranges count as wide script; each such character stands alone as a piece
// unless punctuation binds it.
bool IsWideScript(wxUniChar c) {
  const auto v = c.GetValue();
  return (v >= 0x1100 && v <= 0x11FF) || (v >= 0x2E80 && v <= 0x9FFF) ||
         (v >= 0xAC00 && v <= 0xD7AF) || (v >= 0xF900 && v <= 0xFAFF) ||
         (v >= 0xFE30 && v <= 0xFE4F) || (v >= 0xFF00 && v <= 0xFFEF) || v >= 0x20000;
}

// Punctuation that must not start a line, and punctuation that must not end one.
const wxString kClosing = wxString::FromUTF8(
    ",.;:!?)]}%\xe3\x80\x81\xe3\x80\x82\xef\xbc\x8c\xef\xbc\x8e\xef\xbc\x9b\xef\xbc\x9a"
    "\xef\xbc\x81\xef\xbc\x9f\xef\xbc\x89\xe3\x80\x8d\xe3\x80\x8f\xe3\x80\x8b\xe3\x80\x89"
    "\xe3\x80\x91\xe2\x80\x9d\xe2\x80\x99");
const wxString kOpening = wxString::FromUTF8(
    "([{\xef\xbc\x88\xe3\x80\x8c\xe3\x80\x8e\xe3\x80\x8a\xe3\x80\x88\xe3\x80\x90"
    "\xe2\x80\x9c\xe2\x80\x98");

struct Piece {
  wxString text;
  bool blankBefore = false;
};

// The unbreakable pieces of one paragraph.
std::vector<Piece> SplitPieces(const wxString& paragraph) {
  std::vector<Piece> pieces;
  bool blank = false;
  // Each run of blanks and tabs collapses into the single blankBefore flag of the next piece.
  for (wxUniChar c : paragraph) {
    if (c == ' ' || c == '\t') {
      blank = true;
      continue;
    }
    // A character joins the previous piece only if no blank lies between them and one of these
    // holds: an opening mark comes before it, it is a closing mark, or neither character is wide.
    // "ab cd" gives "ab" and "cd" with blankBefore set, while two wide characters in a row give
    // two pieces.
    bool join = false;
    if (!pieces.empty() && !blank) {
      const wxUniChar previous = pieces.back().text.Last();
      if (kOpening.Find(previous) != wxNOT_FOUND || kClosing.Find(c) != wxNOT_FOUND)
        join = true;
      else
        join = !IsWideScript(c) && !IsWideScript(previous);
    }
    if (join)
      pieces.back().text += c;
    else
      pieces.push_back({wxString(c), blank});
    blank = false;
  }
  return pieces;
}

// Lines of a piece that is wider than a line on its own.
void BreakLongPiece(const wxString& piece, int width,
                    const std::function<int(const wxString&)>& measure,
                    std::vector<wxString>& lines, wxString& line) {
  for (wxUniChar c : piece) {
    // A line always gets at least one character, even one wider than the width; what is left of
    // the piece stays in line for the pieces that follow.
    if (!line.empty() && measure(line + c) > width) {
      lines.push_back(line);
      line.clear();
    }
    line += c;
  }
}

}  // namespace

wxString siWrapText(const wxString& text, int width,
                    const std::function<int(const wxString&)>& measure) {
  std::vector<wxString> lines;
  wxStringTokenizer paragraphs(text, "\n", wxTOKEN_RET_EMPTY_ALL);
  while (paragraphs.HasMoreTokens()) {
    wxString paragraph = paragraphs.GetNextToken();
    if (paragraph.EndsWith("\r")) paragraph.RemoveLast();
    wxString line;
    for (const Piece& piece : SplitPieces(paragraph)) {
      // Blanks at the start of a line are dropped, and any run of blanks becomes one space.
      const wxString joined =
          line.empty() ? piece.text : line + (piece.blankBefore ? " " : "") + piece.text;
      if (measure(joined) <= width) {
        line = joined;
        continue;
      }
      if (!line.empty()) lines.push_back(line);
      line.clear();
      if (measure(piece.text) <= width)
        line = piece.text;
      else
        BreakLongPiece(piece.text, width, measure, lines, line);
    }
    // Pushed even when empty, so an empty paragraph stays an empty line.
    lines.push_back(line);
  }
  wxString wrapped;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) wrapped += '\n';
    wrapped += lines[i];
  }
  return wrapped;
}
