// Running a command once at the user's next login (the RunOnce key's companion on desktops
// that read XDG autostart entries).
#pragma once

#include <string>
#include <vector>

namespace plat {

// The autostart entry for `name`: $XDG_CONFIG_HOME/autostart/<name>.desktop.
std::string AutostartEntryPath(const std::string& name);

// Writes an autostart entry that first removes itself and then runs `argv`. `name` must be a
// plain file name (no "/", not "." or ".."). Replaces an entry of the same name.
bool ScheduleAtNextLogin(const std::string& name, const std::vector<std::string>& argv);

// Removes the entry; true when none is left.
bool CancelAtNextLogin(const std::string& name);

// One argument quoted for a desktop entry's Exec line (before the key-file escapes).
std::string QuoteExecArgument(const std::string& argument);

}  // namespace plat
