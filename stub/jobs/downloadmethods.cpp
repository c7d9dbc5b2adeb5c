/*
 * Registers the page's download methods and turns their script arguments into work. "download"
 * fills DownloadJobParams and hands them to StartMethodJob, which runs DownloadThreadFunc.
 * "stopDownload" sets the bridge's stop flag, which the job clears when it starts.
 * "initDownloadSize" runs a plain transfer in size-probe mode into a throwaway temporary folder.
 * Each method first lets AcceptCall check the call kind and argument types, and it returns that
 * check's HResult if the call is refused.
 */
#include "stub/jobs/downloadmethods.h"

#include "stub/core/debuglog.h"
#include "stub/core/folders.h"
#include "stub/core/productinfo.h"
#include "stub/htmlui/htmlexternal.h"
#include "stub/jobs/downloadjob.h"
#include "stub/jobs/jobmethodcontext.h"
#include "stub/jobs/jobrunner.h"
#include "stub/jobs/transfer.h"

namespace stubframework::jobs {

namespace {

using htmlui::DispParams;
using htmlui::ExternalMethods;
using htmlui::HResult;
using htmlui::Variant;

// Arguments in array order: the last script argument first.
HResult Download(ExternalMethods& table, int callKind, const DispParams& args, Variant* /*result*/) {
  auto& log = table.app().log;
  log.Debug("EMDownload");
  // The script call is download(url, path, crc, useToken, verified, callback), so args[5] is the
  // URL and args[0] the page's function.
  if (const HResult hr = htmlui::AcceptCall(table, callKind, htmlui::kMethodCall, args,
                                            {htmlui::VT_DISPATCH, htmlui::VT_BOOL, htmlui::VT_BOOL,
                                             htmlui::VT_BSTR, htmlui::VT_BSTR, htmlui::VT_BSTR});
      hr != htmlui::S_OK)
    return hr;
  DownloadJobParams params;
  params.callback = args.args[0].function;
  params.verified = args.args[1].boolean;
  params.useToken = args.args[2].boolean;
  params.expectedCrc = args.args[3].str;
  params.path = args.args[4].str;
  params.url = args.args[5].str;
  log.Debug("EMDownload params %d, %d, %s, %s, %s", ScriptBool(params.verified),
            ScriptBool(params.useToken), params.expectedCrc.c_str(), params.path.c_str(),
            params.url.c_str());
  // The job is never started without a function to report to and a bridge; the script gets
  // kCallbackUnreachable.
  if (!params.callback || !table.bridge()) {
    // The page's function cannot reach the job.
    log.Error("EMDownload: CoMarshalInterThreadInterfaceInStream failed with %x",
              static_cast<unsigned>(kCallbackUnreachable));
    return kCallbackUnreachable;
  }
  // The parameters are moved into the job, which owns them, and its callback with them, until it
  // ends.
  const bool started = StartMethodJob(table, std::move(params), DownloadThreadFunc);
  if (!started) {
    log.Error("EMDownload: the download job could not be started");
    return kJobNotStarted;
  }
  log.Debug("EMDownload -- Finish");
  return htmlui::S_OK;
}

HResult StopDownload(ExternalMethods& table, int callKind, const DispParams& args, Variant* /*result*/) {
  auto& log = table.app().log;
  log.Debug("EMStopDownload");
  if (const HResult hr = htmlui::AcceptCall(table, callKind, htmlui::kMethodCall, args, {});
      hr != htmlui::S_OK)
    return hr;
  // Without a bridge there is no job to stop, and the call still succeeds. A stop sent before a
  // job starts is undone by that job's SetStop(false).
  if (table.bridge()) table.bridge()->SetStop(true);
  return htmlui::S_OK;
}

HResult InitDownloadSize(ExternalMethods& table, int callKind, const DispParams& args,
                         Variant* /*result*/) {
  auto& log = table.app().log;
  log.Debug("EMInitDownloadSize");
  if (const HResult hr = htmlui::AcceptCall(table, callKind, htmlui::kMethodCall, args,
                                            {htmlui::VT_BOOL, htmlui::VT_BSTR, htmlui::VT_BSTR});
      hr != htmlui::S_OK)
    return hr;
  // Without a bridge the probe is skipped, and the page sees success either way.
  if (!table.bridge()) return htmlui::S_OK;
  // In array order: args[0] is the last script argument (useToken), args[2] the first (the URL).
  const bool useToken = args.args[0].boolean;
  std::string url = args.args[2].str;
  JobContext context = MethodJobContext(table);
  if (useToken) url = TokenizedUrl(context, url);
  // The probe's file lives in a private folder of its own, so that it can never replace a file
  // of the user's; the probe stops at the start of the data anyway.
  const std::string folder = utils::CreateFreshTempFolder();
  // If no folder can be made, nothing is probed and the call still returns S_OK.
  if (folder.empty()) return htmlui::S_OK;
  // The probe flag is set only for this transfer and cleared right after, whatever it returned;
  // the transfer's result itself is not used.
  context.bridge.SetSizeProbe(true);
  JobPlainObserver observer(context);
  PlainDownload(context, url, folder + "size.temp", observer);
  context.bridge.SetSizeProbe(false);
  // The private folder and anything the probe wrote are removed after every probe.
  utils::DeleteFolderTree(folder);
  return htmlui::S_OK;
}

}  // namespace

// These are the names the page calls on window.external.
void RegisterDownloadMethods(ExternalMethods& table) {
  table.Register("download", Download);
  table.Register("stopDownload", StopDownload);
  table.Register("initDownloadSize", InitDownloadSize);
}

}  // namespace stubframework::jobs
