// The maker's application base class, between the toolkit's application class and the
// program's own. It fixes the start-up order that every application of the maker shares (the
// registry migrations, then the application's own start) and answers the queries that the rest
// of the library uses: product identity, version, program file, distribution code, help.
//
// Display-less runs. The toolkit's GUI application needs a display to initialise; a silent run
// must also work without one (over SSH, in CI). A qmApp therefore runs in one of two modes,
// chosen before the toolkit starts (qmEntry):
//   - qmUiMode::Gui: the full GUI toolkit; windows, dialogs and GUI message boxes work.
//   - qmUiMode::Console: only the toolkit's base is initialised. The application object, the
//     configuration store, languages, logging (to standard error) and the command line all
//     work; no window may be created. Questions go to the platform's message boxes, which
//     answer on the terminal or with the safe answer.
// The program decides with qmChooseUiMode: the console mode only when the run is silent and no
// display is available, so that a silent run on a desktop still shows its message boxes.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

#include <wx/app.h>
#include <wx/msgout.h>
#include <wx/string.h>

enum class qmUiMode { Gui, Console };

// Console mode only for a silent run without a display.
qmUiMode qmChooseUiMode(bool silent, bool displayAvailable);
// Whether a display is there for the GUI toolkit.
bool qmDisplayAvailable();

class qmApp : public wxApp {
 public:
  qmApp();
  ~qmApp() override;

  // Shared start-up: no toolbar colour remapping, the vendor-key migration, the version
  // carry-over, then OnStart, whose result is returned. The toolkit's own command-line
  // handling is left to the application, which parses its own options.
  bool OnInit() override;

  // The application's own start. Returning false ends the process without an event loop.
  virtual bool OnStart() = 0;
  // The toolkit application's display name.
  virtual wxString GetDisplayName() const;
  // Full path of the program file that carries the distribution code: by default the running
  // program's.
  virtual wxString GetExecutablePath() const;
  // Catalogue identifier of the product, or 0xFFFFFF for none.
  virtual int GetProductId() const = 0;
  // Version text; empty by default.
  virtual wxString GetVersion() const;
  // Product name of the Product configuration scope; empty by default.
  virtual wxString GetProductName() const;

  // Folder of the running program's file.
  wxString GetApplicationFolder() const;
  // "7.1.0" -> "7.1", "7.0" -> "7", "7.1" stays; an empty argument means GetVersion().
  wxString GetDisplayVersion(const wxString& version = wxEmptyString) const;
  // The byte stamped into the program file ('B' when there is none); read once.
  char GetDistributionCode() const;
  // Whether an installation for all users is recorded in the machine-wide registry.
  bool IsInstalledForAllUsers() const;
  // The help start page in the current language below `folder` (or the usual places when
  // empty). Leaves `result` alone and returns false when there is none.
  bool FindHelpFile(const wxString& folder, wxString& result) const;

  void SetUiMode(qmUiMode mode) { uiMode_ = mode; }
  qmUiMode GetUiMode() const { return uiMode_; }

 protected:
  // In console mode these skip the GUI toolkit's part of the start and the end.
  bool Initialize(int& argcInOut, wxChar** argvInOut) override;
  void CleanUp() override;
  wxAppTraits* CreateTraits() override;

 private:
  class Facts;
  std::unique_ptr<Facts> facts_;  // what the product catalogue asks of this application
  qmUiMode uiMode_ = qmUiMode::Gui;
  mutable std::optional<char> distributionCode_;  // read on first use
};

// Hands the process to the toolkit with the application that `factory` creates, in `mode`.
// Returns the process's exit code (-1 when the application's start returns false).
int qmEntry(int argc, char** argv, const std::function<qmApp*()>& factory, qmUiMode mode);

// The message output of silent runs: every message on a line of its own on the standard error
// stream. Writes nothing when there is no application object.
class qmMessageOutputStderr : public wxMessageOutput {
 public:
  explicit qmMessageOutputStderr(FILE* stream = stderr) : stream_(stream) {}
  void Output(const wxString& text) override;

 private:
  FILE* stream_;
};

// "7.1.0" -> "7.1": the display rule on its own.
wxString qmDisplayVersion(const wxString& version);
