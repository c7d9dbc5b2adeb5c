// Shell links. On Linux a link is a freedesktop desktop entry "<folder>/<name>.desktop" with
// Type, Name, Exec (the quoted target and its arguments) and Path (the working folder), marked
// executable so that desktops trust it. A target that exists but is no executable file (a
// document, a folder) is opened through "xdg-open"; the arguments, one Windows command-line
// text, become separate Exec arguments and are joined back the same way when loaded.
#pragma once

#include <optional>
#include <string>

namespace plat {

// The file extension of a link on this platform, without the dot ("desktop"; "lnk" on Windows).
const char* ShellLinkExtension();

struct ShellLink {
  std::string target;       // full path of the program or document
  std::string arguments;    // may be empty
  std::string workingDir;   // may be empty
  std::string name;         // shown name; the file name's stem when empty
  std::string icon;         // may be empty
  std::string description;  // may be empty
};

// Writes the link file (its folder must exist). False when it cannot be written.
bool SaveShellLink(const ShellLink& link, const std::string& linkFile);
std::optional<ShellLink> LoadShellLink(const std::string& linkFile);

}  // namespace plat
