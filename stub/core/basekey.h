// The stub's registry home: "HKEY_CURRENT_USER\SOFTWARE\Tessaly\stubframework\<product>\<major>".
#pragma once

#include <string>
#include <string_view>

namespace stubframework::utils {

// The text before the first "." ("20" for "20.1.0.10").
std::string MajorVersion(std::string_view productVersion);

std::string BaseKeyPath(std::string_view productId, std::string_view productVersion);

}  // namespace stubframework::utils
