/*
 * The destructor overrides the default reverse-declaration order, so the instance lock and the
 * bridge are released after the log rather than before the reports.
 */
#include "stub/app/stubapp.h"

#include "plat/folders.h"

namespace stubframework::app {

// Members are built in declaration order, so log_, product_ and reports_ already exist when later
// members receive references or pointers to them; reordering the fields would hand those out
// before they are made.
StubApp::StubApp(const core::CommandLine& commandLine, std::optional<plat::InstanceLock> lock)
    : log_(std::make_unique<debug::DebugLog>()),
      product_(std::make_unique<core::ProductInfo>()),
      package_(std::make_unique<core::UiPackage>(*log_)),
      reports_(MakeRunReports(*product_, *log_)),
      bridge_(std::make_unique<htmlui::HtmlExternal>()),
      lock_(std::move(lock)),
      application_(std::make_unique<htmlui::Application>(htmlui::Application{*log_, *product_, commandLine, reports_.get()})) {
  product_->SetPassThrough(commandLine.passThrough());
  log_->WriteText(debug::kDebug, "Program: " + plat::ExecutablePath());
  log_->WriteText(debug::kDebug, "Command line: " + commandLine.raw());
}

// The application goes first because it holds references to the log, the product record and the
// reports.
StubApp::~StubApp() {
  application_.reset();
  reports_.reset();
  package_.reset();
  product_.reset();
  log_.reset();
  lock_.reset();
  bridge_.reset();
}

}  // namespace stubframework::app
