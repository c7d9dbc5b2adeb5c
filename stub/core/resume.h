// Surviving a reboot: the resume record under the base key, the saved extract-folder
// properties, the RunOnce entry that restarts the stub at the next logon, and the restart.
//
// Threads: the free functions keep no state of their own and may be called from any thread (the
// registry takes care of its own locking). A ResumeManager belongs to the one thread that made
// it (the install job) and is not shared: it has no lock. Other threads that need the record
// read it from the registry.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "stub/core/debuglog.h"

namespace stubframework::utils {

enum ResumeMode : int { kNotResuming = 0, kResumeDownloading = 1, kResumeInstalling = 2 };

// From the arguments after the first: "RESUME=DOWNLOADING" gives 1, "RESUME=INSTALLING" 2
// (ignoring case; the first such argument decides), anything else 0.
int ResumeModeFromArgs(const std::vector<std::string>& args);

// The record of an interrupted installation: base key + "\ResumeManager". Used by one thread
// only (see above).
class ResumeManager {
 public:
  // Outside resume mode the record is deleted; in resume mode it is read.
  ResumeManager(bool resume, std::string_view baseKey);

  bool StoreGuid(std::string_view guid);
  bool StoreLaunchOnExit(std::string_view launchOnExit);

  bool found() const { return found_; }  // "folder" and "guid" were both there
  const std::string& keyPath() const { return keyPath_; }
  const std::string& guid() const { return guid_; }
  const std::string& folder() const { return folder_; }
  const std::vector<std::string>& tempFolders() const { return tempFolders_; }
  const std::string& launchOnExit() const { return launchOnExit_; }

 private:
  void Load();

  std::string keyPath_;
  std::string guid_;
  std::string folder_;
  std::vector<std::string> tempFolders_;
  std::string launchOnExit_;
  bool found_ = false;
};

using SetProperty = std::function<void(const std::string& name, const std::string& value)>;

// Done once at start: in resume mode the values of base key + "\ResumeRecord\ExtractFolders"
// become properties (each logged); in every mode that key is deleted afterwards.
// `setProperty` is called on the calling thread.
void ResetResumeProperties(int resumeMode, std::string_view baseKey, debug::DebugLog& log,
                           const SetProperty& setProperty);

// The RunOnce entry's value name: product id, "_", major version ("Figmora_20").
std::string RunOnceValueName(std::string_view productId, std::string_view productVersion);

// Registers the launcher to start once at the next logon with "RESUME=" + `resumeText`: the
// RunOnce value and the desktop's autostart entry.
bool SetResume(std::string_view productId, std::string_view productVersion,
               const std::string& launcherPath, std::string_view resumeText);
// Removes both again.
bool ClearResume(std::string_view productId, std::string_view productVersion);

// Asks the system to restart.
bool RestartSystem();

}  // namespace stubframework::utils
