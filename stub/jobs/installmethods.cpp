/*
 * Registers the page's install methods on the window.external table. Install, SelfUpdate and
 * UpdateInstallerList share one path: AcceptCall checks the call, the arguments are copied into
 * the job's record, the page's function and the bridge are checked, and StartMethodJob hands the
 * record to a ProgramJobs() thread. These three return S_OK at once and the job answers later
 * through the page's function. IsNeedSelfUpdate instead answers on the UI thread, asking
 * IsStubUpToDate with its string argument and this executable's path.
 */
#include "stub/jobs/installmethods.h"

#include "plat/folders.h"
#include "stub/core/commandline.h"
#include "stub/core/debuglog.h"
#include "stub/core/productinfo.h"
#include "stub/jobs/installertext.h"
#include "stub/jobs/installjob.h"
#include "stub/jobs/jobmethodcontext.h"
#include "stub/jobs/jobrunner.h"
#include "stub/jobs/selfupdatejob.h"

namespace stubframework::jobs {

namespace {

using htmlui::DispParams;
using htmlui::ExternalMethods;
using htmlui::HResult;
using htmlui::Variant;

// Arguments in array order: the last script argument first.
HResult Install(ExternalMethods& table, int callKind, const DispParams& args, Variant* /*result*/) {
  auto& log = table.app().log;
  log.Debug("EMInstall");
  // A failed check is returned as is, before any element of args.args is read, so the indexing
  // below relies on it.
  if (const HResult hr = htmlui::AcceptCall(
          table, callKind, htmlui::kMethodCall, args,
          {htmlui::VT_DISPATCH, htmlui::VT_I4, htmlui::VT_BSTR, htmlui::VT_BSTR, htmlui::VT_BSTR});
      hr != htmlui::S_OK)
    return hr;
  const core::CommandLine& commandLine = table.app().commandLine;
  InstallJobParams params;
  // Index 0 is the script's last argument, so the script order is desktop file, package path, page
  // text, expected seconds, function.
  params.callback = args.args[0].function;
  params.expectedSeconds = args.args[1].i4;
  const std::string& pageText = args.args[2].str;
  params.packagePath = args.args[3].str;
  params.desktopFile = args.args[4].str;
  // The parameter text is built here on the UI thread from the product's pass-through text, the
  // page's text and the command line's silent flag; the job receives only the result.
  params.parameters =
      InstallerParameters(table.app().product.passThrough(), pageText, commandLine.silent());
  // No shortcut gives "", as InstallJobParams expects.
  params.stubPath = commandLine.shortcut().value_or(std::string());
  // Any nonzero resume mode counts as a resume.
  params.resume = commandLine.resumeMode() != 0;
  log.Debug("EMInstall params %ld, %s, %s", static_cast<long>(params.expectedSeconds),
            pageText.c_str(), params.packagePath.c_str());
  // Checked after the record is filled; returning here starts no job, so the page's function is
  // never called back.
  if (!params.callback || !table.bridge()) {
    log.Error("EMInstall: CoMarshalInterThreadInterfaceInStream failed with %x",
              static_cast<unsigned>(kCallbackUnreachable));
    return kCallbackUnreachable;
  }
  // params is moved into the job; on false nothing runs and the page gets kJobNotStarted instead
  // of a final call.
  if (!StartMethodJob(table, std::move(params), InstallJob)) {
    log.Error("EMInstall: the install job could not be started");
    return kJobNotStarted;
  }
  log.Debug("EMInstall -- Finish");
  return htmlui::S_OK;
}

HResult SelfUpdate(ExternalMethods& table, int callKind, const DispParams& args, Variant* /*result*/) {
  auto& log = table.app().log;
  if (const HResult hr = htmlui::AcceptCall(table, callKind, htmlui::kMethodCall, args,
                                            {htmlui::VT_DISPATCH, htmlui::VT_BSTR});
      hr != htmlui::S_OK)
    return hr;
  SelfUpdateJobParams params;
  // As in Install, index 0 is the script's last argument: the script passes the URL first and the
  // function last.
  params.callback = args.args[0].function;
  params.url = args.args[1].str;
  params.ownPath = plat::ExecutablePath();
  if (!params.callback || !table.bridge()) {
    log.Debug("ZSUpdateSelf: CoMarshalInterThreadInterfaceInStream failed with %x",
              static_cast<unsigned>(kCallbackUnreachable));
    return kCallbackUnreachable;
  }
  if (!StartMethodJob(table, std::move(params), SelfUpdateJob)) {
    log.Error("ZSUpdateSelf: the self-update job could not be started");
    return kJobNotStarted;
  }
  return htmlui::S_OK;
}

HResult UpdateInstallerList(ExternalMethods& table, int callKind, const DispParams& args,
                            Variant* /*result*/) {
  auto& log = table.app().log;
  log.Debug("EMUpdateInstallerList");
  if (const HResult hr = htmlui::AcceptCall(table, callKind, htmlui::kMethodCall, args,
                                            {htmlui::VT_DISPATCH, htmlui::VT_BOOL, htmlui::VT_BOOL,
                                             htmlui::VT_BSTR, htmlui::VT_BSTR});
      hr != htmlui::S_OK)
    return hr;
  InstallerListJobParams params;
  params.callback = args.args[0].function;
  // Script order is url, path, useToken, verified, function.
  params.verified = args.args[1].boolean;
  params.useToken = args.args[2].boolean;
  params.path = args.args[3].str;
  params.url = args.args[4].str;
  log.Debug("EMUpdateInstallerList %s %s %d %d", params.url.c_str(), params.path.c_str(),
            ScriptBool(params.useToken), ScriptBool(params.verified));
  if (!params.callback || !table.bridge()) {
    log.Error("EMUpdateInstallerList: CoMarshalInterThreadInterfaceInStream failed with %x",
              static_cast<unsigned>(kCallbackUnreachable));
    return kCallbackUnreachable;
  }
  if (!StartMethodJob(table, std::move(params), InstallerListJob)) {
    log.Error("EMUpdateInstallerList: the installer-list job could not be started");
    return kJobNotStarted;
  }
  log.Debug("EMUpdateInstallerList -- Finish");
  return htmlui::S_OK;
}

HResult IsNeedSelfUpdate(ExternalMethods& table, int callKind, const DispParams& args,
                         Variant* result) {
  auto& log = table.app().log;
  if (const HResult hr =
          htmlui::AcceptCall(table, callKind, htmlui::kMethodOrGetCall, args, {htmlui::VT_BSTR});
      hr != htmlui::S_OK)
    return hr;
  bool needUpdate = false;
  // MethodJobContext dereferences the bridge, so without one the check is skipped and the answer
  // stays false.
  if (table.bridge()) {
    JobContext context = MethodJobContext(table);
    needUpdate = !IsStubUpToDate(context, args.args[0].str, plat::ExecutablePath());
  }
  log.Debug("EMIsNeedSelfUpdate Result: %s", needUpdate ? "need update" : "not need update");
  // The result pointer may be null; the answer is then computed but not returned.
  if (result) *result = Variant::Bool(needUpdate);
  return htmlui::S_OK;
}

}  // namespace

void RegisterInstallMethods(ExternalMethods& table) {
  table.Register("install", Install);
  table.Register("selfUpdate", SelfUpdate);
  table.Register("updateInstallerList", UpdateInstallerList);
  // Only this method is registered with kMethodOrGetCall, matching its AcceptCall, so the page may
  // also reach it as a get.
  table.Register("isNeedSelfUpdate", IsNeedSelfUpdate, htmlui::kMethodOrGetCall);
}

}  // namespace stubframework::jobs
