// Special folders, the temporary folder and the running executable.
//
// All state is relocatable: HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_RUNTIME_DIR and TMPDIR as
// usual, and MACHINE_ROOT (default "/") for everything machine-wide. Paths are UTF-8.
#pragma once

#include <cstdint>
#include <string>

namespace plat {

enum class Folder {
  Desktop,         // the user's desktop directory (XDG user dirs, default ~/Desktop)
  CommonDesktop,   // all users' desktop: $MACHINE_ROOT/etc/skel/Desktop (new accounts copy it)
  Programs,        // the user's menu: $XDG_DATA_HOME/applications
  CommonPrograms,  // $MACHINE_ROOT/usr/local/share/applications
  AppData,         // $XDG_CONFIG_HOME
  LocalAppData,    // $XDG_DATA_HOME
  CommonAppData,   // $MACHINE_ROOT/var/lib
  ProgramFiles,    // $MACHINE_ROOT/opt with machine rights, else ~/.local/opt
  // The 32-bit programs' own folder, as 64-bit Windows keeps "Program Files (x86)": the program
  // files folder's subfolder named by Debian's multiarch tuple, i386-linux-gnu.
  ProgramFilesX86,
  Temp,            // $TMPDIR or /tmp
};

// The folder's path without a trailing separator. It is not created.
std::string GetFolder(Folder folder);

// The folder that stands for the machine's root ($MACHINE_ROOT, default "/").
std::string MachineRoot();

// Milliseconds since boot, wrapping at 2^32 as GetTickCount does.
std::uint32_t TickCount();

// Creates a fresh subfolder of `parent` (default: the temporary folder) named by the tick count
// in lower-case hexadecimal, counting on while a name is taken. Returns its path, or "" on failure.
std::string CreateTickCountFolder(const std::string& parent = {});

// Creates a fresh folder in the temporary folder that only this user may enter (mode 0700),
// named `prefix` and six random characters; it never takes one that exists already. Returns its
// path, or "" on failure.
std::string CreatePrivateTempFolder(const std::string& prefix);

// The running executable's full path.
std::string ExecutablePath();

// Deletes the file at the next restart. Linux may unlink a running executable, so it goes now.
bool DeleteAtRestart(const std::string& path);

}  // namespace plat
