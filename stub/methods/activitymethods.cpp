// trackUserActivity: a page's report of what the user did, sent to the maker's activity
// service in the background.
#include "stub/methods/commonmethods.h"
#include "stub/methods/methodsupport.h"

namespace stubframework::htmlui {
namespace {

HResult trackUserActivity(ExternalMethods& table, int kind, const DispParams& args, Variant*) {
  LogDebug(table, "EMTrackUserActivity");
  if (HResult hr = AcceptCall(table, kind, kMethodCall, args, {VT_BSTR}); hr != S_OK) return hr;
  if (RunTelemetry* telemetry = table.app().telemetry) telemetry->TrackUserActivity(args.args[0].str);
  return S_OK;
}

}  // namespace

void RegisterActivityMethods(ExternalMethods& table) {
  table.Register("trackUserActivity", trackUserActivity, kMethodCall);
}

}  // namespace stubframework::htmlui
