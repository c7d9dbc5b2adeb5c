// The first line of a .reg file: version 5 files hold UTF-16LE text, REGEDIT4 files single bytes.
#pragma once

namespace regtool {

inline constexpr const char* kHeader5 = "Windows Registry Editor Version 5.00";
inline constexpr const char* kHeader4 = "REGEDIT4";

}  // namespace regtool
