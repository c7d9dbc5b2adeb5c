// The setup program's application object: OnStart does the whole run (language, installer
// program, system check, run mode, installation run) and returns false, so the toolkit never
// enters its event loop.
#pragma once

#include <cstddef>
#include <optional>
#include <span>

#include <wx/string.h>

#include "setup/pages/page.h"
#include "setup/program/runmode.h"
#include "shared/app/qmapp.h"

class InstallerProgramBase;

// Switches the toolkit's logging on or off and back to the previous setting at the end.
class LoggingScope {
 public:
  explicit LoggingScope(bool enable);
  ~LoggingScope();
  LoggingScope(const LoggingScope&) = delete;
  LoggingScope& operator=(const LoggingScope&) = delete;

 private:
  bool previous_;
};
class siWizard;

class siApp : public qmApp {
 public:
  // `payloadBlob` is the embedded payload; it lives as long as the program image.
  explicit siApp(std::span<const unsigned char> payloadBlob);
  ~siApp() override;

  bool OnStart() override;
  wxString GetExecutablePath() const override;
  int GetProductId() const override;
  wxString GetVersion() const override;

  siRunMode GetRunMode() const { return runMode_; }
  siWizard* GetWizard() const { return wizard_; }
  void SetWizard(siWizard* wizard) { wizard_ = wizard; }

 private:
  // Steps 4 to 8 of the start, once the installer program is initialised.
  void Run(InstallerProgramBase& program, std::optional<LoggingScope>& logging);
  bool CheckOperatingSystem() const;
  void ShowTestBuildNotice() const;

  std::span<const unsigned char> payloadBlob_;
  siPageList pages_;
  siRunMode runMode_ = rmNone;
  siWizard* wizard_ = nullptr;
};
