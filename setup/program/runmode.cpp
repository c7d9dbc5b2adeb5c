/*
 * Holds the run options and the engine's current operation in file-scope variables, behind plain
 * accessors.
 */
#include "setup/program/runmode.h"

namespace {
siRunOptions gRunOptions;
siRunMode gEngineOperation = rmInstall;
}  // namespace

siRunOptions& siGetRunOptions() { return gRunOptions; }

siRunMode siGetEngineOperation() { return gEngineOperation; }

void siSetEngineOperation(siRunMode mode) { gEngineOperation = mode; }
