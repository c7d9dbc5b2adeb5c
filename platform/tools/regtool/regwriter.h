// The .reg writer: a key with everything below it as the text of a version 5 file.
#pragma once

#include <string>

#include "plat/registry.h"

namespace regtool {

// The file's text with "\n" line ends: the header, then a section for the key (named `shown`)
// and one for each key below it, depth first, values in the key's order.
std::string RegFileText(const plat::reg::Key& key, const std::string& shown);

// The bytes of the file: UTF-16LE with a byte-order mark and CRLF line ends.
std::string Utf16File(const std::string& text);

}  // namespace regtool
