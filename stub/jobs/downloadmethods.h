// The page's download methods of window.external: "download" starts the download job,
// "stopDownload" asks it to stop, "initDownloadSize" learns a package's size into
// "downloadTotal". They run on the UI thread; the job runs on a thread of ProgramJobs().
#pragma once

#include "stub/htmlui/externalmethods.h"

namespace stubframework::jobs {

void RegisterDownloadMethods(htmlui::ExternalMethods& table);

}  // namespace stubframework::jobs
