#include "plat/shelllink.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include "plat/process.h"

namespace plat {

namespace {

namespace fs = std::filesystem;

// Documents are opened with the desktop's handler; the bare name marks such a link.
constexpr const char* kOpener = "xdg-open";

// A desktop entry string value: backslash, newline, tab, return escaped; a leading blank as \s.
std::string EscapeValue(const std::string& value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    char c = value[i];
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      case ' ': out += (i == 0) ? "\\s" : " "; break;
      default: out += c;
    }
  }
  return out;
}

std::string UnescapeValue(const std::string& value) {
  std::string out;
  for (std::size_t i = 0; i < value.size(); ++i) {
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    switch (char c = value[++i]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      default: out += c;  // "\\" and anything unknown keep the character
    }
  }
  return out;
}

// One Exec argument: in double quotes when it holds a reserved character, with ", `, $ and the
// backslash escaped inside; "%" doubled everywhere so that it is no field code.
std::string QuoteExecArgument(const std::string& arg) {
  static const std::string kReserved = " \t\n\"'\\><~|&;$*?#()`";
  bool quote = arg.empty() || arg.find_first_of(kReserved) != std::string::npos;
  std::string out = quote ? "\"" : "";
  for (char c : arg) {
    if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) out += '\\';
    out += c;
    if (c == '%') out += '%';
  }
  if (quote) out += '"';
  return out;
}

// The Exec line split back into arguments; field codes (%f, %u ...) are dropped.
std::vector<std::string> SplitExec(const std::string& exec) {
  std::vector<std::string> args;
  std::string current;
  bool inArgument = false;
  bool quoted = false;
  bool fieldCode = false;  // the argument held a field code other than %%
  auto finish = [&] {
    if (inArgument && !fieldCode) args.push_back(current);
    current.clear();
    inArgument = fieldCode = false;
  };
  for (std::size_t i = 0; i < exec.size(); ++i) {
    char c = exec[i];
    if (!quoted && (c == ' ' || c == '\t')) {
      finish();
      continue;
    }
    inArgument = true;
    if (c == '"') {
      quoted = !quoted;
    } else if (quoted && c == '\\' && i + 1 < exec.size()) {
      current += exec[++i];
    } else if (c == '%' && i + 1 < exec.size()) {
      if (exec[++i] == '%') current += '%';
      else fieldCode = true;
    } else {
      current += c;
    }
  }
  finish();
  return args;
}

// A document (or folder) is opened with the desktop's handler; a program runs. A target that
// does not exist yet counts as a program: links are mostly made to programs, and an install
// may write the link before the program's file.
bool IsDocument(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) return false;
  return !S_ISREG(st.st_mode) || access(path.c_str(), X_OK) != 0;
}

std::string ExecLine(const ShellLink& link) {
  std::vector<std::string> argv;
  if (IsDocument(link.target)) argv.push_back(kOpener);
  argv.push_back(link.target);
  if (!link.arguments.empty()) {
    // The arguments are one Windows command-line text; split by its own rule.
    auto split = SplitCommandLine("x " + link.arguments);
    argv.insert(argv.end(), split.begin() + 1, split.end());
  }
  std::string exec;
  for (const auto& arg : argv) {
    if (!exec.empty()) exec += ' ';
    exec += (arg == kOpener) ? arg : QuoteExecArgument(arg);
  }
  return exec;
}

}  // namespace

const char* ShellLinkExtension() { return "desktop"; }

bool SaveShellLink(const ShellLink& link, const std::string& linkFile) {
  if (link.target.empty()) return false;
  std::string name = link.name.empty() ? fs::path(linkFile).stem().string() : link.name;
  std::ostringstream entry;
  entry << "[Desktop Entry]\n"
        << "Type=Application\n"
        << "Name=" << EscapeValue(name) << "\n"
        << "Exec=" << EscapeValue(ExecLine(link)) << "\n";
  if (!link.workingDir.empty()) entry << "Path=" << EscapeValue(link.workingDir) << "\n";
  if (!link.icon.empty()) entry << "Icon=" << EscapeValue(link.icon) << "\n";
  if (!link.description.empty()) entry << "Comment=" << EscapeValue(link.description) << "\n";

  // Written beside the link and renamed over it, so that a link is never half written.
  std::string temp = linkFile + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out << entry.str();
    out.flush();
    if (!out) {
      out.close();
      std::remove(temp.c_str());
      return false;
    }
  }
  // Executable, so that desktops trust and run it.
  if (chmod(temp.c_str(), 0755) != 0 || std::rename(temp.c_str(), linkFile.c_str()) != 0) {
    std::remove(temp.c_str());
    return false;
  }
  return true;
}

std::optional<ShellLink> LoadShellLink(const std::string& linkFile) {
  std::ifstream in(linkFile, std::ios::binary);
  if (!in) return std::nullopt;
  ShellLink link;
  std::string exec;
  bool inMainGroup = false;
  bool sawMainGroup = false;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      inMainGroup = (line == "[Desktop Entry]");
      sawMainGroup = sawMainGroup || inMainGroup;
      continue;
    }
    if (!inMainGroup) continue;
    auto eq = line.find('=');
    if (eq == std::string::npos) continue;
    std::string key = line.substr(0, eq);
    while (!key.empty() && key.back() == ' ') key.pop_back();
    std::size_t start = line.find_first_not_of(' ', eq + 1);
    std::string value = UnescapeValue(start == std::string::npos ? "" : line.substr(start));
    if (key == "Name") link.name = value;
    else if (key == "Exec") exec = value;
    else if (key == "Path") link.workingDir = value;
    else if (key == "Icon") link.icon = value;
    else if (key == "Comment") link.description = value;
  }
  if (!sawMainGroup) return std::nullopt;
  auto argv = SplitExec(exec);
  std::size_t first = (argv.size() >= 2 && argv[0] == kOpener) ? 1 : 0;
  if (argv.size() <= first) return std::nullopt;
  link.target = argv[first];
  std::vector<std::string> rest(argv.begin() + first + 1, argv.end());
  if (!rest.empty()) {
    // Back into one command-line text; the leading "x " stands for the program name.
    rest.insert(rest.begin(), "x");
    link.arguments = JoinCommandLine(rest).substr(2);
  }
  return link;
}

}  // namespace plat
