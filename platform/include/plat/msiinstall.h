// The installer service: installs the files of an installer database (".msi") the way the
// Windows Installer does, with its property text, UI level, external message handler, verbose
// log and exit codes.
//
// What it does: resolves the Directory table (TARGETDIR, the standard folder properties mapped to
// this machine's special folders, directory properties from the property text), and writes every
// file of the File table, taken from the cabinets of the Media table (embedded streams or files
// beside the package), into its resolved folder. Registry, shortcut and custom-action tables are
// logged as skipped. A cancelled or failed installation removes everything it wrote.
//
// Threads: an Installer is used by one thread at a time; the external handler is called on the
// thread that runs InstallProduct, never after it returns.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>

namespace plat::msi {

// Exit codes (the Windows Installer's own numbers).
enum ExitCode : unsigned {
  kSuccess = 0,
  kUserExit = 1602,            // the external handler answered cancel
  kInstallFailure = 1603,      // nothing that the installation wrote stays
  kAlreadyRunning = 1618,      // another installation holds the machine's installation lock
  kPackageInvalid = 1620,      // the package cannot be opened as an installer database
  kInvalidCommandLine = 1639,  // the property text cannot be read
};

// Message types: the high byte of the type passed to the handler; the low 24 bits carry the
// message box flags of errors and warnings.
namespace message {
constexpr std::uint32_t kFatalExit = 0x00000000;
constexpr std::uint32_t kError = 0x01000000;
constexpr std::uint32_t kWarning = 0x02000000;
constexpr std::uint32_t kUser = 0x03000000;
constexpr std::uint32_t kInfo = 0x04000000;
constexpr std::uint32_t kActionStart = 0x08000000;
constexpr std::uint32_t kActionData = 0x09000000;
constexpr std::uint32_t kProgress = 0x0A000000;
constexpr std::uint32_t kCommonData = 0x0B000000;
constexpr std::uint32_t kInitialize = 0x0C000000;
constexpr std::uint32_t kTerminate = 0x0D000000;
}  // namespace message

// Filter and log-mode bits: one bit per message type (1 << type's high byte), plus verbose.
namespace logmode {
constexpr std::uint32_t kFatalExit = 1u << 0;
constexpr std::uint32_t kError = 1u << 1;
constexpr std::uint32_t kWarning = 1u << 2;
constexpr std::uint32_t kUser = 1u << 3;
constexpr std::uint32_t kInfo = 1u << 4;
constexpr std::uint32_t kActionStart = 1u << 8;
constexpr std::uint32_t kActionData = 1u << 9;
constexpr std::uint32_t kProgress = 1u << 10;
constexpr std::uint32_t kCommonData = 1u << 11;
constexpr std::uint32_t kVerbose = 1u << 12;
}  // namespace logmode

// The filter bit of a message type.
constexpr std::uint32_t FilterBit(std::uint32_t type) { return 1u << (type >> 24); }

// Answers of the handler (dialog-box result codes); 0 lets the installation go on.
constexpr int kAnswerCancel = 2;

enum class UiLevel { NoChange = 0, Default = 1, None = 2, Basic = 3, Reduced = 4, Full = 5 };

// Called with the message type and its text; answering kAnswerCancel stops the installation.
using ExternalHandler = std::function<int(std::uint32_t type, const std::string& text)>;

struct ExternalUi {
  ExternalHandler handler;
  std::uint32_t filter = 0;  // logmode bits of the messages the handler receives
};

struct LogSettings {
  std::string path;   // empty: no log
  std::uint32_t mode = 0;
  bool append = false;
};

// Reads a property text of the form NAME=value NAME="value with ""quotes"" and spaces".
// Returns nullopt for unbalanced quotes, a word without "=", or a name that is not one.
std::optional<std::map<std::string, std::string>> ParsePropertyText(const std::string& text);

class Installer {
 public:
  // Each setter returns what was set before, so that a caller can restore it. The internal UI
  // level is kept and logged; this machine shows no installer dialogs of its own, so every
  // level installs as None does, and what the user sees comes from the external handler.
  UiLevel SetInternalUi(UiLevel level);
  ExternalUi SetExternalUi(ExternalUi ui);
  LogSettings EnableLog(LogSettings log);

  // Installs the package with the property text; blocks until done. Returns an ExitCode.
  unsigned InstallProduct(const std::string& packagePath, const std::string& propertyText);

 private:
  UiLevel uiLevel_ = UiLevel::Default;
  ExternalUi externalUi_;
  LogSettings log_;
};

// The file whose lock stands for the machine's installation mutex.
std::string InstallLockPath();

}  // namespace plat::msi
