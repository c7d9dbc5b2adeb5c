// What the page's job methods share: the context of the jobs they start (the application's
// parts known to the method table, the program's shutdown flag and its error report), and
// starting a job on a thread of ProgramJobs(). UI thread.
#pragma once

#include <utility>

#include "stub/htmlui/externalmethods.h"
#include "stub/jobs/jobcontext.h"
#include "stub/jobs/jobrunner.h"

namespace stubframework::jobs {

// What a method answers when the page's function cannot reach a job (the script's marshalling
// failure), and when no thread could take the job.
inline constexpr htmlui::HResult kCallbackUnreachable = static_cast<htmlui::HResult>(0x80070057u);
inline constexpr htmlui::HResult kJobNotStarted = static_cast<htmlui::HResult>(0x80004005u);

// A script boolean as the records show it: -1 for true.
constexpr int ScriptBool(bool value) { return value ? -1 : 0; }

// The table must be attached to a bridge (table.bridge() not null).
JobContext MethodJobContext(htmlui::ExternalMethods& table);

// Runs job(context, params) on a thread of ProgramJobs(); false when no thread could take it.
template <class Params, class Job>
bool StartMethodJob(htmlui::ExternalMethods& table, Params params, Job job) {
  const JobContext context = MethodJobContext(table);
  return ProgramJobs().Start([context, params = std::move(params), job]() mutable {
    JobContext jobContext = context;
    job(jobContext, std::move(params));
  });
}

}  // namespace stubframework::jobs
