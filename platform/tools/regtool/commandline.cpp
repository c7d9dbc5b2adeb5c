/*
 * Holds the usage texts, turns a key argument into a root and a subkey, splits a command's
 * arguments into switches and positional arguments, and asks yes/no questions on the terminal.
 * ParseOptions is given the lower-case command, so one letter can mean different switches: /s
 * turns on recursion for query but takes a separator argument for add. Errors go through Fail,
 * which throws Failure instead of returning. main relies on CommandHelp to recognize commands, so
 * only the commands in kCommandHelp ever reach ParseOptions.
 */
#include "commandline.h"

#include <unistd.h>

#include <iostream>
#include <map>

#include "failure.h"
#include "plat/ascii.h"

namespace regtool {

using namespace plat::reg;

// main prints this to standard output for --help and its other help spellings, and to standard
// error when no arguments are given.
const char* const kUsage = R"HELP(regtool - query and change the registry

Usage:
  regtool query  KEY [/v NAME | /ve] [/s] [/reg:32 | /reg:64]
  regtool add    KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f] [/reg:32 | /reg:64]
  regtool delete KEY [/v NAME | /ve | /va] [/f] [/reg:32 | /reg:64]
  regtool export KEY FILE [/y] [/reg:32 | /reg:64]
  regtool import FILE [/reg:32 | /reg:64]
  regtool COMMAND /?     help on one command

KEY is ROOT\SUBKEY, with ROOT one of HKLM, HKCU, HKCR, HKU, HKCC (or the long
forms such as HKEY_LOCAL_MACHINE). Switches may also begin with "-".
)HELP";

namespace {

// Keyed by lower-case command name. These five keys are the only commands CommandHelp knows, so
// main rejects any other command before parsing its switches.
const std::map<std::string, std::string> kCommandHelp = {
    {"query", R"HELP(regtool query KEY [/v NAME | /ve] [/s] [/reg:32 | /reg:64]

  /v NAME   show only the value NAME
  /ve       show only the default value, "(Default)"
  /s        include all subkeys and their values
  /reg:32   use the 32-bit view (HKLM\SOFTWARE\WOW6432Node)
  /reg:64   use the 64-bit view (the default)
)HELP"},
    {"add", R"HELP(regtool add KEY [/v NAME | /ve] [/t TYPE] [/s SEPARATOR] [/d DATA] [/f] [/reg:32 | /reg:64]

  Creates KEY and, with /v or /ve (or /t, /d), sets a value.
  /v NAME   the value to set          /ve   the default value
  /t TYPE   REG_SZ (default), REG_EXPAND_SZ, REG_MULTI_SZ, REG_DWORD, REG_QWORD,
            REG_DWORD_BIG_ENDIAN, REG_BINARY, REG_NONE, REG_LINK
  /d DATA   numbers in decimal or 0x hexadecimal, binary data as hex digits,
            REG_MULTI_SZ items separated by "\0" or by the character given with /s,
            REG_NONE data as text (stored as a string is)
  /f        overwrite an existing value without asking
)HELP"},
    {"delete", R"HELP(regtool delete KEY [/v NAME | /ve | /va] [/f] [/reg:32 | /reg:64]

  Without /v, /ve or /va the key is deleted with everything below it.
  /v NAME   delete the value NAME     /ve   delete the default value
  /va       delete every value of the key (its subkeys stay)
  /f        delete without asking
)HELP"},
    {"export", R"HELP(regtool export KEY FILE [/y] [/reg:32 | /reg:64]

  Writes KEY with everything below it to FILE in the .reg format (UTF-16LE).
  /y        overwrite FILE without asking
)HELP"},
    {"import", R"HELP(regtool import FILE [/reg:32 | /reg:64]

  Applies a .reg file ("Windows Registry Editor Version 5.00" or "REGEDIT4",
  UTF-16LE or UTF-8): [KEY] sections, values, [-KEY] and "name"=- deletions,
  ";" comments.
  The whole file is checked before anything is changed.
)HELP"},
};

// Import and export name a file, which may begin with "/" like a switch.
bool TakesFile(const std::string& command) { return command == "import" || command == "export"; }

}  // namespace

// The lookup is exact, so the command must already be lower case. The returned pointer stays valid
// for the whole run because the map is a constant that lives for the whole program.
const char* CommandHelp(const std::string& command) {
  const auto help = kCommandHelp.find(command);
  return help == kCommandHelp.end() ? nullptr : help->second.c_str();
}

KeyName ParseKeyName(const std::string& text) {
  // A leading double backslash names another machine, and it is refused before any root is looked
  // up.
  if (text.rfind("\\\\", 0) == 0) Fail("Remote operations are not supported.");
  const auto sep = text.find('\\');
  // With no backslash, sep is npos and substr takes the whole text as the root, so "HKLM" gives
  // the root HKLM with an empty sub.
  const auto root = ParseRoot(text.substr(0, sep));
  if (!root) Fail("Invalid key name.");
  // Trailing backslashes are stripped, so "HKLM\SOFTWARE\X\\" gives the sub "SOFTWARE\X", and
  // "HKLM\" gives an empty sub, the root itself.
  std::string sub = sep == std::string::npos ? std::string() : text.substr(sep + 1);
  while (!sub.empty() && sub.back() == '\\') sub.pop_back();
  return {*root, sub};
}

Options ParseOptions(const std::string& command, const std::vector<std::string>& args) {
  // i is declared outside the loop so the once and next lambdas share it: their messages quote the
  // current argument, and next advances past the argument it consumes.
  std::size_t i = 0;
  Options o;
  // /reg:32 or /reg:64 and /f or /y set fields that have defaults, so these flags record whether
  // the switch was given, for the repeat check.
  bool viewGiven = false;
  bool forceGiven = false;
  // A switch given twice, or with one that excludes it (/v and /ve, /reg:32 and /reg:64).
  auto once = [&](bool already) {
    if (already) Fail("Invalid syntax. " + args[i] + " repeats or contradicts an earlier switch.");
  };
  for (i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Anything shorter than two characters, or not starting with / or -, is positional, so a lone
    // "-" or "/" counts as positional too.
    if (a.size() < 2 || (a[0] != '/' && a[0] != '-')) {
      o.positional.push_back(a);
      continue;
    }
    // Only the first character is dropped and the rest is upper-cased for matching, so "-reg:32"
    // becomes "REG:32" and "--help" becomes "-HELP".
    const std::string sw = plat::ascii::Upper(a.substr(1));
    auto next = [&]() -> std::string {
      // The following argument is taken as this switch's value whatever it looks like, so "/d -5"
      // stores "-5" as the data.
      if (i + 1 >= args.size()) Fail("Invalid syntax. /" + sw + " needs an argument.");
      return args[++i];
    };
    if (sw == "?" || sw == "-HELP" || sw == "H") {
      o.help = true;
    } else if (sw == "V" && command != "export" && command != "import") {
      once(o.valueName.has_value());
      o.valueName = next();
    } else if (sw == "VE" && command != "export" && command != "import") {
      // /v and /ve share valueName, with "" meaning the default value, so giving both, or either
      // one twice, trips once.
      once(o.valueName.has_value());
      o.valueName = "";
    } else if (sw == "VA" && command == "delete") {
      once(o.allValues);
      o.allValues = true;
    } else if (sw == "S" && command == "query") {
      once(o.recurse);
      o.recurse = true;
    } else if (sw == "S" && command == "add") {
      once(o.separator.has_value());
      o.separator = next();
    } else if (sw == "T" && command == "add") {
      once(o.type.has_value());
      o.type = next();
    } else if (sw == "D" && command == "add") {
      once(o.data.has_value());
      o.data = next();
    } else if ((sw == "F" && (command == "add" || command == "delete")) ||
               (sw == "Y" && command == "export")) {
      once(forceGiven);
      forceGiven = o.force = true;
    } else if (sw == "REG:32" || sw == "REG:64") {
      once(viewGiven);
      viewGiven = true;
      o.view = sw == "REG:32" ? View::Bits32 : View::Bits64;
    } else if (a[0] == '/' && (TakesFile(command) || a.find('/', 1) != std::string::npos)) {
      o.positional.push_back(a);  // a file path, not a switch
    } else {
      Fail("Invalid syntax. Unknown switch " + a + ".");
    }
  }
  // Checked after the loop because /va and /v or /ve may come in either order.
  if (o.valueName && o.allValues) Fail("Invalid syntax. /va cannot be combined with /v or /ve.");
  return o;
}

bool Confirm(const std::string& question, const std::string& refusal) {
  // Without a terminal on standard input, this fails with the refusal message instead of returning
  // false, so the run ends with an error exit and not a silent cancel.
  if (!isatty(STDIN_FILENO)) Fail(refusal);
  // The flush makes the question appear before the program waits for input.
  std::cout << question << ' ' << std::flush;
  std::string answer;
  std::getline(std::cin, answer);
  // Only an answer that starts with y or Y counts as yes. An empty line or end of input leaves
  // answer empty and means no.
  if (!answer.empty() && (answer[0] == 'y' || answer[0] == 'Y')) return true;
  std::cout << "The operation was canceled by the user.\n";
  return false;
}

}  // namespace regtool
