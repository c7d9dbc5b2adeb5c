/*
 * Builds the current user's registry key for a product from its id and the major part of its
 * version.
 */
#include "stub/core/basekey.h"

namespace stubframework::utils {

std::string MajorVersion(std::string_view productVersion) {
  // "20.1.3" gives "20"; with no dot, find returns npos and the whole version is kept.
  return std::string(productVersion.substr(0, productVersion.find('.')));
}

std::string BaseKeyPath(std::string_view productId, std::string_view productVersion) {
  return "HKEY_CURRENT_USER\\SOFTWARE\\Tessaly\\stubframework\\" + std::string(productId) + "\\" +
         MajorVersion(productVersion);
}

}  // namespace stubframework::utils
