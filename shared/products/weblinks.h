// Addresses of the maker's visit service, which takes a page name and a description of the
// product, its platform, version, language and distribution code.
#pragma once

#include <wx/string.h>

// The visit service's base address, up to "visit.php". A setting of the deliverable.
inline constexpr const char* scVisitServiceBase = "https://www.quillmark.example/visit/";

// The row's name with every blank as "_"; "Unknown" for a row outside the catalogue.
wxString scWebName(int row);

// Operating system families as the platform text distinguishes them.
enum class scOsFamily { Unknown, WindowsNT, Windows9x, Mac, Other };

// "winNT6.2", "win9X4.10"; "winXYZ0.0" for an unknown or Mac family.
wxString scPlatformTextFor(scOsFamily family, int major, int minor);
// The same for this system.
wxString scPlatformText();

// "&product=...&platform=..." with version, language and distribution code where they apply.
wxString scProductQuery(int id);

// The base address, "visit.php?page=<page>" and the product query. Nothing is escaped.
wxString scVisitAddress(const char* pageName, int id);

// The base address, "visit.php?feedback=<product>_<version>&MsgID=<message>", with every
// space of the product name and version as "_". `encodedMessage` is already MsgID-encoded.
wxString scFeedbackAddress(const wxString& productName, const wxString& displayVersion,
                           const wxString& encodedMessage);
