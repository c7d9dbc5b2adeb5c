/*
 * Combines the bridge's stop flag with the optional shutdown flag.
 */
#include "stub/jobs/jobcontext.h"

#include "stub/htmlui/htmlexternal.h"

namespace stubframework::jobs {

bool JobContext::StopRequested() const {
  return bridge.stop() || ShuttingDown();
}

// A null flag reads as no shutdown.
bool JobContext::ShuttingDown() const { return shutdown && shutdown->load(); }

}  // namespace stubframework::jobs
