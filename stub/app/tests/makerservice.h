// The maker's services (stub/services/makerservices.py) running on 127.0.0.1 for one test: started
// in the constructor, ended (SIGTERM, then waited for) in the destructor. Only the test's own
// thread may use an object.
#pragma once

#include <string>
#include <vector>

#include "plat/process.h"

namespace stubtest {

class MakerService {
 public:
  // Serves `packages` under /packages/ and records every request in `folder`/requests.jsonl;
  // `extra` are further options such as {"--down", "/packages/Figmora.zip"}. The folder must exist.
  MakerService(const std::string& script, const std::string& packages, const std::string& folder,
               const std::vector<std::string>& extra = {});
  ~MakerService();
  MakerService(const MakerService&) = delete;
  MakerService& operator=(const MakerService&) = delete;

  // "http://127.0.0.1:PORT", empty when the service did not start.
  const std::string& base() const { return base_; }
  // The recorded requests, one JSON text a line.
  std::string Requests() const;
  // The error reports kept so far (report-N.zip in the folder).
  int ReportCount() const;

 private:
  std::string folder_;
  std::string base_;
  plat::Process process_;
};

}  // namespace stubtest
