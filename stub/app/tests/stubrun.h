// Running copies of the stub program in a test's sandbox and reading what they leave behind.
#pragma once

#include <string>
#include <vector>

namespace stubtest {

// The program `built` copied to `target` (its folders made); with `cutPackage` its appended
// page package is cut short, so that its pages cannot be unpacked.
void CopyProgram(const std::string& built, const std::string& target, bool cutPackage = false);

// Runs the program with the arguments and waits: its exit code (-1 when it could not start).
int Run(const std::vector<std::string>& argv);

// The files in "<temporary folder>/Figmora_log/": the log copies of the run copies.
std::vector<std::string> LogCopies(const std::string& tempFolder);
// The log copies' content, one after another.
std::string AllLogCopies(const std::string& tempFolder);

// What is left in the temporary folder besides the log copies' folder.
std::vector<std::string> LeftInTemp(const std::string& tempFolder);

std::string ReadFile(const std::string& path);

// Where the runs of this sandbox send their reports: "off" switches them off (tests never reach
// the maker's real services), or a service base such as "http://127.0.0.1:8080".
void SetAnalyticsService(const std::string& base);

// What the run copy recorded under `label` ("Command line", "Program"), "" when nothing.
std::string Recorded(const std::string& log, const std::string& label);

}  // namespace stubtest
