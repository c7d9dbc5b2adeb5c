// The maker's services (stub/services/makerservices.py) running for one test on 127.0.0.1, and
// what they recorded: one JSON object per answered request. Use from the test's main thread
// (the program is ended when that thread ends, see serverprocess.h).
#pragma once

#include <sys/types.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace stubtest {

class MakerServicesRun {
 public:
  using Record = nlohmann::json;

  // Starts the services on the packages of `packages`, keeping their record, console output
  // and error reports in `folder` (made if missing); `options` are further command-line options
  // such as "--slow", "250000". running() says whether they listen.
  MakerServicesRun(const std::string& script, const std::string& folder,
                   const std::string& packages, const std::vector<std::string>& options = {});
  ~MakerServicesRun();
  MakerServicesRun(const MakerServicesRun&) = delete;
  MakerServicesRun& operator=(const MakerServicesRun&) = delete;

  bool running() const { return !base_.empty(); }
  // "http://127.0.0.1:PORT".
  const std::string& Base() const { return base_; }
  std::string PackageUrl(const std::string& name) const { return base_ + "/packages/" + name; }
  std::string ReportsFolder() const { return folder_; }
  // What the program printed (its start-up failure, say).
  std::string Console() const;

  // Every record so far, in the order the answers ended.
  std::vector<Record> Records() const;
  // The records once `done` holds for them: a request is recorded when its answer has gone, a
  // moment after a client that does not read answers has moved on. Gives up after a minute
  // (a bound against a run that never sends) and returns what there is then.
  std::vector<Record> RecordsOnce(const std::function<bool(const std::vector<Record>&)>& done) const;

  // The records of requests whose path (query left out) is `path`.
  static std::vector<Record> ForPath(const std::vector<Record>& records, const std::string& path);
  // The status words of the analytics reports, in order ("started", "completed", ...).
  static std::vector<std::string> AnalyticsStatuses(const std::vector<Record>& records);

 private:
  std::string folder_;
  std::string consoleLog_;
  std::string record_;
  std::string base_;
  pid_t pid_ = -1;
};

}  // namespace stubtest
