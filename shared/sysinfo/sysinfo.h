// System information helpers: the Windows version tag and the display adapters that go into
// the uninstall feedback, and opening a web address in the user's browser.
#pragma once

#include <wx/string.h>

#include <string>
#include <string_view>

// The version families that the tag tells apart.
enum class scOsPlatform { WindowsNT, Windows9x };

// The tag for given version facts: "WinXP" (5.1 and every later NT), "Win2K", "NT4", "WinME",
// "Win98", "Win95", followed by a blank and the service-pack text with "service pack"
// shortened to "SP" ("WinXP SP 1"), trimmed and cut to 50 characters, when there is one.
std::string scWindowsTagFor(scOsPlatform platform, int major, int minor,
                            std::string_view servicePack);
// The tag of this system.
std::string scWindowsTag();

// One line per display adapter ("Radeon X (AMD) v=8.1 d=1-2-2010\n"), from the device
// enumeration and then the older class enumeration in the registry; "" when there is none.
std::string scDisplayAdapters();

// Opens the address in the user's browser: the user's default client, the machine's default
// client, every registered client, the desktop's handler, and finally the toolkit's launcher.
bool scOpenInBrowser(const wxString& address);
