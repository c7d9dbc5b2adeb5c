/*
 * Helpers for the stub program tests: they copy the built program into a sandbox path, run it and
 * wait, then inspect what its runs leave in the temporary folder. Log copies are read from its
 * "Figmora_log" subfolder, and Recorded pulls one labelled value out of their joined text. Folder
 * listings pass an error_code, so a missing folder gives an empty result instead of an exception.
 */
#include "stubrun.h"

#include "regread.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "plat/process.h"

namespace stubtest {

namespace fs = std::filesystem;

void CopyProgram(const std::string& built, const std::string& target, bool cutPackage) {
  fs::create_directories(fs::path(target).parent_path());
  fs::copy_file(built, target, fs::copy_options::overwrite_existing);
  if (cutPackage) fs::resize_file(target, fs::file_size(target) - 64);  // its end record goes
}

int Run(const std::vector<std::string>& argv) {
  plat::Process process = plat::Process::Start(argv);
  // An empty optional from Wait also maps to -1, the same as a process that never started.
  return process.valid() ? process.Wait().value_or(-1) : -1;
}

std::vector<std::string> LogCopies(const std::string& tempFolder) {
  std::vector<std::string> files;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(fs::path(tempFolder) / "Figmora_log", ec))
    files.push_back(entry.path().string());
  // Sorted by path, so AllLogCopies joins the files in name order rather than in listing order.
  std::sort(files.begin(), files.end());
  return files;
}

std::string AllLogCopies(const std::string& tempFolder) {
  std::string all;
  for (const auto& file : LogCopies(tempFolder)) all += ReadFile(file);
  return all;
}

std::vector<std::string> LeftInTemp(const std::string& tempFolder) {
  std::vector<std::string> left;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(tempFolder, ec)) {
    // The log copies' folder is left out, so an empty result means the run removed everything else
    // it made.
    if (entry.path().filename() != "Figmora_log") left.push_back(entry.path().filename().string());
  }
  return left;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Recorded(const std::string& log, const std::string& label) {
  // For the label "Program" the mark is "] Program: ", and the value runs to the next newline;
  // without one, npos - start takes the rest of the text. Only the first match counts.
  const std::string mark = "] " + label + ": ";
  const std::size_t at = log.find(mark);
  if (at == std::string::npos) return "";
  const std::size_t start = at + mark.size();
  return log.substr(start, log.find('\n', start) - start);
}

void SetAnalyticsService(const std::string& base) {
  plat::testing::WriteString(plat::reg::Root::CurrentUser, "SOFTWARE\\Tessaly\\stubframework\\Figmora\\20",
                             "analytics_url", base);
}

}  // namespace stubtest
