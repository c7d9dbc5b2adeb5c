// The main run of a run copy, between the method table's construction and the end: the window
// on the pages, the reports, the property dump of a failed run, the log copy and the removal of
// unpacked packages.
//
// Threads: the main thread, which is also the UI thread.
#pragma once

#include <string>

#include "stub/app/stubapp.h"

namespace stubframework::app {

// The first page of the package.
inline constexpr const char* kFirstPage = "Load.html";
// Properties whose names hold this name the folders that the install job unpacked.
inline constexpr const char* kUnpackFolderMark = "__ZIP_Unzip_Folder__";

void MainRun(StubApp& app, htmlui::ExternalMethods& table);

// The steps after the window, on their own for the tests.
// The folder "<temporary folder>/<product id>_log/" where the log's copy goes.
std::string LogCopyFolder(const std::string& productId);
// Copies the log there (written beside and renamed); false when that failed.
bool KeepLogCopy(const std::string& logPath, const std::string& productId);
// Deletes the unpack folders named by the properties; only folders inside the user's
// temporary folder are taken, anything else is logged and left.
void RemoveUnpackFolders(StubApp& app);

}  // namespace stubframework::app
