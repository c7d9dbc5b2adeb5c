// The product's method table: the common rows and the product's own checks (getSourceID,
// isNET46Installed, isWindows7GM, isIE8, isLowRes, CheckMinSys, isRequireReboot,
// removeRebootKey). Building it restores the properties saved for a resumed run.
//
// Threads: made and destroyed on the main thread; the methods run on the UI thread.
#pragma once

#include "stub/htmlui/externalmethods.h"

namespace myexternalmethods {

class MyExternalMethods : public stubframework::htmlui::ExternalMethods {
 public:
  // Registers every row, then performs the resume reset: in resume mode the saved
  // extract-folder properties become properties again; the saved record goes in every mode.
  explicit MyExternalMethods(stubframework::htmlui::Application& app);
};

// The product's rows alone.
void RegisterProductChecks(stubframework::htmlui::ExternalMethods& table);

}  // namespace myexternalmethods
