// The page's methods of window.external that start the install, self-update and installer-list
// jobs, and the self-update check: "install", "selfUpdate", "updateInstallerList",
// "isNeedSelfUpdate". They run on the UI thread; the jobs run on threads of ProgramJobs().
#pragma once

#include "stub/htmlui/externalmethods.h"

namespace stubframework::jobs {

void RegisterInstallMethods(htmlui::ExternalMethods& table);

}  // namespace stubframework::jobs
