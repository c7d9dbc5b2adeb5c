// The installation run: carries out the run mode that the start-up chose, silently (one
// progress line per phase on the standard error output) or in the wizard.
#pragma once

#include "setup/pages/page.h"
#include "setup/program/runmode.h"

class InstallerProgramBase;

// Builds the page models of `mode` into `pages` and runs them. `mode` becomes rmNone when the
// user declines the uninstallation; an uninstaller named "...-s" makes the run silent. Without
// `windows` (no display) only silent runs go ahead.
void siCarryOutRunMode(InstallerProgramBase& program, siRunMode& mode, siPageList& pages,
                       bool windows);

// The silent sequence over page models that exist already.
void siRunSilently(InstallerProgramBase& program, siRunMode mode, const siPageList& pages);
