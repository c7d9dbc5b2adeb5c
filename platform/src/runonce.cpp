/*
 * Writes and removes a hidden autostart desktop entry that runs a command once at the next login.
 * ScheduleAtNextLogin checks the name and quotes each argument with QuoteExecArgument. It then
 * escapes the joined Exec line for the key file, writes the entry to a ".new" file and renames it
 * into place. The command is wrapped in /bin/sh, which deletes the entry and then execs the
 * command. CancelAtNextLogin deletes the same path that AutostartEntryPath computes.
 */
#include "plat/runonce.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace fs = std::filesystem;

namespace plat {

namespace {

std::string AutostartFolder() {
  const char* config = std::getenv("XDG_CONFIG_HOME");
  // Only an absolute XDG_CONFIG_HOME is used; a relative one falls back to HOME.
  if (config && config[0] == '/') return std::string(config) + "/autostart";
  const char* home = std::getenv("HOME");
  return std::string(home ? home : "") + "/.config/autostart";
}

bool IsPlainName(const std::string& name) {
  // Rejects names that would leave the autostart folder or split the entry's line, such as "a/b",
  // ".." or an empty name.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\n') == std::string::npos;
}

// The key-file layer of a desktop entry's string value: backslashes and control characters.
std::string EscapeKeyFileValue(const std::string& value) {
  std::string out;
  for (char c : value) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string ExecLine(const std::vector<std::string>& argv) {
  std::string line;
  for (const auto& argument : argv) {
    if (!line.empty()) line += ' ';
    line += QuoteExecArgument(argument);
  }
  return EscapeKeyFileValue(line);
}

}  // namespace

std::string QuoteExecArgument(const std::string& argument) {
  static const std::string kReserved = " \t\n\"'\\><~|&;$*?#()`";
  std::string quoted;
  const bool needsQuotes =
      argument.empty() || argument.find_first_of(kReserved) != std::string::npos;
  if (needsQuotes) quoted += '"';
  for (char c : argument) {
    if (needsQuotes && (c == '"' || c == '`' || c == '$' || c == '\\')) quoted += '\\';
    quoted += c;
    if (c == '%') quoted += '%';  // "%%" is a literal percent sign, not a field code
  }
  if (needsQuotes) quoted += '"';
  return quoted;
}

std::string AutostartEntryPath(const std::string& name) {
  return AutostartFolder() + "/" + name + ".desktop";
}

bool ScheduleAtNextLogin(const std::string& name, const std::vector<std::string>& argv) {
  if (!IsPlainName(name) || argv.empty()) return false;
  const std::string entry = AutostartEntryPath(name);
  std::error_code ec;
  fs::create_directories(fs::path(entry).parent_path(), ec);
  if (ec) return false;

  // The shell removes the entry before the command runs, so that it runs once even when the
  // command fails or never ends; $0 and "$@" carry the paths without re-quoting them.
  std::vector<std::string> command = {"/bin/sh", "-c", "rm -f -- \"$0\"; exec \"$@\"", entry};
  command.insert(command.end(), argv.begin(), argv.end());

  // The rename replaces the entry in one step, so a reader at login never sees a half-written
  // file.
  const std::string temporary = entry + ".new";
  {
    std::ofstream out(temporary, std::ios::trunc);
    out << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=" << EscapeKeyFileValue(name) << "\n"
        << "Exec=" << ExecLine(command) << "\n"
        << "NoDisplay=true\n"
        << "X-GNOME-Autostart-enabled=true\n";
    if (!out.flush()) {
      fs::remove(temporary, ec);
      return false;
    }
  }
  fs::rename(temporary, entry, ec);
  if (ec) fs::remove(temporary, ec);
  return !ec;
}

bool CancelAtNextLogin(const std::string& name) {
  if (!IsPlainName(name)) return false;
  std::error_code ec;
  // Removing an entry that does not exist leaves ec clear, so cancelling a name that was never
  // scheduled returns true.
  fs::remove(AutostartEntryPath(name), ec);
  return !ec;
}

}  // namespace plat
