// Result codes of the transfer library: negative is failure, 0 is success. The codes and the
// rule that makes them from the system's status numbers are the platform's (plat/status.h).
#pragma once

#include "plat/status.h"

namespace downloader {

using plat::Failed;
using plat::HResult;
using plat::HResultFromWin32;
using plat::kEAbort;
using plat::kEFail;
using plat::kEOutOfMemory;
using plat::kSOk;

// The results the HTTP client's failures become.
inline constexpr HResult kIncorrectFormat = HResultFromWin32(plat::kErrorInternetIncorrectFormat);
inline constexpr HResult kOperationCancelled = HResultFromWin32(plat::kErrorInternetOperationCancelled);
inline constexpr HResult kInvalidUrl = HResultFromWin32(plat::kErrorInternetInvalidUrl);
inline constexpr HResult kInternalError = HResultFromWin32(plat::kErrorInternetInternalError);

}  // namespace downloader
