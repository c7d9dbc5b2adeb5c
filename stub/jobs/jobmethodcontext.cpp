/*
 * Builds a job's context from the table's application parts and ProgramJobs(); callers check
 * table.bridge() first, since it is dereferenced.
 */
#include "stub/jobs/jobmethodcontext.h"

#include "stub/jobs/jobrunner.h"

namespace stubframework::jobs {

JobContext MethodJobContext(htmlui::ExternalMethods& table) {
  JobContext context{table.app().log, table.app().product, *table.bridge(),
                     &ProgramJobs().shutdown()};
  context.addReportFile = ProgramJobs().reportFileSink();
  return context;
}

}  // namespace stubframework::jobs
