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

// The build that the command line or the program's name asks for; the values are the numbers
// that the product's definition speaks of.
enum class siArchRequest {
  Automatic = 0,  // the system's own word size, where the payload has that build
  Bits32 = 32,
  Bits64 = 64,
};

struct siRunOptions {
  bool silent = false;
  bool extract = false;
  siArchRequest archRequest = siArchRequest::Automatic;
};

// The one record of this process.
siRunOptions& siGetRunOptions();

// The engine's current operation; rmInstall until the application records the run mode.
siRunMode siGetEngineOperation();
void siSetEngineOperation(siRunMode mode);
