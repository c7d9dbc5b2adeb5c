// The run's reports through the telemetry library: the start and end reports, the error report
// of a failed run, user activities, and the ids that identify the machine and the run.
//
// Threads: the reports go out one after the other, in the order asked, from a worker thread of
// the reports' own (a slow or silent service never holds back the window or the pages); the
// worker alone uses the Analytics object and the inputs it reads. ReportStart, ReportEnd and
// SendErrorReport belong to the main thread; TrackUserActivity and AddReportFile may come from
// any thread. The destructor waits for the queued reports, each bounded by the telemetry
// time-out.
#pragma once

#include <memory>

#include "stub/app/runreports.h"
#include "stub/telemetry/documents.h"
#include "stub/telemetry/settings.h"

namespace stubframework::app {

// What the reports say about the run, read from the product record now.
core::TelemetryInputs TelemetryInputsOf(core::ProductInfo& product);

std::unique_ptr<RunReports> MakeTelemetryReports(core::ProductInfo& product, debug::DebugLog& log,
                                                 core::TelemetrySettings settings);

}  // namespace stubframework::app
