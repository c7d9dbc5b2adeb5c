/*
 * Opens an address by trying, in order, the user's default client, the machine's default client,
 * each client registered under the machine's StartMenuInternet key, the desktop's document
 * handler, and finally the last resort passed in. The first step that starts something ends the
 * chain, because the steps are joined with short-circuit ||. A registered command is split into
 * arguments, and the address is appended as one more argument, so no shell sees it.
 * scOpenInBrowser passes wxLaunchDefaultBrowser as the last resort and mutes toolkit logging
 * meanwhile.
 */
#include "shared/sysinfo/browser.h"

#include <wx/log.h>
#include <wx/utils.h>

#include <string>
#include <vector>

#include "plat/process.h"
#include "shared/sysinfo/regpath.h"
#include "shared/sysinfo/sysinfo.h"

namespace scBrowser {

namespace {

constexpr const char* kClientsKey = "SOFTWARE\\Clients\\StartMenuInternet";

// Starts the program with the address as its only argument, never through a shell.
// A registered command may carry arguments of its own; they come first.
bool RunWithAddress(const std::string& program, const std::string& address) {
  if (program.empty()) return false;
  // The split keeps a registered command's own arguments ahead of the address.
  std::vector<std::string> argv = plat::SplitCommandLine(program);
  if (argv.empty()) return false;
  if (!address.empty()) argv.push_back(address);
  return plat::Process::Start(argv).valid();
}

// A command with a blank is taken as one quoted program path.
std::string QuoteIfBlank(std::string command) {
  // The early return also covers an empty command, so front() and back() are only reached on
  // non-empty text.
  if (command.find(' ') == std::string::npos) return command;
  if (command.front() != '"') command.insert(command.begin(), '"');
  if (command.back() != '"') command.push_back('"');
  return command;
}

bool TryClient(const std::string& client, const std::string& address) {
  const std::string commandKey =
      std::string("HKLM\\") + kClientsKey + "\\" + client + "\\shell\\open\\command";
  // The command is the key's unnamed default value.
  const std::string command = QuoteIfBlank(scRegPath::ReadString(scRegPath::Open(commandKey), ""));
  return !command.empty() && RunWithAddress(command, address);
}

bool TryDefaultClient(const char* root, const std::string& address) {
  const std::string client =
      scRegPath::ReadString(scRegPath::Open(std::string(root) + "\\" + kClientsKey), "");
  return !client.empty() && TryClient(client, address);
}

bool TryRegisteredClients(const std::string& address) {
  const auto clients = scRegPath::Open(std::string("HKLM\\") + kClientsKey);
  for (const std::string& client : scRegPath::SubKeyNames(clients)) {
    // When a client's command fails or is missing, the client's name is tried as a program on its
    // own, so a key named after an executable on the search path can still start.
    if (TryClient(client, address) || RunWithAddress(client, address)) return true;
  }
  return false;
}

}  // namespace

bool Open(const std::string& address, const LastResort& lastResort) {
  return TryDefaultClient("HKCU", address) || TryDefaultClient("HKLM", address) ||
         TryRegisteredClients(address) || plat::OpenDocument(address) || lastResort(address);
}

}  // namespace scBrowser

bool scOpenInBrowser(const wxString& address) {
  // wxLogNull keeps toolkit error messages from appearing while the steps fail one after another.
  wxLogNull quiet;
  return scBrowser::Open(address.utf8_string(), [](const std::string& url) {
    return wxLaunchDefaultBrowser(wxString::FromUTF8(url));
  });
}
