// The installer service: from the property text to the files in their folders.
#include "plat/msiinstall.h"

#include <fcntl.h>
#include <libgcab.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <filesystem>
#include <set>

#include "msi_condition.h"
#include "msi_filetree.h"
#include "msi_package.h"
#include "msi_session.h"
#include "plat/folders.h"

namespace plat::msi {
namespace {

// Error numbers of the Windows Installer's own messages.
constexpr int kErrWriteFile = 1310;
constexpr int kErrSourceNotFound = 1311;
constexpr int kErrInvalidFolder = 1324;
constexpr int kErrFileNotInCabinet = 1334;
constexpr int kErrCabinetCorrupt = 1335;
constexpr int kErrPackageOpen = 1620;
constexpr int kErrCommandLine = 1639;
constexpr int kErrAnotherInstall = 1618;

// The machine's installation lock, held while files are written.
class InstallLock {
 public:
  // Creates the lock file's folder if needed and takes an exclusive, non-blocking flock on the
  // file. It returns false when the file cannot be opened or another process holds the lock. The
  // lock lasts as long as fd_, so the object must outlive the file writing.
  bool Take() {
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(InstallLockPath()).parent_path(), ignored);
    fd_ = UniqueFd(::open(InstallLockPath().c_str(), O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
    return fd_.get() >= 0 && ::flock(fd_.get(), LOCK_EX | LOCK_NB) == 0;
  }

 private:
  UniqueFd fd_;
};

// A clean absolute path: no ".", ".." or empty names that would make it mean another folder.
bool IsCleanAbsolute(const std::string& path) {
  if (path.empty() || path[0] != '/') return false;
  // Each element after the root is checked; for example, /opt/x/../y fails on the .. element.
  for (const auto& part : std::filesystem::path(path).relative_path()) {
    if (part == "." || part == "..") return false;
  }
  return true;
}

std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// One file to install. The written flag rejects a second copy found in a cabinet and is checked
// again after all media are read.
struct PlannedFile {
  const FileRow* row;
  std::string name;  // the long name in its folder
  const TargetDir* dir;
  bool written = false;
};

// Progress ticks are 32-bit in the messages: byte counts are shifted down to fit.
struct Ticks {
  int shift = 0;
  std::int64_t done = 0;  // bytes
  // Each progress increment is Of(done after) minus Of(done before). Because done starts at 0, the
  // increments add up exactly to Of(total) once every file is written.
  int Of(std::int64_t bytes) const { return static_cast<int>(bytes >> shift); }
  static Ticks For(std::int64_t total) {
    Ticks ticks;
    while ((total >> ticks.shift) > 0x7FFFFFFF) ++ticks.shift;
    return ticks;
  }
};

// Formats the four numbered fields; for example, Progress(2, 512, 0, 0) gives "1: 2 2: 512 3: 0 4:
// 0".
std::string Progress(int f1, std::int64_t f2, int f3, int f4) {
  return "1: " + std::to_string(f1) + " 2: " + std::to_string(f2) + " 3: " + std::to_string(f3) +
         " 4: " + std::to_string(f4);
}

// Writes the files of one installation; the cabinets are extracted into staging and each file
// is moved to its folder as soon as it is complete.
class FileInstaller {
 public:
  FileInstaller(Session& session, FileTree& tree, Ticks& ticks)
      : session_(session), tree_(tree), ticks_(ticks) {}

  // kSuccess, kUserExit or kInstallFailure.
  unsigned ExtractCabinet(GInputStream* stream, const std::string& cabinet,
                          std::map<std::string, PlannedFile*> wanted) {
    // counter_ is never reset, so staged names stay unique across all the cabinets of one
    // installation; wanted_ and cabinet_ are replaced for each cabinet.
    wanted_ = std::move(wanted);
    cabinet_ = cabinet;
    GPtr<GCabCabinet> cab(gcab_cabinet_new());
    GError* error = nullptr;
    if (!gcab_cabinet_load(cab.get(), stream, nullptr, &error)) {
      return CabinetCorrupt(error);
    }
    // A fresh cancellable is made for each cabinet, because Stop cancels the old one and a
    // cancelled one would stop the next extraction at once.
    cancellable_.reset(g_cancellable_new());
    GPtr<GFile> staging(g_file_new_for_path(tree_.staging().c_str()));
    bool ok = gcab_cabinet_extract(cab.get(), staging.get(), &FileInstaller::OnFile, nullptr, this,
                                   cancellable_.get(), &error);
    // A stop recorded by a callback takes precedence over the error that the cancellation causes
    // in gcab; that error is freed and the recorded result is returned.
    if (result_ != kSuccess) {
      if (error) g_error_free(error);
      return result_;
    }
    if (!ok) return CabinetCorrupt(error);
    // The last file in the cabinet has no next announcement to trigger its check, so it is checked
    // and placed here.
    FinishPending();
    return result_;
  }

 private:
  static gboolean OnFile(GCabFile* file, gpointer self) {
    // Bridges gcab's C callback to the member function; returning FALSE tells gcab not to extract
    // this file.
    return static_cast<FileInstaller*>(self)->Next(file) ? TRUE : FALSE;
  }

  // gcab announces each file before writing it, so the file before it is complete now.
  bool Next(GCabFile* file) {
    if (!FinishPending()) return false;
    auto it = wanted_.find(gcab_file_get_name(file));
    // Unlisted names and second copies are skipped rather than treated as errors; a file that
    // never arrives is caught after all media are read.
    if (it == wanted_.end() || it->second->written) return false;  // not this disk's, or twice
    PlannedFile& planned = *it->second;
    // A cabinet that announces another size than the table is not written at all.
    if (gcab_file_get_size(file) != planned.row->size) {
      ReportCorrupt(planned.row->key + ": " + std::to_string(gcab_file_get_size(file)) +
                    " bytes where " + std::to_string(planned.row->size) + " are expected");
      return Stop(kInstallFailure);
    }
    // Files are extracted into staging under generated names such as f1 and f2, so a name taken
    // from the cabinet never becomes a path there.
    std::string staged = "f" + std::to_string(++counter_);
    gcab_file_set_extract_name(file, staged.c_str());
    session_.Verbose("Executing op: FileCopy(SourceName=" + planned.row->key + ",SourceCabKey=" +
                     planned.row->key + ",DestName=" + planned.name + ",FileSize=" +
                     std::to_string(planned.row->size) + ")");
    if (session_.Send(message::kActionData, "File: " + planned.name + ",  Directory: " +
                                                planned.dir->Path() + "/,  Size: " +
                                                std::to_string(planned.row->size))) {
      return Stop(kUserExit);
    }
    // The file is checked and placed only when the next file is announced or the cabinet ends,
    // because gcab writes it after this callback returns.
    pending_ = &planned;
    pendingStage_ = staged;
    return true;
  }

  bool FinishPending() {
    if (!pending_) return result_ == kSuccess;
    PlannedFile& planned = *pending_;
    pending_ = nullptr;
    struct stat st {};
    std::string stagedPath = tree_.staging() + "/" + pendingStage_;
    // lstat measures a link in staging itself rather than its target. A missing file, or one whose
    // written size differs from the table, is reported as a corrupt cabinet.
    if (::lstat(stagedPath.c_str(), &st) != 0 || st.st_size != planned.row->size) {
      ReportCorrupt(planned.row->key);
      return Stop(kInstallFailure);
    }
    std::string error;
    if (!tree_.Place(pendingStage_, *planned.dir, planned.name, error)) {
      session_.Error(kErrWriteFile, "Error writing to file: " + planned.dir->Path() + "/" +
                                        planned.name + ". " + error);
      return Stop(kInstallFailure);
    }
    planned.written = true;
    // Worked example: with shift 2, done at 10 and a 7-byte file, Of goes from 2 to 4, so the
    // increment is 2 even though 7 >> 2 is 1.
    int before = ticks_.Of(ticks_.done);
    ticks_.done += planned.row->size;
    if (session_.Send(message::kProgress, Progress(2, ticks_.Of(ticks_.done) - before, 0, 0))) {
      return Stop(kUserExit);
    }
    return true;
  }

  // Records why extraction ends and cancels it; the false return also makes the calling callback
  // skip its file.
  bool Stop(unsigned result) {
    result_ = result;
    g_cancellable_cancel(cancellable_.get());
    return false;
  }

  unsigned CabinetCorrupt(GError* error) {
    std::string reason = error && error->message ? error->message : "unreadable";
    if (error) g_error_free(error);
    ReportCorrupt(reason);
    return kInstallFailure;
  }

  void ReportCorrupt(const std::string& detail) {
    session_.Error(kErrCabinetCorrupt, "The cabinet file '" + cabinet_ +
                                           "' required for this installation is corrupt and "
                                           "cannot be used (" + detail + ").");
  }

  Session& session_;
  FileTree& tree_;
  Ticks& ticks_;
  std::map<std::string, PlannedFile*> wanted_;
  std::string cabinet_;
  GPtr<GCancellable> cancellable_;
  PlannedFile* pending_ = nullptr;
  std::string pendingStage_;
  unsigned counter_ = 0;
  // Stays kSuccess until Stop records a failure or a user exit. Once it is set, FinishPending with
  // nothing pending returns false.
  unsigned result_ = kSuccess;
};

// The tables that this service does not apply; their rows are logged as skipped.
constexpr const char* kSkippedTables[][2] = {
    {"Registry", "WriteRegistryValues"}, {"Shortcut", "CreateShortcuts"},
    {"CustomAction", "custom actions"},  {"IniFile", "WriteIniValues"},
    {"ServiceInstall", "InstallServices"}, {"Environment", "WriteEnvironmentStrings"},
};

// Runs one installation in order: parse the property text, open the package, merge the properties,
// take the machine lock, resolve folders and plan files, log the skipped tables, then install the
// files. Each failure reports one error through the session and returns its own result code.
class Installation {
 public:
  Installation(Session& session, const std::string& packagePath)
      : session_(session), packagePath_(packagePath) {}

  unsigned Run(const std::string& propertyText) {
    auto properties = ParsePropertyText(propertyText);
    if (!properties) {
      session_.Error(kErrCommandLine, "The command line '" + propertyText + "' cannot be read.");
      return kInvalidCommandLine;
    }
    std::string error;
    package_ = Package::Open(packagePath_, error);
    if (!package_ || !package_->ReadTables(error)) {
      session_.Error(kErrPackageOpen, "This installation package could not be opened (" +
                                          packagePath_ + "): " + error);
      return kPackageInvalid;
    }
    properties_ = package_->Properties();
    // ProductName is read before the property text is merged over the package's values, so the
    // text cannot change the product name shown in the final message.
    product_ = properties_["ProductName"];
    for (const auto& [name, value] : *properties) properties_[name] = value;
    // The lock is held until Run returns, so it covers resolving, planning and all file writing.
    InstallLock lock;
    if (!lock.Take()) {
      session_.Error(kErrAnotherInstall, "Another installation is already in progress.");
      return kAlreadyRunning;
    }
    if (unsigned result = Resolve(*properties); result != kSuccess) return result;
    LogSkipped();
    return InstallFiles();
  }

  const std::string& product() const { return product_; }

 private:
  unsigned Resolve(const std::map<std::string, std::string>& properties) {
    std::map<std::string, std::string> roots = StandardFolders();
    std::set<std::string> directoryIds;
    for (const auto& row : package_->directories()) directoryIds.insert(row.id);
    // Every given property is logged, but only names that are Directory ids replace a root. For
    // example, such an id given as /opt/app/ is stored as /opt/app.
    for (const auto& [name, value] : properties) {
      session_.Verbose("Command Line: " + name + "=" + value);
      if (!directoryIds.count(name)) continue;
      if (!IsCleanAbsolute(value)) {
        session_.Error(kErrInvalidFolder, "The folder path '" + value + "' given for " + name +
                                              " is not a full path of its own.");
        return kInvalidCommandLine;
      }
      roots[name] = WithoutTrailingSlash(value);
    }
    std::string error;
    auto dirs = ResolveDirectories(package_->directories(), roots, MachineRoot(), error);
    if (!dirs) {
      session_.Error(kErrInvalidFolder, "The folder path is invalid: " + error);
      return kInstallFailure;
    }
    dirs_ = std::move(*dirs);
    for (const auto& [id, dir] : dirs_) session_.Verbose("Dir (target): Key: " + id + "\t, Object: " + dir.Path());
    return PlanFiles();
  }

  unsigned PlanFiles() {
    std::map<std::string, const ComponentRow*> components;
    std::set<std::string> excluded;
    for (const auto& row : package_->components()) {
      components[row.id] = &row;
      if (row.condition.empty()) continue;
      // A condition that cannot be evaluated here leaves the component installed; only a definite
      // false excludes it.
      std::optional<bool> holds = EvaluateSimpleCondition(row.condition, properties_);
      if (!holds) {
        session_.Verbose("Component: " + row.id + "; condition '" + row.condition +
                         "' is not evaluated on this machine; the component is installed.");
      } else if (!*holds) {
        session_.Verbose("Component: " + row.id + "; condition '" + row.condition +
                         "' is false; the component is not installed.");
        excluded.insert(row.id);
      }
    }
    for (const auto& row : package_->files()) {
      if (excluded.count(row.component)) continue;
      auto component = components.find(row.component);
      std::string name = LongName(row.fileName, false);
      // A file whose component is missing, or whose component's folder was not resolved, fails the
      // whole plan rather than being skipped.
      if (component == components.end() || !dirs_.count(component->second->directory)) {
        session_.Error(kErrInvalidFolder, "File " + row.key + " has no folder.");
        return kInstallFailure;
      }
      // Names and sizes are checked during planning, before any file is written, so a bad row
      // stops the installation before anything changes on disk.
      if (!IsPlainName(name) || row.size < 0) {
        session_.Error(kErrInvalidFolder, "The file name '" + name + "' leaves its folder.");
        return kInstallFailure;
      }
      files_.push_back({&row, name, &dirs_.at(component->second->directory)});
      totalBytes_ += row.size;
    }
    return kSuccess;
  }

  void LogSkipped() {
    for (const auto& [table, action] : kSkippedTables) {
      if (std::size_t rows = package_->CountRows(table); rows > 0) {
        session_.Verbose("Skipping action: " + std::string(action) + " (" + std::to_string(rows) +
                         " rows of the " + table + " table are not applied on this machine)");
      }
    }
  }

  unsigned InstallFiles() {
    FileTree tree;
    std::string error;
    if (!tree.CreateStaging(error)) {
      session_.Error(kErrWriteFile, error);
      return kInstallFailure;
    }
    Ticks ticks = Ticks::For(totalBytes_);
    // Two resets, as the Windows Installer sends them: script generation, then execution.
    if (session_.Send(message::kProgress, Progress(0, ticks.Of(totalBytes_), 0, 0)) ||
        session_.ActionStart("InstallFiles", "Copying new files") ||
        session_.Send(message::kProgress, Progress(0, ticks.Of(totalBytes_), 0, 0)) ||
        session_.Send(message::kProgress, Progress(1, 0, 0, 0))) {
      // A cancel answer to any of these opening messages rolls back before any folder is prepared.
      return Cancelled(tree);
    }
    std::set<const TargetDir*> prepared;
    for (auto& file : files_) {
      // Each distinct target folder is prepared once, before any cabinet is opened.
      if (!prepared.insert(file.dir).second) continue;
      if (!tree.PrepareFolder(*file.dir, error)) {
        session_.Error(kErrInvalidFolder, "The folder path '" + file.dir->Path() +
                                              "' cannot be used: " + error);
        return Failed(tree);
      }
    }
    FileInstaller installer(session_, tree, ticks);
    int firstSequence = 1;
    for (const auto& media : package_->media()) {
      std::map<std::string, PlannedFile*> wanted;
      for (auto& file : files_) {
        // Media rows cover consecutive sequence ranges. For example, after a row whose
        // lastSequence is 10, a row with 25 takes sequences 11 to 25.
        if (file.row->sequence >= firstSequence && file.row->sequence <= media.lastSequence) {
          wanted[file.row->key] = &file;
        }
      }
      firstSequence = media.lastSequence + 1;
      // A disk holding none of the planned files, for instance only excluded components, is never
      // opened.
      if (wanted.empty()) continue;
      unsigned result = ExtractMedia(installer, media, std::move(wanted));
      if (result == kUserExit) return Cancelled(tree);
      if (result != kSuccess) return Failed(tree);
    }
    for (const auto& file : files_) {
      if (!file.written) {
        session_.Error(kErrFileNotInCabinet, "The file '" + file.row->key +
                                                 "' cannot be installed because the file cannot "
                                                 "be found in a cabinet file.");
        return Failed(tree);
      }
    }
    // Return value 1 in the log marks success; Cancelled writes 2 and Failed writes 3.
    session_.ActionEnd("InstallFiles", 1);
    // Commit runs only after every planned file has been placed; every failing path above goes
    // through Rollback instead.
    tree.Commit();
    return kSuccess;
  }

  unsigned ExtractMedia(FileInstaller& installer, const MediaRow& media,
                        std::map<std::string, PlannedFile*> wanted) {
    std::string error;
    GPtr<GInputStream> stream;
    std::string cabinet = media.cabinet;
    // A cabinet name starting with # is a stream inside the package; for example, #data1.cab opens
    // the stream data1.cab.
    if (!cabinet.empty() && cabinet[0] == '#') {
      cabinet.erase(0, 1);
      stream = package_->OpenStream(cabinet, error);
    } else if (IsPlainName(cabinet)) {
      std::string path = std::filesystem::path(packagePath_).parent_path() / cabinet;
      GPtr<GFile> file(g_file_new_for_path(path.c_str()));
      GError* gerror = nullptr;
      stream.reset(G_INPUT_STREAM(g_file_read(file.get(), nullptr, &gerror)));
      if (gerror) {
        error = gerror->message;
        g_error_free(gerror);
      }
    } else {
      error = "the disk holds no cabinet this service can read";
    }
    // Every way of not getting a stream ends in error 1311, together with whatever reason was
    // found.
    if (!stream) {
      session_.Error(kErrSourceNotFound, "Source file not found: " + cabinet + ". " + error);
      return kInstallFailure;
    }
    session_.Verbose("Media: DiskId " + std::to_string(media.diskId) + ", cabinet " + cabinet);
    return installer.ExtractCabinet(stream.get(), cabinet, std::move(wanted));
  }

  unsigned Cancelled(FileTree& tree) {
    session_.Verbose("User cancelled the installation; rolling back.");
    tree.Rollback();
    session_.ActionEnd("InstallFiles", 2);
    return kUserExit;
  }

  unsigned Failed(FileTree& tree) {
    session_.Verbose("The installation failed; rolling back.");
    tree.Rollback();
    session_.ActionEnd("InstallFiles", 3);
    return kInstallFailure;
  }

  Session& session_;
  std::string packagePath_;
  std::unique_ptr<Package> package_;
  std::string product_;
  std::map<std::string, std::string> properties_;  // the package's, then the property text's
  std::map<std::string, TargetDir> dirs_;
  std::vector<PlannedFile> files_;
  std::int64_t totalBytes_ = 0;
};

}  // namespace

std::string InstallLockPath() { return MachineRoot() + "/run/lock/installer-service.lock"; }

UiLevel Installer::SetInternalUi(UiLevel level) {
  UiLevel previous = uiLevel_;
  if (level != UiLevel::NoChange) uiLevel_ = level;
  return previous;
}

ExternalUi Installer::SetExternalUi(ExternalUi ui) {
  // Each setter returns the former setting. The new one takes effect at the next InstallProduct,
  // whose Session copies the handler when it is built.
  ExternalUi previous = std::move(externalUi_);
  externalUi_ = std::move(ui);
  return previous;
}

LogSettings Installer::EnableLog(LogSettings log) {
  LogSettings previous = std::move(log_);
  log_ = std::move(log);
  return previous;
}

unsigned Installer::InstallProduct(const std::string& packagePath, const std::string& propertyText) {
  // The session opens the log first, so every later line reaches it, and its destructor closes the
  // log after End.
  Session session(externalUi_, log_);
  session.Verbose("Doing action: INSTALL; package " + packagePath + ", UI level " +
                  std::to_string(static_cast<int>(uiLevel_)));
  Installation installation(session, packagePath);
  unsigned result = installation.Run(propertyText);
  // The product name is empty here when the package could not be opened or read.
  session.End(result, installation.product());
  return result;
}

}  // namespace plat::msi
