// The program group page model: the Start-menu folder that receives the product's shortcuts,
// taken from the command line ("programgroup", "no-programgroup") or the display name, and the
// shortcut steps it leads to.
#pragma once

#include <wx/string.h>

#include "setup/pages/page.h"

class siProgramGroupPage : public siPage {
 public:
  void Init() override;
  // Adds the shortcut steps of the program group when it is wanted.
  void Apply() override;
  // A program group name that no folder can carry.
  wxString GetProblem() const override;
  siWizPage* CreateWizPage() override;
  int GetType() const override { return ptProgramGroup; }

  bool GetCreateProgramGroup() const { return createProgramGroup_; }
  void SetCreateProgramGroup(bool create) { createProgramGroup_ = create; }

 private:
  bool createProgramGroup_ = true;
};

// Why `group` cannot name the program group: its "\"-separated parts are folder names (no "/",
// none "." or ".."; empty parts are skipped). A translated message, or empty when it can.
wxString siProgramGroupProblem(const wxString& group);

// The Programs folder of the chosen scope with each "\"-separated component of the program
// group name appended.
wxString siProgramGroupFolder();

// The read-me file in the installation folder: the translated "Read me" + ".txt" when it
// exists, else "Read me.txt" when that exists, else empty.
wxString siFindReadmeFile();
