// setup.exe: the setup program of the sample graphics suite Figmora, which the stub downloads and
// runs. It installs a few files into the user's program folder and a menu entry, asks nothing,
// reports progress on standard output (nothing with "/qn") and into a log file when asked.
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "installsteps.h"
#include "setupoptions.h"

namespace {

namespace fs = std::filesystem;
using figmora::SetupOptions;

// A ZIP package carries more files in this folder beside setup.exe.
constexpr const char* kExtraFilesFolder = "Files";
// Above this many files in the Files folder, FilesBelow returns a problem and the run fails before
// anything is written.
constexpr std::size_t kExtraFilesLimit = 10000;

constexpr const char* kUsage =
    "Usage: setup.exe [/qn] [/log FILE | /L*v FILE] [INSTALLDIR=DIR] [LAUNCHONEXIT=TEXT]\n"
    "                 [EXITCODE=N] [NAME=VALUE ...]\n"
    "Installs the Figmora sample suite into DIR (default ~/.local/opt/Figmora) and its menu entry\n"
    "into $XDG_DATA_HOME/applications.\n"
    "  /qn           nothing on standard output (the log still gets everything)\n"
    "  /log FILE     appends what it does to FILE (also /l, /lv, /L*v)\n"
    "  LAUNCHONEXIT  recorded in the log; nothing is started\n"
    "  EXITCODE=N    ends with N: after installing for 0, 3010 and 1641, without installing\n"
    "                for any other N\n"
    "Other NAME=VALUE properties are accepted and logged.\n"
    "Exit codes: 0 installed, 1603 installation failed, 1622 the log cannot be opened,\n"
    "1639 a wrong command line (the parent sees the low 8 bits of each).\n";

// Progress and errors: on the terminal (progress not with /qn) and in the log file.
class Report {
 public:
  explicit Report(bool quiet) : quiet_(quiet) {}

  // The log is opened for appending, so repeated runs with the same /log file keep the earlier
  // lines. False when the file cannot be opened.
  bool OpenLog(const std::string& path) {
    log_.open(path, std::ios::app);
    return static_cast<bool>(log_);
  }
  // Progress goes to standard output only without /qn, but always to the log when one is open.
  // Standard output is flushed after each line, so a parent reading through a pipe sees it at
  // once.
  void Line(const std::string& text) {
    if (!quiet_) std::printf("%s\n", text.c_str());
    std::fflush(stdout);
    Log("INFO", text);
  }
  // Errors reach standard error even with /qn.
  void Error(const std::string& text) {
    std::fprintf(stderr, "setup.exe: %s\n", text.c_str());
    Log("ERROR", text);
  }

 private:
  // Each line gets a UTC timestamp and is flushed, so the log holds everything up to an abrupt
  // end. Without an open log nothing is written.
  void Log(const char* level, const std::string& text) {
    if (!log_.is_open()) return;
    char stamp[32];
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &parts);
    log_ << "[" << stamp << " " << level << "] " << text << "\n" << std::flush;
  }

  const bool quiet_;
  std::ofstream log_;
};

// /proc/self/exe gives the running program's real path even when it was started through a link or
// from PATH. If it cannot be read, argv[0] is made absolute against the current folder.
fs::path OwnFolder(const char* argv0) {
  std::error_code code;
  const fs::path self = fs::read_symlink("/proc/self/exe", code);
  return code ? fs::absolute(argv0).parent_path() : self.parent_path();
}

int Run(const SetupOptions& options, const fs::path& ownFolder, Report& report) {
  if (!options.launchOnExit.empty()) report.Line("Launch on exit: " + options.launchOnExit + " (recorded; nothing started)");
  for (const auto& [name, value] : options.otherProperties) report.Line("Property " + name + "=" + value);
  // An EXITCODE other than 0, 1641 or 3010 ends the run here, before the extra files are read or
  // anything is written; e.g. EXITCODE=1603 returns 1603.
  if (options.exitCode && !figmora::ExitCodeMeansInstalled(*options.exitCode)) {
    report.Line("EXITCODE=" + std::to_string(*options.exitCode) + ": ending without installing");
    return static_cast<int>(*options.exitCode);
  }

  // A given INSTALLDIR is made absolute against the current folder and normalized, so a/../b ends
  // in b.
  const fs::path installDir = options.installDir.empty() ? figmora::DefaultInstallDir()
                                                         : fs::absolute(options.installDir).lexically_normal();
  std::string problem;
  std::vector<figmora::InstallFile> files = figmora::BuiltInFiles();
  // A missing Files folder just adds nothing. Only a read error or too many files set `problem`
  // and stop the run.
  auto extra = figmora::FilesBelow(ownFolder / kExtraFilesFolder, kExtraFilesLimit, problem);
  if (!problem.empty()) {
    report.Error(problem);
    return figmora::kExitInstallFailure;
  }
  files.insert(files.end(), extra.begin(), extra.end());

  report.Line("Installing Figmora into " + installDir.string());
  // total is at least 1 because of the menu entry, so the division is defined; e.g. done 1 of 4
  // prints 25%.
  const auto progress = [&](std::size_t done, std::size_t total, const std::string& name) {
    report.Line("[" + std::to_string(done) + "/" + std::to_string(total) + "] " +
                std::to_string(done * 100 / total) + "% " + name);
  };
  if (!figmora::Install(installDir, files, progress, problem)) {
    report.Error(problem);
    report.Error("Figmora was not installed");
    return figmora::kExitInstallFailure;
  }
  report.Line("Figmora is installed");
  // An EXITCODE that installs (0, 3010 or 1641) becomes the exit code after a successful install.
  return options.exitCode ? static_cast<int>(*options.exitCode) : figmora::kExitSuccess;
}

}  // namespace

int main(int argc, char** argv) {
  std::string problem;
  const auto options = figmora::ParseSetupOptions(std::vector<std::string>(argv + 1, argv + argc), problem);
  if (!options) {
    std::fprintf(stderr, "setup.exe: %s\n%s", problem.c_str(), kUsage);
    return figmora::kExitInvalidCommandLine;
  }
  // Help wins over every other option and is printed even when properties are given; nothing is
  // logged.
  if (options->help) {
    std::fputs(kUsage, stdout);
    return figmora::kExitSuccess;
  }
  Report report(options->quiet);
  // When the log cannot be opened, the error goes to standard error only.
  if (!options->logPath.empty() && !report.OpenLog(options->logPath)) {
    report.Error("cannot open the log file " + options->logPath);
    return figmora::kExitLogFailure;
  }
  const int code = Run(*options, OwnFolder(argv[0]), report);
  // This last line also reaches the log, whichever way Run ended.
  report.Line("Exit code " + std::to_string(code));
  return code;
}
