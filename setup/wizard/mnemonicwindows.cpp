/*
 * Finds the buttons, check boxes and static boxes below a window and gives their labels mnemonics
 * through siAssignMnemonicLabels. Collect walks the children in order and recurses into each one
 * first when asked, so a child's own candidates come before it. AssignMnemonics then reads every
 * candidate's label, assigns letters across all of them at once, and writes each label back by
 * index, changed or not.
 */
#include "setup/wizard/mnemonics.h"

#include <algorithm>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/statbox.h>
#include <wx/window.h>

#include "shared/lang/lang.h"

namespace {

bool IsCandidate(const wxWindow* w) {
  if (w->GetId() == wxID_OK || w->GetId() == wxID_CANCEL) return false;
  return dynamic_cast<const wxButton*>(w) || dynamic_cast<const wxCheckBox*>(w) ||
         dynamic_cast<const wxStaticBox*>(w);
}

bool IsExcluded(const wxWindow* w, const std::vector<const wxWindow*>& excluded) {
  return std::find(excluded.begin(), excluded.end(), w) != excluded.end();
}

void Collect(const wxWindow* root, const std::vector<const wxWindow*>& excluded, bool descend,
             std::vector<wxWindow*>& out) {
  // Where the previous sibling, a group box, sits among the candidates.
  size_t previousBox = wxString::npos;
  for (wxWindow* child : root->GetChildren()) {
    if (IsExcluded(child, excluded)) continue;
    if (descend) Collect(child, excluded, true, out);
    // dynamic_cast, not wxDynamicCast: the macro static_casts to the class before it checks.
    const bool isBox = dynamic_cast<const wxStaticBox*>(child) != nullptr;
    // Of neighbouring group boxes only the last one keeps a mnemonic.
    if (isBox && previousBox != wxString::npos) out.erase(out.begin() + previousBox);
    // The reset runs for every sibling that is not excluded, so any such sibling between two boxes
    // lets both keep a mnemonic, while an excluded one does not separate them.
    previousBox = wxString::npos;
    if (IsCandidate(child)) {
      if (isBox) previousBox = out.size();
      out.push_back(child);
    }
  }
}

}  // namespace

wxString AssignMnemonics(wxWindow* root, const std::vector<const wxWindow*>& excluded,
                         bool descend, const wxString& taken) {
  if (!root) return taken;
  std::vector<wxWindow*> candidates;
  Collect(root, excluded, descend, candidates);
  // In such languages no label is read or written, and `taken` is returned exactly as given.
  if (scLanguageHasNoMnemonics()) return taken;

  std::vector<wxString> labels;
  labels.reserve(candidates.size());
  for (const wxWindow* w : candidates) labels.push_back(w->GetLabel());
  const wxString result = siAssignMnemonicLabels(labels, taken);
  for (size_t i = 0; i < candidates.size(); ++i) candidates[i]->SetLabel(labels[i]);
  return result;
}
