/*
 * Keeps what an interrupted installation needs across a reboot in the registry. ResumeManager owns
 * the record under base key + "\ResumeManager": its constructor either deletes it or loads it, and
 * each Store method updates its member and the registry together. ResetResumeProperties turns the
 * saved extract-folder values into properties once and then deletes that key in every mode.
 * SetResume and ClearResume add and remove one logon entry, named by RunOnceValueName, in both the
 * RunOnce key and the platform's autostart, so both calls must get the same product id and version
 * to touch the same entry.
 */
#include "stub/core/resume.h"

#include <set>

#include "plat/ascii.h"
#include "plat/registry.h"
#include "plat/restart.h"
#include "plat/runonce.h"
#include "stub/core/basekey.h"
#include "stub/core/registry.h"

namespace stubframework::utils {

namespace reg = plat::reg;

namespace {

// The current user's RunOnce key, so the resume command runs once, at that user's next logon.
constexpr std::string_view kRunOnceKey =
    "HKEY_CURRENT_USER\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\RunOnce";
// Entries over either limit are skipped whole by ReadSavedProperties, never cut short.
constexpr std::size_t kMaxSavedNameChars = 299;
constexpr std::size_t kMaxSavedDataBytes = 2000;  // with the terminating null

// Length in UTF-16 code units, as the registry counts name lengths.
std::size_t Utf16Length(std::string_view utf8) {
  std::size_t units = 0;
  for (unsigned char c : utf8) {
    // Continuation bytes (10xxxxxx) add nothing, so "é" (C3 A9) counts 1 and a four-byte character
    // counts 2, as a surrogate pair does.
    if ((c & 0xC0) != 0x80) ++units;   // first byte of a character
    if ((c & 0xF8) == 0xF0) ++units;   // four-byte sequences need a surrogate pair
  }
  return units;
}

struct SavedProperty {
  std::string name;
  std::string value;
};

std::vector<SavedProperty> ReadSavedProperties(const std::string& keyPath) {
  std::vector<SavedProperty> saved;
  reg::Key key;
  // Read through the 32-bit view; a missing key gives an empty list.
  if (!OpenRegKey(keyPath, reg::Access::Read, reg::View::Bits32, key)) return saved;
  std::set<std::string> seen;
  std::string name;
  reg::Value value;
  // Enumeration ends at the first index that does not succeed, whether that is the end of the
  // values or an error.
  for (std::uint32_t i = 0; key.EnumValue(i, name, &value) == reg::kSuccess; ++i) {
    if (Utf16Length(name) > kMaxSavedNameChars || value.data.size() > kMaxSavedDataBytes) continue;
    // A repeated name keeps only its first value.
    if (!seen.insert(name).second) continue;
    saved.push_back({name, ValueAsText(value)});
  }
  return saved;
}

}  // namespace

int ResumeModeFromArgs(const std::vector<std::string>& args) {
  // Starts at 1 so the program path in args[0] is never matched.
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (plat::ascii::EqualsIgnoringCase(args[i], "RESUME=DOWNLOADING")) return kResumeDownloading;
    if (plat::ascii::EqualsIgnoringCase(args[i], "RESUME=INSTALLING")) return kResumeInstalling;
  }
  return kNotResuming;
}

ResumeManager::ResumeManager(bool resume, std::string_view baseKey)
    : keyPath_(std::string(baseKey) + "\\ResumeManager") {
  // A fresh start removes any stale record, so found() stays false and a later resume starts
  // clean.
  if (!resume) {
    DeleteRegKey(keyPath_, false);
    return;
  }
  Load();
}

void ResumeManager::Load() {
  auto folder = ReadRegValue(keyPath_, "folder");
  // Both "folder" and "guid" are required; if either is missing, nothing is loaded and found_
  // stays false.
  if (!folder) return;
  auto guid = ReadRegValue(keyPath_, "guid");
  if (!guid) return;
  folder_ = std::move(*folder);
  guid_ = std::move(*guid);
  launchOnExit_ = ReadRegValue(keyPath_, "launchOnExit").value_or(std::string());
  // Reads tempfolder0, tempfolder1 and so on, stopping at the first missing index, so any folder
  // after a gap is not read.
  for (int i = 0;; ++i) {
    auto temp = ReadRegValue(keyPath_, "tempfolder" + std::to_string(i));
    if (!temp) break;
    tempFolders_.push_back(std::move(*temp));
  }
  found_ = true;
}

bool ResumeManager::StoreGuid(std::string_view guid) {
  // The member changes before the write, so guid() returns the new value even when the registry
  // write fails.
  guid_ = guid;
  return WriteRegValue(keyPath_, "guid", guid, false);
}

bool ResumeManager::StoreLaunchOnExit(std::string_view launchOnExit) {
  launchOnExit_ = launchOnExit;
  return WriteRegValue(keyPath_, "launchOnExit", launchOnExit, false);
}

void ResetResumeProperties(int resumeMode, std::string_view baseKey, debug::DebugLog& log,
                           const SetProperty& setProperty) {
  const std::string keyPath = std::string(baseKey) + "\\ResumeRecord\\ExtractFolders";
  // Other modes read nothing, but the key below is still deleted.
  if (resumeMode == kResumeDownloading || resumeMode == kResumeInstalling) {
    const auto saved = ReadSavedProperties(keyPath);
    log.Debug("Reset properties for Resume Mode");
    for (const auto& property : saved) {
      log.WriteText(debug::kDebug, property.name + ":" + property.value);
      setProperty(property.name, property.value);
    }
  }
  // Deleting after applying means a later start with the same arguments finds no saved properties.
  DeleteRegKey(keyPath, false);
}

std::string RunOnceValueName(std::string_view productId, std::string_view productVersion) {
  return std::string(productId) + "_" + MajorVersion(productVersion);
}

bool SetResume(std::string_view productId, std::string_view productVersion,
               const std::string& launcherPath, std::string_view resumeText) {
  const std::string name = RunOnceValueName(productId, productVersion);
  const std::string argument = "RESUME=" + std::string(resumeText);
  // The quotes keep a launcher path with spaces as one argument: "C:\My Dir\s.exe" with
  // "INSTALLING" gives "\"C:\My Dir\s.exe\" RESUME=INSTALLING", which ResumeModeFromArgs maps to
  // kResumeInstalling.
  const std::string command = "\"" + launcherPath + "\" " + argument;
  // If the RunOnce write fails, nothing is scheduled; if scheduling fails, the RunOnce value is
  // left in place.
  if (!WriteRegValue(kRunOnceKey, name, command, true)) return false;
  return plat::ScheduleAtNextLogin(name, {launcherPath, argument});
}

bool ClearResume(std::string_view productId, std::string_view productVersion) {
  const std::string name = RunOnceValueName(productId, productVersion);
  // Both removals are attempted every time; the result is true only when both succeeded.
  const bool valueDeleted = DeleteRegValue(kRunOnceKey, name);
  const bool entryRemoved = plat::CancelAtNextLogin(name);
  return valueDeleted && entryRemoved;
}

bool RestartSystem() { return plat::RequestRestart(); }

}  // namespace stubframework::utils
