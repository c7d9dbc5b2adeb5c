/*
 * Creates a fresh temporary folder and unpacks the ZIP appended to the executable into it, logging
 * each failure. extracted_ becomes true only when every step succeeds, and the destructor deletes
 * the folder whenever one was created, even after a failed unpack.
 */
#include "stub/core/uipackage.h"

#include "plat/folders.h"
#include "stub/core/folders.h"
#include "stub/core/unpack.h"

namespace stubframework::core {

UiPackage::UiPackage(debug::DebugLog& log) : UiPackage(log, plat::ExecutablePath()) {}

UiPackage::UiPackage(debug::DebugLog& log, const std::string& executablePath) : log_(log) {
  Extract(executablePath);
}

UiPackage::~UiPackage() {
  if (folder_.empty()) return;
  if (!utils::DeleteFolderTree(folder_)) log_.Error("Delete Temp folder failed!");
}

void UiPackage::Extract(const std::string& executablePath) {
  folder_ = utils::CreateFreshTempFolder();
  if (folder_.empty()) {
    log_.Error("create temporary folder failed!");
    return;
  }
  log_.Debug("Load Resource from pe.");
  if (executablePath.empty()) {
    log_.Error("get current app full path failed!");
    return;
  }
  if (!zip::UnpackFile(executablePath, folder_)) {
    log_.Error("Load Resource from pe failed.");
    return;
  }
  log_.Debug("Load Resource from pe finished.");
  extracted_ = true;
  log_.Debug("load resource success, temporary folder path : %s", folder_.c_str());
}

}  // namespace stubframework::core
