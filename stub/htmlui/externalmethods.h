// The table of script methods that pages call through window.external, and what the methods
// share: the application's parts, the host window and the property store.
//
// Threads: the table is built on the main thread before the window exists and does not change
// once the bridge is attached; the methods run on the UI thread (the main thread). The property
// store (ProductInfo's, with its own lock) may be used from any thread: the jobs exchange values
// with the pages through it.
#pragma once

#include <initializer_list>
#include <map>
#include <string>

#include "stub/htmlui/dispatch.h"

namespace stubframework::debug {
class DebugLog;
}
namespace stubframework::core {
class ProductInfo;
class CommandLine;
}

namespace stubframework::htmlui {

class ExternalMethods;
class HtmlExternal;
class HtmlWindow;

// A method: (table, call kind, arguments, result) → result code. `result` may be null (the
// caller wants no result; the method still does its work).
using MethodFunction = HResult (*)(ExternalMethods& table, int callKind, const DispParams& args,
                                   Variant* result);

// The call kind a method accepts, compared with the whole call kind of a call: a plain method
// call (1) or a method call that may also read as a property (3). kAnyCallKind declares a method
// that takes every kind; the page's side of the bridge calls it as a plain method.
inline constexpr int kAnyCallKind = 0;
inline constexpr int kMethodCall = DISPATCH_METHOD;
inline constexpr int kMethodOrGetCall = DISPATCH_METHOD | DISPATCH_PROPERTYGET;

// A method's own test of the call kind, made where the method wants it (some log their name
// first): S_OK when `callKind` is the one `accepted` (or `accepted` is kAnyCallKind), else
// DISP_E_MEMBERNOTFOUND.
HResult CheckCallKind(int callKind, int accepted);

struct MethodEntry {
  MethodFunction function = nullptr;
  int acceptedKind = kMethodCall;  // what the page's side of the bridge calls it with
};

// What pages and jobs add to the run's reports to the maker's services. The application
// provides it. Any thread may call these.
class RunTelemetry {
 public:
  virtual ~RunTelemetry() = default;
  // Sends the user-activity report in the background; a failure is only logged.
  virtual void TrackUserActivity(const std::string& activity) = 0;
  // Lists a file for the error report of a failed run: 0 listed, 201 no path, 202 missing.
  virtual int AddReportFile(const std::string& path) = 0;
};

// The parts of the running application the methods use; owned by the application, which
// outlives the table.
struct Application {
  debug::DebugLog& log;
  core::ProductInfo& product;
  const core::CommandLine& commandLine;
  RunTelemetry* telemetry = nullptr;  // none: nothing is reported
};

class ExternalMethods {
 public:
  explicit ExternalMethods(Application& app);
  virtual ~ExternalMethods();
  ExternalMethods(const ExternalMethods&) = delete;
  ExternalMethods& operator=(const ExternalMethods&) = delete;

  // The host window, or null; the bridge passes it on when it changes.
  virtual void SetWindow(HtmlWindow* window);
  HtmlWindow* window() const { return window_; }

  // The bridge the table is attached to (set by HtmlExternal::Attach), or null.
  HtmlExternal* bridge() const { return bridge_; }
  void SetBridge(HtmlExternal* bridge) { bridge_ = bridge; }

  Application& app() const { return app_; }

  // Registers a method with the call kind it accepts (kMethodCall, kMethodOrGetCall or
  // kAnyCallKind). The kind tells the page's side of the bridge how to call the method; the
  // method itself still refuses any other kind (CheckCallKind), so that a call from elsewhere
  // with the wrong kind does nothing. A name registered twice keeps the later entry.
  void Register(const std::string& name, MethodFunction function, int acceptedKind = kMethodCall);
  // Ordered by name, ordinal (byte) comparison.
  const std::map<std::string, MethodEntry>& methods() const { return methods_; }

 private:
  Application& app_;
  HtmlWindow* window_ = nullptr;
  HtmlExternal* bridge_ = nullptr;
  std::map<std::string, MethodEntry> methods_;
};

// Checks a call's arguments: no named arguments, exactly `expected.size()` arguments, each of
// the expected type, listed in array order (the last script argument first). Logs the refusal
// at DEBUG ("CheckParamTypes -- DISP_E_BADPARAMCOUNT" or the type-mismatch record) and returns
// DISP_E_BADPARAMCOUNT or DISP_E_TYPEMISMATCH; S_OK when they fit.
HResult CheckParamTypes(debug::DebugLog& log, const DispParams& params,
                        std::initializer_list<VarType> expected);

// What every method does before its work: the call kind first (DISP_E_MEMBERNOTFOUND, nothing
// logged), then the arguments (CheckParamTypes, into the table's log).
HResult AcceptCall(ExternalMethods& table, int callKind, int acceptedKind, const DispParams& args,
                   std::initializer_list<VarType> expected);

}  // namespace stubframework::htmlui
