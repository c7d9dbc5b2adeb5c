/*
 * Reads and sets a file's executable permission through wxFileName.
 */
#include "setup/program/fileperms.h"

#include <wx/filename.h>

bool siIsExecutable(const wxString& path) { return wxFileName::IsFileExecutable(path); }

bool siMarkExecutable(const wxString& path) {
  // Mode 0755: the owner may read, write and execute; group and others may read and execute.
  return wxFileName(path).SetPermissions(wxPOSIX_USER_READ | wxPOSIX_USER_WRITE |
                                         wxPOSIX_USER_EXECUTE | wxPOSIX_GROUP_READ |
                                         wxPOSIX_GROUP_EXECUTE | wxPOSIX_OTHERS_READ |
                                         wxPOSIX_OTHERS_EXECUTE);
}
