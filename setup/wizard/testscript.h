// A script that drives the wizard as a user would, for automated tests and screenshots. It is
// read from the environment variable WIZSETUP_TEST_SCRIPT (commands separated by line breaks or
// ";") and runs only when that variable is set. After every page change the next commands run,
// through the same events that a user's clicks and typing cause:
//
//   page NAME          the current page must be NAME (welcome, eula, options, programgroup,
//                      progress, finished, uninstall, feedback); a page that moves on by itself
//                      is waited for
//   wait-page NAME     wait until the current page is NAME (for input that comes from outside)
//   next | back | cancel   press the wizard's button (it must be shown and enabled)
//   close              close the window as its close box does
//   text N VALUE       type VALUE into the N-th text field of the page (1-based)
//   combo N VALUE      the same for the N-th combo box
//   check N on|off     tick or untick the N-th check box
//   choose N INDEX     select entry INDEX (0-based) of the N-th choice
//   language CODE      select the language CODE ("zh_TW") in the page's language choice
//   radio N INDEX      select button INDEX of the N-th radio box
//   list N TEXT        select TEXT in the N-th list box
//   browse [FOLDER]    press "Browse..." and pick FOLDER in the folder chooser (none: cancel it)
//   dump FILE          append the page's state (title, buttons, controls) to FILE
//   shot FILE          write FILE.request with the window's place on the screen in pixels
//                      ("X Y WIDTH HEIGHT") and wait until someone removes it
//
// A command that fails, or whose arguments do not fit its shape above (a command without
// arguments given one, a number that is not one, a switch other than on or off), ends the
// process with exit code 70 after saying why on standard error; so does a wizard that closes
// before the script has run out. testscript.cpp keeps the commands in one table: name,
// argument shape, handler.
#pragma once

#include <wx/string.h>

class siWizard;

namespace siTestScript {

bool IsActive();
// Called by the wizard after each page change.
void PageShown(siWizard& wizard);
// The folder that the script picks in the next folder chooser (empty: cancel).
wxString TakeFolderChoice();
// Called when the wizard run ends for good.
void WizardClosed();

}  // namespace siTestScript
