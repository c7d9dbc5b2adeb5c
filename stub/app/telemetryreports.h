// The run's reports through the telemetry library: the start and end reports, the error report
// of a failed run, user activities, and the ids that identify the machine and the run.
//
// Threads: the reports go out one after the other, in the order asked, from a worker thread of
// the reports' own, so that a slow or silent service never holds back the window or the pages.
// Only the end report may go out beside the one before it, when that one still waits for an
// answer (its request went out long before): the end of the run then waits for one time-out at
// most. Each report reads a copy of the product record's values taken when it was asked for.
// ReportStart, ReportEnd and SendErrorReport belong to the main thread; TrackUserActivity and
// AddReportFile may come from any thread. The destructor waits for what is under way and
// queued, each report bounded by the telemetry time-out.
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
