/*
 * Writes a job for the test page under HKCU\SOFTWARE\StubTest and reads back what the page
 * recorded under its Result subkey. The 'calls' text becomes PageCall values, which PageRun sorts
 * into progress and final calls. The tests call WriteJob before starting the program and
 * ReadPageRun after it has ended. Publish, WriteInstaller and CrcOf prepare the packages and
 * values that a job names.
 */
#include "pagejob.h"

#include <cstdio>
#include <cstdint>
#include <cstdlib>

#include <zlib.h>

#include "plat/process.h"
#include "plat/registry.h"
#include "regread.h"
#include "testfiles.h"

namespace stubtest {

namespace {

constexpr const char* kJobKey = "SOFTWARE\\StubTest";
constexpr const char* kResultKey = "SOFTWARE\\StubTest\\Result";
// This is the status of a progress call; every other status counts as final.
constexpr int kRunning = 10;

// A missing value reads as empty.
std::string Result(const std::string& name) {
  return plat::testing::ReadString(plat::reg::Root::CurrentUser, kResultKey, name).value_or("");
}

}  // namespace

std::vector<PageCall> PageRun::Finals() const {
  std::vector<PageCall> finals;
  for (const auto& call : calls)
    if (call.status != kRunning) finals.push_back(call);
  return finals;
}

int PageRun::ProgressCalls() const {
  return static_cast<int>(calls.size() - Finals().size());
}

// Statuses 10,10,0 hold, while 10,0,10 fails at its third call; a run with no calls at all also
// holds.
bool PageRun::NoProgressAfterFinal() const {
  bool ended = false;
  for (const auto& call : calls) {
    if (ended && call.status == kRunning) return false;
    ended = ended || call.status != kRunning;
  }
  return true;
}

void WriteJob(const std::map<std::string, std::string>& values) {
  plat::reg::Key software;
  if (plat::reg::Key::Open(plat::reg::Root::CurrentUser, "SOFTWARE", plat::reg::Access::Write,
                           plat::reg::View::Bits64, software) == plat::kSuccess) {
    // Dropping the whole key also drops its Result subkey, so no result of an earlier run is read
    // back. When SOFTWARE does not open, the values are written over whatever is there.
    software.DeleteTree("StubTest");
  }
  for (const auto& [name, value] : values)
    plat::testing::WriteString(plat::reg::Root::CurrentUser, kJobKey, name, value);
}

std::vector<PageCall> ParseCalls(const std::string& text) {
  std::vector<PageCall> calls;
  std::size_t at = 0;
  while (at < text.size()) {
    // The last piece has no ';', so find gives npos and end becomes the end of the text.
    const std::size_t end = std::min(text.find(';', at), text.size());
    PageCall call;
    // '10,100,20;0,100,100' gives two calls; a piece without three numbers is skipped.
    if (std::sscanf(text.substr(at, end - at).c_str(), "%d,%d,%d", &call.status, &call.total,
                    &call.current) == 3) {
      calls.push_back(call);
    }
    at = end + 1;
  }
  return calls;
}

PageRun ReadPageRun() {
  PageRun run;
  run.calls = ParseCalls(Result("calls"));
  run.final = Result("final");
  run.error = Result("error");
  const std::string elapsed = Result("elapsedMs");
  // Without a recorded time, elapsedMs stays -1.
  if (!elapsed.empty()) run.elapsedMs = std::atoll(elapsed.c_str());
  return run;
}

namespace {

// Runs a tool quietly (its output would only crowd the tests' output); whether it succeeded.
bool RunQuietly(const std::vector<std::string>& argv) {
  plat::Process process = plat::Process::StartWithoutStreams(argv);
  return process.valid() && process.Wait() == 0;
}

}  // namespace

bool Publish(const std::string& binDir, const std::string& sourceDir, const std::string& file,
             bool meta) {
  // The meta is written first; when blockmeta fails, pkgsign does not run.
  if (meta && !RunQuietly({binDir + "/blockmeta", file})) return false;
  return RunQuietly({binDir + "/pkgsign", "sign", sourceDir + "/stub/keys/dev-signing.pem", file});
}

bool WriteInstaller(const std::string& path, int exitCode, const std::string& mark) {
  std::string script = "#!/bin/sh\n";
  if (!mark.empty()) script += "echo ran >> '" + mark + "'\n";
  script += "exit " + std::to_string(exitCode) + "\n";
  return plat::testing::WriteFile(path, script, /*executable=*/true);
}

std::string CrcOf(const std::string& content) {
  // crc32(0, Z_NULL, 0) gives zlib's starting value; the result is printed as a 32-bit unsigned
  // number.
  const uLong crc = crc32(crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef*>(content.data()),
                          static_cast<uInt>(content.size()));
  return std::to_string(static_cast<std::uint32_t>(crc));
}

}  // namespace stubtest
