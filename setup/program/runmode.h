// The run mode, which doubles as the engine's current operation, and the process-wide run
// options. Shared by the application and the installation engine.
#pragma once

enum siRunMode {
  rmInstall = 0,        // fresh installation
  rmUpdateRemoval = 1,  // remove the installed version for a newer setup; no user interface
  rmUpdate = 2,         // installation over a recorded earlier installation
  rmUninstall = 3,      // uninstallation
  rmNone = 4,           // nothing to do
};

struct siRunOptions {
  bool silent = false;
  bool extract = false;
  int archRequest = 0;  // 0 automatic, 32 or 64
};

// The one record of this process.
siRunOptions& siGetRunOptions();

// The engine's current operation; rmInstall until the application records the run mode.
siRunMode siGetEngineOperation();
void siSetEngineOperation(siRunMode mode);
