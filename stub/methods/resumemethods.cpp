// The "Resume and reboot" rows of the common table.
#include "plat/folders.h"
#include "stub/core/commandline.h"
#include "stub/core/productinfo.h"
#include "stub/core/resume.h"
#include "stub/methods/commonmethods.h"
#include "stub/methods/methodsupport.h"

namespace stubframework::htmlui {
namespace {

// What starts again after the reboot: the launcher's file when one started us, else ourselves.
std::string LauncherPath(ExternalMethods& table) {
  // ExecutablePath() is evaluated as the argument to value_or, so it runs even when a shortcut is
  // present.
  return table.app().commandLine.shortcut().value_or(plat::ExecutablePath());
}

HResult runAfterReboot(ExternalMethods& table, int kind, const DispParams& args, Variant*) {
  LogDebug(table, "EMRunAfterReboot");
  if (HResult hr = AcceptCall(table, kind, kMethodCall, args, {VT_BSTR}); hr != S_OK) return hr;
  const std::string& text = args.args[0].str;
  core::ProductInfo& product = table.app().product;
  // Stored under the product's id and version, the same pair undoRunAfterReboot clears, together
  // with the page's text and the path to start.
  utils::SetResume(product.productId(), product.productVersion(), LauncherPath(table), text);
  LogDebug(table, "EMRunAfterReboot %s", text.c_str());
  return S_OK;
}

HResult undoRunAfterReboot(ExternalMethods& table, int kind, const DispParams& args, Variant*) {
  LogDebug(table, "EMUndoRunAfterReboot");
  if (HResult hr = AcceptCall(table, kind, kMethodCall, args, {}); hr != S_OK) return hr;
  core::ProductInfo& product = table.app().product;
  // The outcome is not checked; the call returns S_OK whether or not an entry was there to clear.
  utils::ClearResume(product.productId(), product.productVersion());
  return S_OK;
}

}  // namespace

void RegisterResumeMethods(ExternalMethods& table) {
  // Both rows accept only a plain method call.
  table.Register("runAfterReboot", runAfterReboot, kMethodCall);
  table.Register("undoRunAfterReboot", undoRunAfterReboot, kMethodCall);
}

}  // namespace stubframework::htmlui
