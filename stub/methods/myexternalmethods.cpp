/*
 * Builds the product's method table. The constructor registers the common rows, then the product
 * checks, and then resets the resume properties, writing each restored name and value into the
 * product's property store. Most checks share one template: it runs a fact function, logs it as
 * "validated" or "invalidated" and returns the boolean. Those rows, and CheckMinSys, take any call
 * kind and ignore their arguments. getSourceID always answers an empty string, and
 * isNET46Installed requires one text argument but never reads it.
 */
#include "stub/methods/myexternalmethods.h"

#include "stub/core/commandline.h"
#include "stub/core/productinfo.h"
#include "stub/core/resume.h"
#include "stub/core/systemfacts.h"
#include "stub/methods/commonmethods.h"
#include "stub/methods/methodsupport.h"

namespace myexternalmethods {
namespace {

using namespace stubframework::htmlui;
namespace utils = stubframework::utils;

const char* Validated(bool yes) { return yes ? "validated" : "invalidated"; }

HResult getSourceID(ExternalMethods& table, int kind, const DispParams& args, Variant* result) {
  LogDebug(table, "EMGetSourceID");
  if (HResult hr = AcceptCall(table, kind, kMethodOrGetCall, args, {VT_BSTR}); hr != S_OK) return hr;
  const std::string source;  // this product has no source ids
  LogDebug(table, "EMGetSourceID args %s, Result %s", args.args[0].str.c_str(), source.c_str());
  return Return(result, Variant::String(source));
}

HResult isNET46Installed(ExternalMethods& table, int kind, const DispParams& args, Variant* result) {
  if (HResult hr = AcceptCall(table, kind, kMethodOrGetCall, args, {VT_BSTR}); hr != S_OK) return hr;
  const bool present = utils::HasDotNet46();
  LogDebug(table, "Local isNET46Installed Result: %s", Validated(present));
  return Return(result, Variant::Bool(present));
}

// The checks that accept any call: a fact, its record and the boolean.
template <const char* kRecord, bool (*Check)()>
HResult AnyCallCheck(ExternalMethods& table, int, const DispParams&, Variant* result) {
  // The record format is a template argument, so each row logs its own fixed text; that format
  // must hold exactly one %s, which receives the Validated word.
  const bool yes = Check();
  LogDebug(table, kRecord, Validated(yes));
  return Return(result, Variant::Bool(yes));
}
constexpr char kWindows7Record[] = "Local isWindows7GM Result: %s";
constexpr char kIe8Record[] = "Local isIE8 Result: %s";
constexpr char kLowResRecord[] = "Local isLowRes Result: %s";
constexpr char kRebootRecord[] = "Local isRequireReboot Result: %s";
constexpr char kRemoveRebootRecord[] = "Local removeRebootKey Result: %s";
// Gives the template a plain bool() function to point at for the low-resolution row.
bool LowResolution() { return utils::IsLowResolution(); }

// Unlike the checks, this row answers text, and it accepts any call kind without looking at its
// arguments.
HResult CheckMinSys(ExternalMethods& table, int, const DispParams&, Variant* result) {
  LogDebug(table, "EMCheckMinSys");
  const std::string text = utils::MinimumSystemText();
  LogDebug(table, "EMCheckMinSys, Result %s", text.c_str());
  return Return(result, Variant::String(text));
}

}  // namespace

void RegisterProductChecks(ExternalMethods& table) {
  table.Register("getSourceID", getSourceID, kMethodOrGetCall);
  table.Register("isNET46Installed", isNET46Installed, kMethodOrGetCall);
  table.Register("isWindows7GM", AnyCallCheck<kWindows7Record, utils::IsWindows7WithoutServicePack>,
                 kAnyCallKind);
  table.Register("isIE8", AnyCallCheck<kIe8Record, utils::IsInternetExplorer8OrOlder>, kAnyCallKind);
  table.Register("isLowRes", AnyCallCheck<kLowResRecord, LowResolution>, kAnyCallKind);
  table.Register("CheckMinSys", CheckMinSys, kAnyCallKind);
  table.Register("isRequireReboot", AnyCallCheck<kRebootRecord, utils::IsRebootPending>, kAnyCallKind);
  table.Register("removeRebootKey", AnyCallCheck<kRemoveRebootRecord, utils::RemoveRebootKey>,
                 kAnyCallKind);
}

MyExternalMethods::MyExternalMethods(Application& app) : ExternalMethods(app) {
  RegisterCommonMethods(*this);
  RegisterProductChecks(*this);
  // Each name and value the reset restores goes into the product's properties, the same store that
  // getProperty reads, so pages see them as soon as the table exists.
  stubframework::core::ProductInfo& product = app.product;
  utils::ResetResumeProperties(app.commandLine.resumeMode(), product.baseKey(), app.log,
                               [&product](const std::string& name, const std::string& value) {
                                 product.properties().Set(name, value);
                               });
}

}  // namespace myexternalmethods
