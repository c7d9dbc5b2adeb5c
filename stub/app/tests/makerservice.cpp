/*
 * Runs the maker's services script under python3 as a child process and learns its address from
 * what it prints. The constructor polls the console file until a whole 'listening on' line
 * appears, the process ends, or 20 s pass. Requests and ReportCount read the files the service
 * writes in the folder, and the destructor ends the process and reaps it.
 */
#include "makerservice.h"

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "stubrun.h"

namespace stubtest {

namespace fs = std::filesystem;

namespace {

constexpr const char* kListening = "listening on ";
// The service says where it listens within a moment; 20 s covers a loaded machine.
constexpr int kStartPolls = 400;
constexpr auto kPollPause = std::chrono::milliseconds(50);

}  // namespace

MakerService::MakerService(const std::string& script, const std::string& packages,
                           const std::string& folder, const std::vector<std::string>& extra)
    : folder_(folder) {
  const std::string output = folder + "/service.out";
  // The shell only redirects the first line's stream to a file, then becomes the service.
  std::vector<std::string> argv = {"/bin/sh", "-c", "out=$1; shift; exec \"$@\" >\"$out\"", "sh", output,
                                   "python3", "-u", script, "--record", folder + "/requests.jsonl",
                                   "--packages", packages};
  argv.insert(argv.end(), extra.begin(), extra.end());
  process_ = plat::Process::Start(argv);
  // When the process fails to start, base_ stays empty.
  if (!process_.valid()) return;
  for (int poll = 0; poll < kStartPolls && base_.empty(); ++poll) {
    const std::string text = ReadFile(output);
    const std::size_t at = text.find(kListening);
    const std::size_t end = at == std::string::npos ? at : text.find('\n', at);
    if (end != std::string::npos) {
      const std::size_t start = at + std::char_traits<char>::length(kListening);
      base_ = text.substr(start, end - start);
      break;
    }
    // When the service ends without announcing itself, the wait stops with base_ still empty.
    if (process_.TryWait()) break;
    std::this_thread::sleep_for(kPollPause);
  }
}

MakerService::~MakerService() {
  if (!process_.valid()) return;
  // A process that has already ended is not signalled; Wait reaps it either way.
  if (!process_.TryWait()) kill(process_.pid(), SIGTERM);
  process_.Wait();
}

std::string MakerService::Requests() const { return ReadFile(folder_ + "/requests.jsonl"); }

int MakerService::ReportCount() const {
  int count = 0;
  std::error_code ec;
  // Because the error code is passed, a missing folder counts 0 instead of throwing.
  for (const auto& entry : fs::directory_iterator(folder_, ec)) {
    const std::string name = entry.path().filename().string();
    // 'report-2.zip' counts, while 'report-2.zip.part' and 'crash.zip' do not.
    if (name.rfind("report-", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".zip") ++count;
  }
  return count;
}

}  // namespace stubtest
