// Products' settings in the registry and the installation folder found through them.
#pragma once

#include <wx/string.h>

// Whether "Software\<vendor>\<name>" exists (and, with a value name, holds that value),
// user-wide first, then machine-wide.
bool scProductKeyExists(const wxString& name, const wxString& valueName);

// Reads a string value of a product from the key of the first of its registry names that
// exists (below `folder` when it is not empty). Returns whether the value was read; `result`
// is empty when it was not.
bool scReadProductValue(int id, const wxString& folder, const wxString& valueName,
                        wxString& result);

// The product's installation folder, or "". The current product's folder is looked up once
// per process and kept.
wxString scGetProductInstallFolder(int id);

namespace scTesting {
// Forgets the kept folder of the current product, so that tests can look it up afresh.
void ForgetCurrentInstallFolder();
}  // namespace scTesting
