// The application object of a run copy: the parts of a run, made in the order each needs the
// ones before (log, product record, pages, reports, bridge, instance lock) and taken down in the
// order that lets each part still use those it relies on.
//
// Threads: made, used and destroyed on the main thread.
#pragma once

#include <memory>
#include <optional>

#include "plat/singleinstance.h"
#include "stub/app/runreports.h"
#include "stub/core/commandline.h"
#include "stub/core/debuglog.h"
#include "stub/core/productinfo.h"
#include "stub/core/uipackage.h"
#include "stub/htmlui/externalmethods.h"
#include "stub/htmlui/htmlexternal.h"

namespace stubframework::app {

class StubApp {
 public:
  // `commandLine` outlives the application. `lock`: the instance lock, none when it could not
  // be taken at all (the run goes on then, as the only one it can know of).
  StubApp(const core::CommandLine& commandLine, std::optional<plat::InstanceLock> lock);
  // Reports, pages (their folder goes), product record, log (its folder goes), instance lock,
  // bridge last.
  ~StubApp();
  StubApp(const StubApp&) = delete;
  StubApp& operator=(const StubApp&) = delete;

  debug::DebugLog& log() { return *log_; }
  core::ProductInfo& product() { return *product_; }
  core::UiPackage& package() { return *package_; }
  RunReports& reports() { return *reports_; }
  htmlui::HtmlExternal& bridge() { return *bridge_; }
  // What the script methods use.
  htmlui::Application& application() { return *application_; }

 private:
  std::unique_ptr<debug::DebugLog> log_;
  std::unique_ptr<core::ProductInfo> product_;
  std::unique_ptr<core::UiPackage> package_;
  std::unique_ptr<RunReports> reports_;
  std::unique_ptr<htmlui::HtmlExternal> bridge_;
  std::optional<plat::InstanceLock> lock_;
  std::unique_ptr<htmlui::Application> application_;
};

}  // namespace stubframework::app
