// A small method table for the bridge's tests, on a real log and product record in a sandbox.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sandbox.h"
#include "stub/core/commandline.h"
#include "stub/core/debuglog.h"
#include "stub/core/productinfo.h"
#include "stub/htmlui/externalmethods.h"
#include "stub/htmlui/htmlexternal.h"
#include "testfiles.h"

namespace stubframework::htmlui::testing {

// Methods in the catalogue's manner: each checks its call kind and its arguments itself.
class TestTable : public ExternalMethods {
 public:
  explicit TestTable(Application& app) : ExternalMethods(app) {
    Register("CheckMinSys", &CheckMinSys, kMethodOrGetCall);
    Register("getProperty", &GetProperty, kMethodOrGetCall);
    Register("setProperty", &SetProperty, kMethodCall);
    Register("echo", &Echo, kAnyCallKind);
    Register("keepCallback", &KeepCallback, kMethodCall);
  }

  // The names in the order of their ids (1, 2, ...): upper-case letters sort first.
  static std::vector<std::string> SortedNames() {
    return {"CheckMinSys", "echo", "getProperty", "keepCallback", "setProperty"};
  }

  std::shared_ptr<ScriptFunction> kept;  // the last function keepCallback received

 private:
  static HResult CheckMinSys(ExternalMethods&, int kind, const DispParams&, Variant* result) {
    if (HResult hr = CheckCallKind(kind, kMethodOrGetCall); hr != S_OK) return hr;
    if (result) *result = Variant::Bool(true);
    return S_OK;
  }
  static HResult GetProperty(ExternalMethods& table, int kind, const DispParams& args, Variant* result) {
    if (HResult hr = CheckCallKind(kind, kMethodOrGetCall); hr != S_OK) return hr;
    if (HResult hr = CheckParamTypes(table.app().log, args, {VT_BSTR}); hr != S_OK) return hr;
    std::string value = table.app().product.properties().Get(args.args[0].str);
    if (result) *result = Variant::String(std::move(value));
    return S_OK;
  }
  static HResult SetProperty(ExternalMethods& table, int kind, const DispParams& args, Variant*) {
    if (HResult hr = CheckCallKind(kind, kMethodCall); hr != S_OK) return hr;
    // Array order: the value (last script argument) first.
    if (HResult hr = CheckParamTypes(table.app().log, args, {VT_BSTR, VT_BSTR}); hr != S_OK) return hr;
    table.app().product.properties().Set(args.args[1].str, args.args[0].str);
    return S_OK;
  }
  // Gives back its first script argument, whatever the call kind.
  static HResult Echo(ExternalMethods&, int, const DispParams& args, Variant* result) {
    if (result && !args.args.empty()) *result = args.args.back();
    return S_OK;
  }
  static HResult KeepCallback(ExternalMethods& table, int kind, const DispParams& args, Variant*) {
    if (HResult hr = CheckCallKind(kind, kMethodCall); hr != S_OK) return hr;
    if (HResult hr = CheckParamTypes(table.app().log, args, {VT_DISPATCH}); hr != S_OK) return hr;
    static_cast<TestTable&>(table).kept = args.args[0].function;
    return S_OK;
  }
};

// A bridge attached to a table of the tests, in a sandbox of its own.
template <typename Table>
class BridgeFixtureOf : public ::testing::Test {
 protected:
  std::string LogText() { return plat::testing::ReadFile(log_.path()); }
  core::PropertyStore& store() { return product_.properties(); }

  plat::testing::Sandbox sandbox_;
  debug::DebugLog log_;
  core::ProductInfo product_;
  core::CommandLine commandLine_{"webstub.exe run=1"};
  Application app_{log_, product_, commandLine_};
  Table table_{app_};
  HtmlExternal bridge_;

  void SetUp() override { bridge_.Attach(table_); }
};

using BridgeFixture = BridgeFixtureOf<TestTable>;

}  // namespace stubframework::htmlui::testing
