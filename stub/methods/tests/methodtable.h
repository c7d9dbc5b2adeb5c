// A run's application parts in a sandbox and the product's method table over them, for calling
// the script methods as the bridge does.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "sandbox.h"
#include "stub/core/commandline.h"
#include "stub/core/debuglog.h"
#include "stub/core/productinfo.h"
#include "stub/methods/myexternalmethods.h"

namespace stubframework::testing {

struct CallOutcome {
  htmlui::HResult hr = 0;
  htmlui::Variant result;
};

class MethodTable {
 public:
  // The registry, folders and the log live in the sandbox, which must outlive this.
  explicit MethodTable(const std::string& commandLine = "webstub.exe run=1");

  // Calls the method as the bridge would, with the arguments in script order.
  CallOutcome Call(const std::string& name, int callKind, std::vector<htmlui::Variant> scriptArgs);
  // The log's records written since the last call of this function.
  std::string NewRecords();

  core::ProductInfo& product() { return product_; }
  myexternalmethods::MyExternalMethods& table() { return *table_; }
  debug::DebugLog& log() { return log_; }
  htmlui::Application& app() { return app_; }

 private:
  debug::DebugLog log_;
  core::ProductInfo product_;
  core::CommandLine commandLine_;
  htmlui::Application app_;
  std::unique_ptr<myexternalmethods::MyExternalMethods> table_;
  std::size_t recordsRead_ = 0;
};

// Each record's message on a line of its own, without the time and level prefix.
std::string Messages(const std::string& records);

}  // namespace stubframework::testing
