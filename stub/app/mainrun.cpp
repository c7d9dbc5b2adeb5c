#include "stub/app/mainrun.h"

#include <filesystem>
#include <memory>

#include "plat/folders.h"
#include "plat/process.h"
#include "plat/singleinstance.h"
#include "plat/webwindow.h"
#include "stub/core/folders.h"
#include "stub/htmlui/htmlwindow.h"
#include "stub/jobs/jobrunner.h"

namespace stubframework::app {
namespace {

namespace fs = std::filesystem;

constexpr std::int32_t kFailedStatus = 2;

// A second instance asks this one to show its window: the request arrives on the listener's
// thread and is answered on the UI thread.
std::unique_ptr<plat::ActivationListener> ListenForActivation(StubApp& app) {
  htmlui::HtmlExternal& bridge = app.bridge();
  debug::DebugLog& log = app.log();
  return plat::ActivationListener::Listen(htmlui::kWindowClassName, [&bridge, &log] {
    plat::ui::PostToUi([&bridge, &log] {
      log.Debug("Activation request");
      if (htmlui::HtmlWindow* window = bridge.window()) window->web().Present();
    });
  });
}

// Shows the pages until the page closes the window; false when no window could be made.
bool ShowPages(StubApp& app) {
  if (!plat::ui::InitUi()) {
    app.log().Error("No display for the window");
    return false;
  }
  const std::unique_ptr<plat::ActivationListener> listener = ListenForActivation(app);
  if (!htmlui::CreateAndRun(app.package().folder(), kFirstPage, app.bridge())) {
    app.log().Error("The window could not be created");
    return false;
  }
  return true;
}

void DumpProperties(StubApp& app) {
  for (const auto& [name, value] : app.product().properties().Snapshot()) {
    app.log().Debug("Property %s: %s\n", name.c_str(), value.c_str());
  }
}

// Lexically inside `parent` and not `parent` itself.
bool IsBelow(const fs::path& path, const fs::path& parent) {
  const fs::path child = path.lexically_normal();
  const fs::path base = (parent / "").lexically_normal();
  const fs::path relative = child.lexically_relative(base);
  return !relative.empty() && *relative.begin() != ".." && *relative.begin() != ".";
}

}  // namespace

std::string LogCopyFolder(const std::string& productId) {
  return (fs::path(plat::GetFolder(plat::Folder::Temp)) / (productId + "_log")).string() + "/";
}

bool KeepLogCopy(const std::string& logPath, const std::string& productId) {
  if (logPath.empty()) return false;
  std::error_code ec;
  const fs::path folder = LogCopyFolder(productId);
  fs::create_directories(folder, ec);
  const fs::path target = folder / fs::path(logPath).filename();
  // Written beside under a name of this process and renamed, so that the copy is whole.
  const fs::path beside = target.string() + "." + std::to_string(plat::CurrentProcessId()) + ".part";
  fs::remove(beside, ec);
  if (!fs::copy_file(logPath, beside, fs::copy_options::none, ec)) return false;
  fs::rename(beside, target, ec);
  if (ec) fs::remove(beside, ec);
  return !ec;
}

void RemoveUnpackFolders(StubApp& app) {
  const fs::path temp = plat::GetFolder(plat::Folder::Temp);
  for (const auto& [name, value] : app.product().properties().Snapshot()) {
    if (name.find(kUnpackFolderMark) == std::string::npos) continue;
    // The install job unpacks into fresh folders of the temporary folder; a value that names
    // anything else came from a page or an edited record and is not deleted.
    if (!IsBelow(value, temp)) {
      app.log().Error("Unpack folder outside the temporary folder left: %s", value.c_str());
      continue;
    }
    utils::DeleteFolderTree(value);
  }
}

void MainRun(StubApp& app, htmlui::ExternalMethods& table) {
  core::ProductInfo& product = app.product();
  app.bridge().Attach(table);
  const bool extracted = app.package().extracted();
  if (extracted) product.properties().Set("resourceLocation", app.package().folder());
  app.reports().ReportStart();
  // The jobs' installer logs go into the error report of a failed run.
  RunReports& reports = app.reports();
  jobs::ProgramJobs().SetReportFileSink([&reports](const std::string& path) { reports.AddReportFile(path); });
  // A run whose window could not be shown failed like one without pages: the user saw nothing.
  if (!extracted || !ShowPages(app)) product.SetStatus(kFailedStatus);
  // Jobs still running stop now (their transfers watch the shutdown) and end before the log,
  // the property store and the bridge they use go.
  jobs::ProgramJobs().Shutdown();
  jobs::ProgramJobs().SetReportFileSink({});
  app.reports().ReportEnd();
  if (product.status() == kFailedStatus) {
    DumpProperties(app);
    app.log().Close();
    app.reports().SendErrorReport({app.log().path()});
  }
  KeepLogCopy(app.log().path(), product.productId());
  RemoveUnpackFolders(app);
}

}  // namespace stubframework::app
