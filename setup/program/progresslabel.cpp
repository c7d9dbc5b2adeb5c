/*
 * Shortens a path so that it fits the progress label. Split breaks the path at backslashes and
 * slashes. siFitPathToLabel then puts "..." after any leading volume and drops the leading folders
 * one at a time while the label measures the text as too wide. Join rebuilds the path with the
 * first separator seen, and Fill places the result in the format.
 */
#include "setup/program/progresslabel.h"

#include <vector>

namespace {
bool IsSeparator(wxUniChar c) { return c == '\\' || c == '/'; }

// "C:\a\b\file" → {"C:", "a", "b", "file"}; the separator found first is used to join again.
struct SplitPath {
  std::vector<wxString> parts;
  wxUniChar separator = '\\';
};

SplitPath Split(const wxString& path) {
  SplitPath split;
  wxString part;
  bool sawSeparator = false;
  for (wxUniChar c : path) {
    if (IsSeparator(c)) {
      // Only the first separator is remembered, so a mixed path such as "C:\a/b" is joined again
      // with backslashes throughout.
      if (!sawSeparator) split.separator = c;
      sawSeparator = true;
      split.parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  // The last part is pushed even when empty, so a trailing separator survives the round trip
  // through Join.
  split.parts.push_back(part);
  return split;
}

wxString Join(const SplitPath& split) {
  wxString joined;
  for (std::size_t i = 0; i < split.parts.size(); ++i) {
    if (i > 0) joined += split.separator;
    joined += split.parts[i];
  }
  return joined;
}

wxString Fill(const wxString& format, const wxString& path) {
  // An empty format means the path alone is the whole line.
  if (format.empty()) return path;
  return wxString::Format(format, path);
}
}  // namespace

wxString siFitPathToLabel(const wxString& format, const wxString& path,
                          const siProgressLabel* label) {
  SplitPath split = Split(path);
  // A leading volume ("C:", or the empty part before a leading separator) stays in front.
  const std::size_t volume = (split.parts[0].empty() || split.parts[0].EndsWith(":")) ? 1 : 0;
  auto folderCount = [&] { return split.parts.size() - volume - 1; };
  // "file" and "C:\file" have no folder to drop and are returned whole, and so is everything when
  // no label is given.
  if (!label || split.parts.size() <= volume + 1 || folderCount() < 1) return Fill(format, path);

  int available = label->GetClientWidth();
  // The format's own text is measured and taken off the width, leaving the rest for the path.
  if (!format.empty()) available -= label->GetTextWidth(format);
  wxString fitted = path;
  bool inserted = false;
  // Trace for "C:\a\b\file": it becomes "C:\...\a\b\file", then "C:\...\b\file", then
  // "C:\...\file". At that point one folder is left, so the loop stops even if the text is still
  // too wide.
  while (label->GetTextWidth(fitted) > available) {
    if (!inserted) {
      split.parts.insert(split.parts.begin() + volume, "...");
      inserted = true;
    }
    if (folderCount() < 2) {
      fitted = Join(split);
      break;
    }
    split.parts.erase(split.parts.begin() + volume + 1);
    fitted = Join(split);
  }
  return Fill(format, fitted);
}
