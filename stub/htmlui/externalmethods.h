// The table of script methods that pages call through window.external, and what the methods
// share: the application's parts, the host window and the property store.
//
// Threads: the table is built on the main thread before the window exists and does not change
// once the bridge is attached; the methods run on the UI thread (the main thread). The property
// store (ProductInfo's, with its own lock) may be used from any thread: the jobs exchange values
// with the pages through it.
#pragma once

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

// The parts of the running application the methods use; owned by the application, which
// outlives the table.
struct Application {
  debug::DebugLog& log;
  core::ProductInfo& product;
  const core::CommandLine& commandLine;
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

  // Registers a method; a name registered twice keeps the later function.
  void Register(const std::string& name, MethodFunction function);
  // Ordered by name, ordinal (byte) comparison.
  const std::map<std::string, MethodFunction>& methods() const { return methods_; }

 private:
  Application& app_;
  HtmlWindow* window_ = nullptr;
  HtmlExternal* bridge_ = nullptr;
  std::map<std::string, MethodFunction> methods_;
};

// Checks a call's arguments: no named arguments, exactly `expected.size()` arguments, each of
// the expected type, listed in array order (the last script argument first). Logs the refusal
// at DEBUG ("CheckParamTypes -- DISP_E_BADPARAMCOUNT" or the type-mismatch record) and returns
// DISP_E_BADPARAMCOUNT or DISP_E_TYPEMISMATCH; S_OK when they fit.
HResult CheckParamTypes(debug::DebugLog& log, const DispParams& params,
                        std::initializer_list<VarType> expected);

}  // namespace stubframework::htmlui
