// The options page model: installation folder, install scope and desktop icon, taken from the
// command line ("installdir", "allusers", "desktoplink", "no-desktoplink") or the defaults, and
// the desktop shortcut step they lead to.
#pragma once

#include <wx/string.h>

#include "setup/pages/page.h"

class siOptionsPage : public siPage {
 public:
  void Init() override;
  // Adds the desktop shortcut step when the icon is wanted.
  void Apply() override;
  // A desktop icon name that no file can carry.
  wxString GetProblem() const override;
  siWizPage* CreateWizPage() override;
  int GetType() const override { return ptOptions; }

  // The installation folder as text, as last set from the command line or the default.
  const wxString& GetFolderText() const { return folderText_; }
  void SetFolderText(const wxString& text) { folderText_ = text; }
  // A product that provides its own folder fixes it; the page then offers no choice.
  bool IsFolderFixed() const { return folderFixed_; }
  void SetFolderFixed(bool fixed) { folderFixed_ = fixed; }
  bool GetCreateDesktopIcon() const { return createDesktopIcon_; }
  void SetCreateDesktopIcon(bool create) { createDesktopIcon_ = create; }
  const wxString& GetDesktopIconName() const { return desktopIconName_; }
  void SetDesktopIconName(const wxString& name) { desktopIconName_ = name; }

 private:
  wxString folderText_;
  bool folderFixed_ = false;
  bool createDesktopIcon_ = false;
  wxString desktopIconName_;
};

// The default installation folder: the recorded one in an update, else the program's; without
// the former vendor's folder and with a former product folder name replaced by the display name.
wxString siDefaultInstallationFolder();

// Why `name` cannot name the desktop icon (it is one file name: no "/", not "." or ".."); a
// translated message, or empty when it can.
wxString siDesktopIconNameProblem(const wxString& name);

// The path of the program that the shortcuts start: display name + ".exe" in the installation
// folder.
wxString siMainProgramPath();

// True when the install-scope choice is offered (every system but Windows 95).
bool siIsScopeChoiceOffered();
