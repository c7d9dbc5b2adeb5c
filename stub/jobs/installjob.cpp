#include "stub/jobs/installjob.h"

#include <filesystem>
#include <sstream>
#include <thread>
#include <vector>

#include "plat/ascii.h"
#include "plat/diskfile.h"
#include "plat/folders.h"
#include "plat/msgbox.h"
#include "plat/msiinstall.h"
#include "plat/process.h"
#include "stub/core/debuglog.h"
#include "stub/core/folders.h"
#include "stub/core/placeholders.h"
#include "stub/core/productinfo.h"
#include "stub/core/resume.h"
#include "stub/htmlui/dispatch.h"
#include "stub/jobs/downloadjob.h"
#include "stub/jobs/installertext.h"
#include "stub/jobs/jobreport.h"
#include "stub/jobs/signature.h"
#include "stub/jobs/unzippackage.h"

namespace stubframework::jobs {

namespace {

namespace fs = std::filesystem;
namespace msi = plat::msi;

constexpr std::chrono::milliseconds kInstallerWaitStep{100};
// The end of the installer is noticed within a slice, not only at the end of a step.
constexpr std::chrono::milliseconds kInstallerWaitSlice{10};
// The last round of the reporter follows at once once the counters meet; this only bounds a
// wait whose counters a page changed meanwhile.
constexpr std::chrono::milliseconds kReporterEndBound{5000};
// Every log mode of the installer service except "files in use", the verbose one included.
constexpr std::uint32_t kMsiLogMode = 0x1FDF;

enum class PackageType { Msi, Exe, Zip, Other };

PackageType TypeOf(const std::string& path) {
  const std::string extension = plat::ascii::Lower(fs::path(path).extension().string());
  if (extension == ".msi") return PackageType::Msi;
  if (extension == ".exe") return PackageType::Exe;
  if (extension == ".zip") return PackageType::Zip;
  return PackageType::Other;
}

bool FileExists(const std::string& path) {
  plat::DiskEntryInfo info;
  return plat::StatPath(path, info) && !info.isFolder;
}

// Whether `folder` lies strictly inside the temporary folder: only such folders are ours to
// delete (the property that names an unpacked package may have been set by a page).
bool IsInsideTempFolder(const std::string& folder) {
  if (folder.empty()) return false;
  std::error_code ec;
  const fs::path temp = fs::weakly_canonical(plat::GetFolder(plat::Folder::Temp), ec);
  if (ec) return false;
  const fs::path path = fs::weakly_canonical(folder, ec);
  if (ec) return false;
  const fs::path relative = path.lexically_relative(temp);
  return !relative.empty() && relative != "." && *relative.begin() != "..";
}

void DeleteUnpackFolder(JobContext& context, const std::string& folder) {
  if (folder.empty()) return;
  if (!IsInsideTempFolder(folder)) {
    context.log.Error("Unpack folder outside the temporary folder left: %s", folder.c_str());
    return;
  }
  utils::DeleteFolderTree(folder);
}

// The installer service's progress messages as counts of "installCurrent" of "installTotal":
// the second reset (execution) gives the total, action info may add to it, progress reports
// add to the current count. Errors are shown in a box. Called on the installing thread.
class MsiProgressHandler {
 public:
  explicit MsiProgressHandler(JobContext& context) : context_(context) {}

  int operator()(std::uint32_t type, const std::string& text) {
    if (text.empty()) return 0;
    const std::uint32_t kind = type & 0xFF000000u;
    if (kind == msi::message::kProgress) OnProgress(ParseProgressFields(text));
    if (kind == msi::message::kError) {
      context_.product.properties().Set("errorHandled", "true");
      plat::ShowMessage({text, "error", plat::MsgButtons::Ok, plat::MsgIcon::Error,
                         plat::MsgResult::Ok});
    }
    return 0;
  }

 private:
  void OnProgress(const ProgressFields& fields) {
    auto& properties = context_.product.properties();
    const auto field2 = static_cast<std::uint64_t>(std::max<std::int64_t>(fields.field[2], 0));
    switch (fields.field[1]) {
      case 0:  // reset: the second one starts the execution phase
        if (resets_ == 1) properties.SetNumber(kInstallTotal, field2);
        ++resets_;
        break;
      case 1:  // action info
        if (properties.GetNumber(kInstallTotal) != 0 && fields.field[3] != 0)
          properties.SetNumber(kInstallTotal, properties.GetNumber(kInstallTotal) + field2);
        break;
      case 2:  // progress report
        if (resets_ > 1)
          properties.SetNumber(kInstallCurrent, properties.GetNumber(kInstallCurrent) + field2);
        break;
      default:
        break;
    }
  }

  JobContext& context_;
  int resets_ = 0;
};

// Steps of the installation identifier: a new one, or in resume mode the one of the
// interrupted installation; put into the "LAUNCHONEXIT=" value and kept in the resume record.
void ApplyIdentifier(JobContext& context, bool resume, std::string& parameters) {
  utils::ResumeManager record(resume, context.product.baseKey());
  const std::string id = resume && record.found() ? record.guid() : utils::NewInstallationId();
  if (const auto value = utils::ApplyInstallationId(parameters, id)) record.StoreLaunchOnExit(*value);
  record.StoreGuid(id);
}

void DeleteDesktopFile(JobContext& context, const std::string& name) {
  if (name.empty()) return;
  // Only a file of the desktop itself: a name that leads elsewhere is not followed.
  if (!plat::IsValidFileName(name)) {
    context.log.Error("Desktop file not deleted, not a file name: %s", name.c_str());
    return;
  }
  plat::DeleteDiskFile(plat::GetFolder(plat::Folder::Desktop) + "/" + name);
}

JobStatus RunPackage(JobContext& context, const InstallJobParams& params, PackageType type,
                     const std::string& parameters, const std::string& logPath) {
  switch (type) {
    case PackageType::Msi:
      return InstallMsi(context, params.packagePath, parameters, logPath);
    case PackageType::Zip:
      return InstallZip(context, params.packagePath, parameters, params.expectedSeconds);
    case PackageType::Exe:
      return InstallExe(context, params.packagePath, parameters, params.expectedSeconds);
    case PackageType::Other:
      break;
  }
  return kJobNotFound;
}

// Steps 3 to 8 for a package of a known type: returns the status.
JobStatus Install(JobContext& context, const InstallJobParams& params, PackageType type,
                  JobProgress& progress, std::vector<std::string>& logFiles) {
  auto& properties = context.product.properties();
  const std::string productId = context.product.productId();
  const std::string logFolder = utils::ProductLogFolder(productId);
  plat::CreateOneFolder(logFolder);
  const std::string installLog = utils::InstallerLogFilePath(productId, debug::NowUtc());
  logFiles = {installLog, logFolder + kInstallerXmlLogName};

  std::string parameters = params.parameters;
  if (type != PackageType::Msi) utils::ReplaceFirst(parameters, utils::kLogFilePlaceholder, installLog, true);
  utils::ReplaceFirst(parameters, utils::kStubPathPlaceholder, params.stubPath, true);
  ApplyIdentifier(context, params.resume, parameters);

  // Nothing of a package runs, nor is unpacked, unless the maker signed it.
  std::string reason;
  const std::string& key = params.signingKey.empty() ? BuiltInSigningKey() : params.signingKey;
  if (!VerifyPackageSignature(params.packagePath, params.packagePath + kSignatureSuffix, key, reason)) {
    context.log.Error("Package signature check failed: %s", reason.c_str());
    return kJobInstallFailed;
  }

  // Counts an earlier job left would end the reporter before this installation moves them.
  properties.SetNumber(kInstallCurrent, 0);
  properties.SetNumber(kInstallTotal, 1);
  std::jthread reporter([&] {
    ReportInstallProgress(context, progress, *params.callback, params.reportPace);
  });
  const JobStatus status = RunPackage(context, params, type, parameters, installLog);
  if (status == kJobSuccess) {
    AwaitReporterDone(context, progress, kReporterEndBound);
    DeleteDesktopFile(context, params.desktopFile);
  }
  StoreStatus(progress, status);
  reporter.join();
  return status;
}

}  // namespace

ProgressFields ParseProgressFields(const std::string& text) {
  ProgressFields fields;
  std::istringstream in(text);
  std::string word;
  // A message has at most four fields; the bound keeps a long text from being read further.
  for (int words = 0; words < 16 && in >> word; ++words) {
    if (word.size() != 2 || word[1] != ':' || word[0] < '1' || word[0] > '4') continue;
    std::int64_t value = 0;
    if (in >> value) fields.field[word[0] - '0'] = value;
    else in.clear();
  }
  return fields;
}

JobStatus InstallExe(JobContext& context, const std::string& installer,
                     const std::string& parameters, std::int64_t expectedSeconds) {
  auto& properties = context.product.properties();
  if (expectedSeconds > 0) {
    properties.SetNumber(kInstallCurrent, 0);
    properties.SetNumber(kInstallTotal, static_cast<std::uint64_t>(expectedSeconds) * 10);
  }
  const std::string commandLine = "\"" + installer + "\" " + parameters;
  std::vector<std::string> argv = plat::SplitCommandLine(commandLine);
  argv[0] = installer;
  // A downloaded or unpacked file carries no execute permission; its signature was checked.
  plat::SetExecutable(installer);
  plat::Process process = plat::Process::Start(argv);
  if (!process.valid()) {
    context.log.Debug("Install %s, CreateProcessW failed", commandLine.c_str());
    return kJobInstallFailed;
  }
  std::optional<int> seen;
  for (int slice = 1; !(seen = process.TryWait()); ++slice) {
    if (context.ShuttingDown()) {
      // The installation goes on without the stub; the process is reaped when it ends.
      context.log.Debug("Install %s, not waited for: the stub ends", commandLine.c_str());
      return kJobCancelled;
    }
    std::this_thread::sleep_for(kInstallerWaitSlice);
    // Each whole step of waiting moves the bar by one.
    if (slice % (kInstallerWaitStep / kInstallerWaitSlice) != 0) continue;
    const std::uint64_t current = properties.GetNumber(kInstallCurrent);
    if (current < properties.GetNumber(kInstallTotal)) properties.SetNumber(kInstallCurrent, current + 1);
  }
  properties.SetNumber(kInstallCurrent, properties.GetNumber(kInstallTotal));
  // This system passes on only the low 8 bits of an exit code; the installers' well-known
  // codes are recognised by them.
  const unsigned exitCode =
      *seen == 0 ? 0u : WellKnownExitCode(*seen).value_or(static_cast<unsigned>(*seen));
  context.log.Debug("TransferInstallError HRESULT: %x", exitCode);
  const JobStatus status = MapInstallerExitCode(exitCode);
  context.log.Debug("Install %s, return %d", commandLine.c_str(), static_cast<int>(exitCode));
  return status;
}

JobStatus InstallZip(JobContext& context, const std::string& packagePath,
                     const std::string& parameters, std::int64_t expectedSeconds) {
  auto& properties = context.product.properties();
  std::string unpackFolder;
  std::string setupFolder;
  if (properties.Get(kExtractInDownload) == "true") {
    unpackFolder = properties.Get(packagePath + kUnzipFolderSuffix);
    setupFolder = properties.Get(packagePath + kSetupFolderSuffix);
  }
  // Unpacked now when the download did not (or what it unpacked is gone).
  if (setupFolder.empty() || !FileExists(setupFolder + "/" + kSetupProgramName)) {
    const JobStatus unpacked = UnzipPackage(context, packagePath, unpackFolder, setupFolder);
    if (unpacked != kJobSuccess) {
      DeleteUnpackFolder(context, unpackFolder);
      return unpacked;
    }
    const std::uint64_t total =
        properties.GetNumber(kInstallTotal) + static_cast<std::uint64_t>(std::max<std::int64_t>(expectedSeconds, 0)) * 10;
    properties.SetNumber(kInstallTotal, total);
    properties.SetNumber(kInstallCurrent, total / 10);
  }
  const JobStatus status = InstallExe(context, setupFolder + "/" + kSetupProgramName, parameters, 0);
  if (status != kJobCancelled) DeleteUnpackFolder(context, unpackFolder);  // not while it runs
  return status;
}

JobStatus InstallMsi(JobContext& context, const std::string& packagePath, std::string parameters,
                     const std::string& logPath) {
  auto& properties = context.product.properties();
  properties.SetNumber(kInstallCurrent, 0);
  properties.SetNumber(kInstallTotal, 1);
  msi::Installer installer;
  const bool silent = HasSwitch(parameters, "/QN");
  if (silent) RemoveSwitch(parameters, "/qn");
  // This machine has no installer dialogs of its own: the page's bar, moved by the progress
  // messages, is all the user sees, so they are asked for at every UI level.
  // The installer object is this installation's own: nothing set here needs restoring.
  installer.SetInternalUi(silent ? msi::UiLevel::None : msi::UiLevel::Default);
  installer.SetExternalUi({MsiProgressHandler(context), msi::logmode::kProgress});
  installer.EnableLog({logPath, kMsiLogMode, true});
  RemoveSwitch(parameters, "/l");
  RemoveSwitch(parameters, utils::kLogFilePlaceholder);

  context.log.Debug("InstallMsi %s, parameter: %s", packagePath.c_str(), parameters.c_str());
  const unsigned result = installer.InstallProduct(packagePath, parameters);
  context.log.Debug("TransferInstallError HRESULT: %x", result);
  const JobStatus status = MapInstallerExitCode(result);
  context.log.Debug("InstallMsi %s, return %d", packagePath.c_str(), static_cast<int>(result));

  properties.SetNumber(kInstallCurrent, properties.GetNumber(kInstallTotal));
  return status;
}

void InstallJob(JobContext& context, InstallJobParams params) {
  if (!params.callback) return;  // the page's function cannot be reached: nothing to report to
  JobProgress progress;
  const PackageType type = TypeOf(params.packagePath);
  std::vector<std::string> logFiles;
  const JobStatus status =
      type == PackageType::Other ? kJobNotFound : Install(context, params, type, progress, logFiles);
  for (const auto& file : logFiles)
    if (FileExists(file) && context.addReportFile) context.addReportFile(file);
  if (status != kJobSuccess && status != kJobCancelled)
    context.log.Error("Install fail, install path : %s, install result : %x",
                      params.packagePath.c_str(), static_cast<unsigned>(status));
  FinalReport(context, progress, *params.callback, status, kInstallCurrent, kInstallTotal);
}

}  // namespace stubframework::jobs
