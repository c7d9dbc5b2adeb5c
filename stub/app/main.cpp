// webstub: the download-and-install stub of Figmora.
#include <cstdio>
#include <cstring>
#include <memory>

#include "plat/folders.h"
#include "plat/singleinstance.h"
#include "stub/app/mainrun.h"
#include "stub/app/relaunch.h"
#include "stub/app/stubapp.h"
#include "stub/core/commandline.h"
#include "stub/core/productinfo.h"
#include "stub/htmlui/htmlwindow.h"
#include "stub/methods/myexternalmethods.h"

namespace {

using namespace stubframework;

constexpr const char* kUsage =
    "Usage: webstub [--help] [KEY...]\n"
    "The Figmora installer by Tessaly. Started plainly, it copies itself into a fresh folder of\n"
    "the temporary folder ($TMPDIR), runs the copy there (which shows the installer's pages) and\n"
    "waits for it; then it removes the folder.\n"
    "\n"
    "Keys (one argument each; compared ignoring case unless said otherwise):\n"
    "  run=1                    be the copy that shows the pages, from where it lies\n"
    "  shortcut=PATH            the file the user started (case-sensitive key)\n"
    "  update=0                 offer no update of the installer itself\n"
    "  RESUME=DOWNLOADING       go on with the download after a restart\n"
    "  RESUME=INSTALLING        go on with the installation after a restart\n"
    "  /QN                      start without showing the pages\n"
    "  passthrough=\"ARGS\"       arguments for the product's installer (also passthro=\"ARGS\")\n"
    "  newVersionExitCode=N parentProcessID=PID shortcut=PATH\n"
    "                           replace PATH with this program once process PID has ended,\n"
    "                           then end with N (used by the installer's own update)\n"
    "  --help                   show this text\n"
    "\n"
    "Only one copy shows its pages per user session; a later start brings its window forward.\n"
    "A file or folder named like the program with \".local\" appended stops it at once.\n"
    "Exit code: 1 for \".local\", N as the replacer, 956436 when the copy asks its launcher to\n"
    "hand over to a new installer, else 0.\n";

// Any argument equal to "--help", "-h" or "/?" counts, wherever it stands. It is checked before
// the command line is parsed, so help wins over every other key.
bool WantsHelp(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0 ||
        std::strcmp(argv[i], "/?") == 0) {
      return true;
    }
  }
  return false;
}

// The run copy: one per user session, the pages in the window, the hand-over code at the end.
int RunCopy(const core::CommandLine& commandLine) {
  bool exists = false;
  // TryAcquire gives no lock either when another copy holds it (`exists` set) or when it fails for
  // another reason. Only the first case hands off to the running copy; the second goes on without
  // a lock.
  std::optional<plat::InstanceLock> lock =
      plat::InstanceLock::TryAcquire(core::kSingleInstanceMutexName, &exists);
  if (!lock && exists) {
    // The running copy's window is asked to come forward, and this process ends with 0.
    plat::RequestActivation(htmlui::kWindowClassName);
    return 0;
  }
  auto app = std::make_unique<app::StubApp>(commandLine, std::move(lock));
  auto table = std::make_unique<myexternalmethods::MyExternalMethods>(app->application());
  app::MainRun(*app, *table);
  // This is read before `app` is destroyed, because product() belongs to it.
  const std::int32_t selfUpdateCode = app->product().selfUpdateCode();
  // The app, whose bridge was attached to `table` in MainRun, is destroyed while the table still
  // exists.
  app.reset();
  // With the hand-over code the process ends at once through std::_Exit, which skips static
  // destructors and atexit handlers and leaves `table` unreleased. The exit code is then exactly
  // kHandOverExitCode.
  if (selfUpdateCode == app::kHandOverExitCode) std::_Exit(app::kHandOverExitCode);
  table.reset();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (WantsHelp(argc, argv)) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  const core::CommandLine commandLine = core::CommandLine::FromArgv(argc, argv);
  // DecideRole decides from the command line and this program's path whether this process is the
  // run copy. When it is not, the decision's exit code is returned as it stands.
  const app::RelaunchDecision decision = app::DecideRole(commandLine, plat::ExecutablePath());
  if (!decision.runCopy) return decision.exitCode;
  return RunCopy(commandLine);
}
