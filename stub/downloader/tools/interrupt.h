// Ctrl-C and termination requests for the command-line tools: a flag that every wait looks at.
//
// CatchInterrupts is called once from main before any wait; Interrupted and WaitCancellable may
// be called from any thread.
#pragma once

#include <functional>

#include "stub/downloader/event.h"

namespace downloader::tools {

void CatchInterrupts();
bool Interrupted();

// Waits until `done` is set. When an interrupt comes, calls `cancel` once and goes on waiting for
// `done`, which the cancelled work sets when it has ended. `tick`, when given, runs every round
// (a progress display).
void WaitCancellable(Event& done, const std::function<void()>& cancel,
                     const std::function<void()>& tick = {});

}  // namespace downloader::tools
