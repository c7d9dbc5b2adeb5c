// The rows of the methods that start background jobs (download, install, selfUpdate,
// updateInstallerList, trackUserActivity, stopDownload, initDownloadSize, isNeedSelfUpdate).
#pragma once

#include "stub/htmlui/externalmethods.h"

namespace stubframework::htmlui {

// Adds the job rows to the table; called where the common table is built (main thread).
void RegisterJobMethods(ExternalMethods& table);

}  // namespace stubframework::htmlui
