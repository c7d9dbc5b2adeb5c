// Running one job through the job pages of `webstub_jobpages` (tests/jobpages/Load.html): the
// instructions that the page reads from the registry, what it records there, and publishing a
// package as the maker does (block-hash meta and signature beside it).
#pragma once

#include <map>
#include <string>
#include <vector>

namespace stubtest {

struct PageCall {
  int status = 0;
  int total = 0;
  int current = 0;
  bool operator==(const PageCall&) const = default;
};

// What the page recorded: every call of its function in order, the first final status, the
// time from starting the job to that call, and a refused call or the page's watchdog.
struct PageRun {
  std::vector<PageCall> calls;
  std::string final;
  std::string error;
  long long elapsedMs = -1;

  std::vector<PageCall> Finals() const;
  int ProgressCalls() const;
  // Whether every progress call came before the first final call.
  bool NoProgressAfterFinal() const;
};

// Replaces the page's instructions (and its earlier results) with `values` under
// HKCU\SOFTWARE\StubTest.
void WriteJob(const std::map<std::string, std::string>& values);
PageRun ReadPageRun();
std::vector<PageCall> ParseCalls(const std::string& text);

// Signs `file` with the development key (`<file>.sig`) through pkgsign; with `meta` also writes
// its block-hash meta (`<file>.meta`) through blockmeta. False when a tool failed.
bool Publish(const std::string& binDir, const std::string& sourceDir, const std::string& file,
             bool meta = true);

// Writes `path` as an executable shell script standing in for an installer (`setup.exe`): it
// appends a line to `mark` when one is given, and ends with `exitCode`.
bool WriteInstaller(const std::string& path, int exitCode, const std::string& mark = {});

// The CRC-32 of `content` as the page passes it (unsigned decimal).
std::string CrcOf(const std::string& content);

}  // namespace stubtest
