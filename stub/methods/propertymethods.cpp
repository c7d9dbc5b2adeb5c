// The "Properties, status and language" rows of the common table.
#include "stub/core/commandline.h"
#include "stub/core/languages.h"
#include "stub/core/productinfo.h"
#include "stub/core/systemfacts.h"
#include "stub/methods/commonmethods.h"
#include "stub/methods/methodsupport.h"

namespace stubframework::htmlui {
namespace {

// Every row here works on the application's one ProductInfo, so a value set by one page call is
// what later calls read.
core::ProductInfo& Product(ExternalMethods& table) { return table.app().product; }

// The statuses a page may record: 0 to 6.
constexpr std::int32_t kHighestInstallStatus = 6;

HResult getProperty(ExternalMethods& table, int kind, const DispParams& args, Variant* result) {
  if (HResult hr = AcceptCall(table, kind, kMethodOrGetCall, args, {VT_BSTR}); hr != S_OK) return hr;
  return Return(result, Variant::String(Product(table).properties().Get(args.args[0].str)));
}

HResult setProperty(ExternalMethods& table, int kind, const DispParams& args, Variant*) {
  LogDebug(table, "EMSetProperty");
  if (HResult hr = AcceptCall(table, kind, kMethodCall, args, {VT_BSTR, VT_BSTR}); hr != S_OK) return hr;
  // The name is taken from the second slot and the value from the first; the record below prints
  // the value before the name.
  const std::string& name = args.args[1].str;
  const std::string& value = args.args[0].str;
  Product(table).properties().Set(name, value);
  LogDebug(table, "EMSetProperty %s, %s", value.c_str(), name.c_str());
  return S_OK;
}

HResult getResourceLocation(ExternalMethods& table, int kind, const DispParams& args, Variant* result) {
  if (HResult hr = AcceptCall(table, kind, kMethodCall, args, {}); hr != S_OK) return hr;
  // Reads the same store as getProperty with the name fixed at "resourceLocation", so setProperty
  // of that name changes what this answers.
  return Return(result, Variant::String(Product(table).properties().Get("resourceLocation")));
}

HResult setInstallStatus(ExternalMethods& table, int kind, const DispParams& args, Variant*) {
  if (HResult hr = AcceptCall(table, kind, kMethodCall, args, {VT_I4}); hr != S_OK) return hr;
  const std::int32_t status = args.args[0].i4;
  // The status is logged before the range check, so a refused value still leaves a record.
  LogDebug(table, "EMSetInstallStatus: %d", status);
  // Only 0 to 6 are stored; 7 or -1 answers STG_E_INVALIDPARAMETER and leaves the stored status as
  // it was.
  if (status < 0 || status > kHighestInstallStatus) return STG_E_INVALIDPARAMETER;
  Product(table).SetStatus(status);
  return S_OK;
}

HResult setChannel(ExternalMethods& table, int kind, const DispParams& args, Variant*) {
  if (HResult hr = AcceptCall(table, kind, kMethodCall, args, {VT_BSTR}); hr != S_OK) return hr;
  LogDebug(table, "EMSetChannel: %s", args.args[0].str.c_str());
  // The channel text is passed on as the page gave it, an empty one included.
  Product(table).SetChannel(args.args[0].str);
  return S_OK;
}

HResult setLang(ExternalMethods& table, int kind, const DispParams& args, Variant*) {
  if (HResult hr = AcceptCall(table, kind, kMethodCall, args, {VT_I4}); hr != S_OK) return hr;
  // A row outside the table is refused and changes nothing.
  return Product(table).SetLanguage(args.args[0].i4) ? S_OK : STG_E_INVALIDPARAMETER;
}

HResult getOSLang(ExternalMethods& table, int kind, const DispParams& args, Variant* result) {
  if (HResult hr = AcceptCall(table, kind, kMethodCall, args, {}); hr != S_OK) return hr;
  // Answers a row of the language table rather than an id, the same kind of number that setLang
  // takes.
  return Return(result, Variant::Int(Product(table).uiLanguageRow()));
}

HResult getLanguageByID(ExternalMethods& table, int kind, const DispParams& args, Variant* result) {
  if (HResult hr = AcceptCall(table, kind, kMethodOrGetCall, args, {VT_I4}); hr != S_OK) return hr;
  // A language id is 16 bits wide; the higher bits of the number are not part of it.
  const auto langId = static_cast<std::uint16_t>(args.args[0].i4);
  return Return(result, Variant::Int(utils::LanguageRowByLangId(langId)));
}

HResult getParsedInstallLanguage(ExternalMethods& table, int kind, const DispParams& args,
                                 Variant* result) {
  if (HResult hr = AcceptCall(table, kind, kMethodOrGetCall, args, {VT_BSTR}); hr != S_OK) return hr;
  // The code text is mapped to a table row, the same kind of answer that getLanguageByID gives.
  return Return(result, Variant::Int(utils::LanguageRowByCode(args.args[0].str)));
}

HResult getOSVersion(ExternalMethods& table, int kind, const DispParams& args, Variant* result) {
  if (HResult hr = AcceptCall(table, kind, kMethodCall, args, {}); hr != S_OK) return hr;
  return Return(result, Variant::String(utils::OsVersionText()));
}

HResult getResumeMode(ExternalMethods& table, int kind, const DispParams& args, Variant* result) {
  if (HResult hr = AcceptCall(table, kind, kMethodCall, args, {}); hr != S_OK) return hr;
  // Answers the resume mode from the command line as a number, the same mode MyExternalMethods
  // passes to its resume reset.
  return Return(result, Variant::Int(table.app().commandLine.resumeMode()));
}

HResult isSkipSelfUpdate(ExternalMethods& table, int kind, const DispParams& args, Variant* result) {
  if (HResult hr = AcceptCall(table, kind, kMethodCall, args, {}); hr != S_OK) return hr;
  const bool skip = table.app().commandLine.skipSelfUpdate();
  LogDebug(table, "EMIsSkipUpdate Result: %s", skip ? "skipUpdate" : "update");
  return Return(result, Variant::Bool(skip));
}

HResult isSilentLaunchStub(ExternalMethods& table, int kind, const DispParams& args, Variant* result) {
  if (HResult hr = AcceptCall(table, kind, kMethodCall, args, {}); hr != S_OK) return hr;
  // The answer comes from the command line alone and does not change during the run.
  const bool silent = table.app().commandLine.silent();
  LogDebug(table, "EMIsSilentLaunchStub Result: %s", silent ? "launch silently" : "launch normal");
  return Return(result, Variant::Bool(silent));
}

}  // namespace

// The setters and the getters that take no argument are method calls only; the getters that take
// an argument also accept the get form.
void RegisterPropertyMethods(ExternalMethods& table) {
  table.Register("getProperty", getProperty, kMethodOrGetCall);
  table.Register("setProperty", setProperty, kMethodCall);
  table.Register("getResourceLocation", getResourceLocation, kMethodCall);
  table.Register("setInstallStatus", setInstallStatus, kMethodCall);
  table.Register("setChannel", setChannel, kMethodCall);
  table.Register("setLang", setLang, kMethodCall);
  table.Register("getOSLang", getOSLang, kMethodCall);
  table.Register("getLanguageByID", getLanguageByID, kMethodOrGetCall);
  table.Register("getParsedInstallLanguage", getParsedInstallLanguage, kMethodOrGetCall);
  table.Register("getOSVersion", getOSVersion, kMethodCall);
  table.Register("getResumeMode", getResumeMode, kMethodCall);
  table.Register("isSkipSelfUpdate", isSkipSelfUpdate, kMethodCall);
  table.Register("isSilentLaunchStub", isSilentLaunchStub, kMethodCall);
}

}  // namespace stubframework::htmlui
