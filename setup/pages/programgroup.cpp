/*
 * Works out where the program group's shortcuts go and which shortcuts to add. Init stores the
 * group name in the ppProgramGroup property, taken from the command line or else the display name.
 * GetProblem and Apply read that property back, so Init must run before both. Apply adds the
 * main-program shortcut, then a help shortcut when there is help, then a read-me shortcut when one
 * is found.
 */
#include "setup/pages/programgroup.h"

#include <plat/diskfile.h>
#include <wx/cmdline.h>
#include <wx/filename.h>
#include <wx/tokenzr.h>

#include "setup/pages/options.h"
#include "setup/pages/wizardrun.h"
#include "setup/program/programbase.h"
#include "setup/program/steps.h"
#include "shared/lang/lang.h"

wxString siProgramGroupFolder() {
  InstallerProgramBase* program = siGetInstallerProgram();
  wxFileName folder = wxFileName::DirName(program->GetProgramsFolder());
  // Components are split on '\' and empty ones are skipped, so a doubled separator still gives two
  // folders and not an empty one.
  wxStringTokenizer components(program->GetProperty(ppProgramGroup), "\\");
  while (components.HasMoreTokens()) {
    const wxString component = components.GetNextToken();
    if (!component.empty()) folder.AppendDir(component);
  }
  return folder.GetPath();
}

wxString siFindReadmeFile() {
  const wxFileName folder = siGetInstallerProgram()->GetInstallationFolder();
  // The translated name is tried first; the untranslated file is used only when no translated one
  // exists.
  for (const wxString& name : {scTranslate("Read me") + ".txt", wxString("Read me.txt")}) {
    const wxFileName file(folder.GetPath(), name);
    if (file.FileExists()) return file.GetFullPath();
  }
  return wxEmptyString;
}

wxString siProgramGroupProblem(const wxString& group) {
  wxStringTokenizer components(group, "\\");
  while (components.HasMoreTokens()) {
    const wxString component = components.GetNextToken();
    // Empty parts are skipped as in siProgramGroupFolder, and the message quotes the whole group,
    // not the offending part.
    if (!component.empty() && !plat::IsValidFileName(component.utf8_string()))
      return wxString::Format(scTranslate("The program group cannot be named '%s': a name may not "
                                   "contain '/' nor parts that are '.' or '..' (separate parts "
                                   "with '\\')."),
                              group);
  }
  return wxString();
}

wxString siProgramGroupPage::GetProblem() const {
  // When no group is wanted, there is no name to check.
  return createProgramGroup_
             ? siProgramGroupProblem(siGetInstallerProgram()->GetProperty(ppProgramGroup))
             : wxString();
}

void siProgramGroupPage::Init() {
  InstallerProgramBase* program = siGetInstallerProgram();
  wxCmdLineParser* parser = program->GetParser();
  // Without a parser the group is created and named after the display name.
  createProgramGroup_ = !(parser && parser->Found("no-programgroup"));
  wxString name;
  if (!(parser && parser->Found("programgroup", &name)) || name.empty())
    name = program->GetProperty(ppDisplayName);
  // The chosen name is stored in ppProgramGroup, where GetProblem and siProgramGroupFolder read
  // it.
  program->SetProperty(ppProgramGroup, name);
}

void siProgramGroupPage::Apply() {
  if (!createProgramGroup_) return;
  InstallerProgramBase* program = siGetInstallerProgram();
  const wxString folder = siProgramGroupFolder();
  const wxString displayName = program->GetProperty(ppDisplayName);

  // The main program's shortcut is always added first, named after the display name.
  program->AddStep(new siCreateShortcutStep(wxFileName(siMainProgramPath()), folder, displayName));
  if (program->HasHelp()) {
    program->AddStep(new siCreateShortcutStep(wxFileName(program->GetHelpFile()), folder,
                                              wxString::Format(scTranslate("%s Help"), displayName)));
  }
  // The read-me is looked up when Apply runs, in the installation folder as it stands then.
  const wxString readme = siFindReadmeFile();
  if (!readme.empty())
    program->AddStep(new siCreateShortcutStep(wxFileName(readme), folder, scTranslate("Read me")));
}

siWizPage* siProgramGroupPage::CreateWizPage() { return siCreateRegisteredWizPage(*this); }
