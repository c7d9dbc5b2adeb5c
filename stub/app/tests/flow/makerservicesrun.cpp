#include "makerservicesrun.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "serverprocess.h"
#include "testfiles.h"

namespace stubtest {

namespace {

constexpr auto kPoll = std::chrono::milliseconds(50);
// 60 × 20 polls of 50 ms make one minute, the bound of every wait here.
constexpr int kPollsPerMinute = 60 * 20;

// "/v1/logAnalytics?a=1" becomes "/v1/logAnalytics"; a target without '?' is kept whole.
std::string PathOf(const std::string& target) { return target.substr(0, target.find('?')); }

}  // namespace

MakerServicesRun::MakerServicesRun(const std::string& script, const std::string& folder,
                                   const std::string& packages,
                                   const std::vector<std::string>& options)
    : folder_(folder), consoleLog_(folder + "/console.txt"), record_(folder + "/requests.jsonl") {
  std::filesystem::create_directories(folder_);
  std::vector<std::string> argv{"python3", script, "--record", record_, "--packages", packages};
  argv.insert(argv.end(), options.begin(), options.end());
  pid_ = plat::testing::StartServerProcess(argv, consoleLog_);
  // When the server did not start, base_ stays empty and no wait is spent.
  if (pid_ < 0) return;
  // The first line says where it listens; the bound is against a program that never starts.
  const std::string mark = "listening on ";
  for (int i = 0; i < kPollsPerMinute; ++i) {
    const std::string console = Console();
    const std::size_t at = console.find(mark);
    // The address is taken only once its line has ended, so a partly written address is never
    // read; when no mark is found, this find from npos also yields npos.
    const std::size_t end = console.find('\n', at);
    if (at != std::string::npos && end != std::string::npos) {
      // For "listening on host:port\n" the base is "host:port".
      base_ = console.substr(at + mark.size(), end - at - mark.size());
      return;
    }
    std::this_thread::sleep_for(kPoll);
  }
}

MakerServicesRun::~MakerServicesRun() { plat::testing::StopServerProcess(pid_); }

std::string MakerServicesRun::Console() const { return plat::testing::ReadFile(consoleLog_); }

std::vector<MakerServicesRun::Record> MakerServicesRun::Records() const {
  std::vector<Record> records;
  std::istringstream lines(plat::testing::ReadFile(record_));
  for (std::string line; std::getline(lines, line);) {
    // A line still being written has no end yet and fails to parse: it is left for later.
    Record record = Record::parse(line, nullptr, /*allow_exceptions=*/false);
    if (!record.is_discarded()) records.push_back(std::move(record));
  }
  return records;
}

std::vector<MakerServicesRun::Record> MakerServicesRun::RecordsOnce(
    const std::function<bool(const std::vector<Record>&)>& done) const {
  std::vector<Record> records = Records();
  // The predicate is tested before every sleep; after a minute the latest records are returned
  // even if it never held.
  for (int i = 0; i < kPollsPerMinute && !done(records); ++i) {
    std::this_thread::sleep_for(kPoll);
    records = Records();
  }
  return records;
}

std::vector<MakerServicesRun::Record> MakerServicesRun::ForPath(
    const std::vector<Record>& records, const std::string& path) {
  std::vector<Record> found;
  for (const Record& record : records) {
    // A record without "path" reads as "" and matches only an empty path.
    if (PathOf(record.value("path", "")) == path) found.push_back(record);
  }
  return found;
}

std::vector<std::string> MakerServicesRun::AnalyticsStatuses(const std::vector<Record>& records) {
  std::vector<std::string> statuses;
  for (const Record& record : ForPath(records, "/v1/logAnalytics")) {
    const std::string xml = record.value("xml", "");
    const std::size_t open = xml.find("<status>");
    const std::size_t close = xml.find("</status>");
    // 8 is the length of "<status>": for "<status>ok</status>", open is 0 and close is 10, giving
    // substr(8, 2), which is "ok". Only the first status element of each record is taken.
    if (open != std::string::npos && close != std::string::npos && close > open)
      statuses.push_back(xml.substr(open + 8, close - open - 8));
  }
  return statuses;
}

}  // namespace stubtest
