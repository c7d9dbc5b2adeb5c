/*
 * Builds one shell command per run that changes into the sandbox, passes the wizard's test script
 * and message box answers through the environment, and starts the program with standard input from
 * /dev/null and standard error into errors.txt. When the shell returns, Collect reads the three
 * files the run leaves in the sandbox and splits the dump file into one block per page. RunBeside
 * does the same with a second command running in the background and waits for both. The free
 * helpers write files and registry values, list files and poll for conditions.
 */
#include "wizard_run.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "plat/process.h"

namespace fs = std::filesystem;

namespace wizard_test {

namespace {

// Wraps the text in single quotes for sh and turns each quote inside into '\'' (close, escaped
// quote, reopen), so it's becomes 'it'\''s'.
std::string Quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A new block starts at each line beginning with "page ", and lines before the first such line
// open a block of their own, so no line is dropped.
std::vector<std::string> DumpBlocks(const std::string& text) {
  std::vector<std::string> blocks;
  for (const std::string& line : Lines(text)) {
    if (line.rfind("page ", 0) == 0 || blocks.empty()) blocks.emplace_back();
    blocks.back() += line + "\n";
  }
  return blocks;
}

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  // The search goes on after the inserted text, so a replacement that contains `from` is not
  // replaced again.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

}  // namespace

WizardResult WizardTest::Run(const std::string& script, const std::string& answers,
                             const std::vector<std::string>& args, const std::string& program) {
  // exec leaves no shell between RunShell and env, which then starts the program.
  std::string command = "cd " + Quote(sandbox_.root()) + " && exec env";
  // DUMP becomes the dump file's full path before the whole setting is quoted.
  command += " " + Quote("WIZSETUP_TEST_SCRIPT=" + ReplaceAll(script, "DUMP", DumpFile()));
  command += " " + Quote("PLAT_MSGBOX_ANSWERS=" + answers);
  command += " " + Quote("PLAT_MSGBOX_LOG=" + sandbox_.path("questions.txt"));
  command += " " + Quote(program.empty() ? Wizsetup() : program);  // setpriv finds it on PATH
  for (const std::string& arg : args) command += " " + Quote(arg);
  // With no input, nothing can reach the program through standard input.
  command += " </dev/null 2>" + Quote(sandbox_.path("errors.txt"));
  return Collect(plat::RunShell(command));
}

WizardResult WizardTest::RunBeside(const std::string& beside, const std::string& script,
                                   const std::string& answers) {
  // The side command runs in the background; the program runs in the foreground without exec,
  // because the shell must still wait afterwards.
  std::string command = "cd " + Quote(sandbox_.root()) + " && { sh -c " +
                        Quote(ReplaceAll(beside, "DUMP", DumpFile())) + " & } && env";
  command += " " + Quote("WIZSETUP_TEST_SCRIPT=" + ReplaceAll(script, "DUMP", DumpFile()));
  command += " " + Quote("PLAT_MSGBOX_ANSWERS=" + answers);
  command += " " + Quote("PLAT_MSGBOX_LOG=" + sandbox_.path("questions.txt"));
  command += " " + Quote(Wizsetup());
  command += " </dev/null 2>" + Quote(sandbox_.path("errors.txt"));
  // The program's status is kept, the side command is waited for so it cannot outlive the run, and
  // the program's status is returned; the side command's own status is dropped.
  command += "; status=$?; wait; exit $status";
  return Collect(plat::RunShell(command));
}

WizardResult WizardTest::Collect(int exitCode) {
  WizardResult result;
  result.exitCode = exitCode;
  result.errors = ReadFile(sandbox_.path("errors.txt"));
  // One question per line, in the order they were asked.
  result.questions = Lines(ReadFile(sandbox_.path("questions.txt")));
  result.pages = DumpBlocks(ReadFile(DumpFile()));
  return result;
}

std::string Wizsetup() { return WIZSETUP; }



void WriteString(plat::reg::Root root, const std::string& key, const std::string& value,
                 const std::string& data) {
  ASSERT_TRUE(plat::testing::WriteString(root, key, value, data)) << key;
}


void WriteFile(const std::string& path, const std::string& content) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << content;
}

std::vector<std::string> FilesBelow(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code ec;
  // The error_code form stops quietly at a missing or unreadable folder, so that case gives an
  // empty or partial list instead of an exception.
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // Folders are not listed, only what lies in them, named relative to `folder`.
    if (!it->is_directory()) files.push_back(fs::relative(it->path(), folder).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

bool WaitUntil(const std::function<bool()>& done, int seconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (!done()) {
    // Once past the deadline, one last check lets a condition that became true during the final
    // sleep still count.
    if (std::chrono::steady_clock::now() > deadline) return done();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

std::string LineStartingWith(const std::string& block, const std::string& prefix) {
  for (const std::string& line : Lines(block)) {
    // rfind at position 0 checks for a prefix; the first matching line wins.
    if (line.rfind(prefix, 0) == 0) return line;
  }
  return "";
}

}  // namespace wizard_test
