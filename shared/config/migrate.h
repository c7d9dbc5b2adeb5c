// Start-up migrations of the configuration store, run once at every start before any window:
// product keys move from the former vendor key to the current one, and the settings of an
// earlier version of the same product line are carried over to the current version.
#pragma once

#include <wx/confbase.h>
#include <wx/string.h>

// Copies the product keys (and "Common") from Software\Harrowdale to Software\Quillmark, first
// user-wide, then machine-wide when this process may write there. Never overwrites a key that
// exists under Quillmark and never deletes anything under Harrowdale.
void scMigrateVendorKeys();

// When the current product's user-wide key holds no settings of its own, copies those of the
// newest earlier version of the same product line. Does nothing for scNoProduct.
void scCopyPreviousVersionSettings(int productId);

// Copies every entry (except the per-installation ones: "InstallationDir",
// "LastAskedCheckForUpdate", "LastCheckForUpdate") and every group below the current paths.
void scCopyConfigTree(wxConfigBase& source, wxConfigBase& target);

// "Ampliora Zovadiz 7" -> "Ampliora Zovadiz": the name without a trailing blank and digit.
wxString scProductBaseName(const wxString& name);
