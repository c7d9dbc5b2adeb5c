// Temporary folders of the stub: fresh ones named by the tick count, deleted with their content.
// Any thread may call these: each new folder is created exclusively, so two threads never get
// the same one.
#pragma once

#include <string>

namespace stubframework::utils {

// A new subfolder of the user's temporary folder named by the tick count in lower-case
// hexadecimal (counting on past names that are taken). The path ends with a separator;
// "" when no folder could be made.
std::string CreateFreshTempFolder();

// Deletes the folder with everything in it. Links inside are removed, never followed; files
// that cannot be deleted are skipped. True when the folder itself is gone at the end.
bool DeleteFolderTree(const std::string& folder);

// `folder` with exactly one trailing separator.
std::string WithTrailingSeparator(std::string folder);

}  // namespace stubframework::utils
