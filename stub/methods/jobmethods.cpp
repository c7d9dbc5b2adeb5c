#include "stub/methods/jobmethods.h"

#include "stub/jobs/downloadmethods.h"
#include "stub/jobs/installmethods.h"

namespace stubframework::htmlui {

// The rows of the jobs that exist so far; the pages find none of the others (GetIDsOfNames
// answers DISP_E_UNKNOWNNAME), which they treat as a failed step.
void RegisterJobMethods(ExternalMethods& table) {
  jobs::RegisterDownloadMethods(table);
  jobs::RegisterInstallMethods(table);
}

}  // namespace stubframework::htmlui
