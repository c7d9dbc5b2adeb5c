// The common rows of the script method table: what every product's pages may call.
//
// Threads: registration runs on the main thread while the table is built; the methods run on
// the UI thread.
#pragma once

#include "stub/htmlui/externalmethods.h"

namespace stubframework::htmlui {

// closeWindow, minimizeWindow, dragWindow, hideWindow, showWindow, terminateWindow,
// setWindowSize, messageBox, messageBoxExit, messageBoxError, restartSystem, restartSystemNoMsg.
void RegisterWindowMethods(ExternalMethods& table);

// getProperty, setProperty, getResourceLocation, setInstallStatus, setChannel, setLang,
// getOSLang, getLanguageByID, getParsedInstallLanguage, getOSVersion, getResumeMode,
// isSkipSelfUpdate, isSilentLaunchStub.
void RegisterPropertyMethods(ExternalMethods& table);

// trackUserActivity.
void RegisterActivityMethods(ExternalMethods& table);

// isFileExists, createDirectory, isDestReadOnly, getDiskAvailableSpace, getFileSize, getCrc,
// getFileVersion, selectFolder, getCurrentPath, getDesktopPath, getTempPath,
// manageDesktopShortcut.
void RegisterFileMethods(ExternalMethods& table);

// getBaseRegKey, getDataFromReg, setDataToReg, deleteRegKey, searchRegKey, startRegApps.
void RegisterRegistryMethods(ExternalMethods& table);

// startProgram, openPage, runApplication, executeCommand.
void RegisterProcessMethods(ExternalMethods& table);

// runAfterReboot, undoRunAfterReboot.
void RegisterResumeMethods(ExternalMethods& table);

// All of the common rows, the jobs' included.
void RegisterCommonMethods(ExternalMethods& table);

}  // namespace stubframework::htmlui
