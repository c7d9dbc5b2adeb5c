// The one error vocabulary of the platform and of everything built on it: the system's status
// numbers (0 is success), their names and messages, and the result codes (HRESULTs) made from
// them. The registry, the HTTP transport and the disk files answer with these numbers, so
// callers test the same results on every platform and users read the same words.
//
// Everything here is constant or a pure function: any thread may call it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plat {

using Status = long;

inline constexpr Status kSuccess = 0;
inline constexpr Status kErrorFileNotFound = 2;
inline constexpr Status kErrorPathNotFound = 3;   // a folder on the way does not exist
inline constexpr Status kErrorTooManyOpenFiles = 4;
inline constexpr Status kErrorAccessDenied = 5;
inline constexpr Status kErrorInvalidHandle = 6;
inline constexpr Status kErrorNotEnoughMemory = 8;
inline constexpr Status kErrorOutOfMemory = 14;
inline constexpr Status kErrorNotSameDevice = 17;
inline constexpr Status kErrorWriteProtect = 19;  // a read-only volume
inline constexpr Status kErrorWriteFault = 29;
inline constexpr Status kErrorReadFault = 30;
inline constexpr Status kErrorGenFailure = 31;
inline constexpr Status kErrorSharingViolation = 32;  // another open does not share the file
inline constexpr Status kErrorFileExists = 80;
inline constexpr Status kErrorInvalidParameter = 87;
inline constexpr Status kErrorDiskFull = 112;
inline constexpr Status kErrorInsufficientBuffer = 122;
inline constexpr Status kErrorDirNotEmpty = 145;
inline constexpr Status kErrorAlreadyExists = 183;
inline constexpr Status kErrorFilenameExcedRange = 206;  // a name or path too long
inline constexpr Status kErrorFileTooLarge = 223;
inline constexpr Status kErrorMoreData = 234;
inline constexpr Status kErrorNoMoreItems = 259;
inline constexpr Status kErrorIoPending = 997;          // the operation finishes later
inline constexpr Status kErrorBadDb = 1009;             // the registry's database is damaged
inline constexpr Status kErrorRegistryIoFailed = 1016;  // a hive could not be read or written
inline constexpr Status kErrorKeyDeleted = 1018;        // the open key was deleted meanwhile
inline constexpr Status kErrorCantResolveFilename = 1921;  // links that lead in a circle

// The HTTP client's numbers start at 12000.
inline constexpr Status kErrorInternetBase = 12000;
inline constexpr Status kErrorInternetTimeout = 12002;
inline constexpr Status kErrorInternetInternalError = 12004;
inline constexpr Status kErrorInternetInvalidUrl = 12005;
inline constexpr Status kErrorInternetUnrecognizedScheme = 12006;
inline constexpr Status kErrorInternetNameNotResolved = 12007;
inline constexpr Status kErrorInternetOperationCancelled = 12017;
inline constexpr Status kErrorInternetIncorrectFormat = 12027;  // the answer does not fit the request
inline constexpr Status kErrorInternetCannotConnect = 12029;
inline constexpr Status kErrorInternetConnectionAborted = 12030;
inline constexpr Status kErrorInternetConnectionReset = 12031;
inline constexpr Status kErrorHttpHeaderNotFound = 12150;
inline constexpr Status kErrorHttpInvalidServerResponse = 12152;
inline constexpr Status kErrorHttpRedirectFailed = 12156;
inline constexpr Status kErrorInternetSecurityChannelError = 12157;
inline constexpr Status kErrorWinHttpSecureFailure = 12175;

// "ERROR_FILE_NOT_FOUND"; empty for a number that has no name here.
std::string_view StatusName(Status status);
// The system's message text as its tools print it ("The system cannot find the file
// specified."); "Unknown error N (0xN)." for a number that has none.
std::string StatusMessage(Status status);
// "2 ERROR_FILE_NOT_FOUND: The system cannot find the file specified." for logs and tests.
std::string DescribeStatus(Status status);
// The status for the system's error number (errno) of a failed call: 0 stays 0, a number with
// no closer match is kErrorGenFailure.
Status StatusFromErrno(int error);

// --- Result codes: negative is failure, 0 (kSOk) is success ---

using HResult = std::int32_t;

inline constexpr HResult kSOk = 0;
inline constexpr HResult kEAbort = static_cast<HResult>(0x80004004);
inline constexpr HResult kEFail = static_cast<HResult>(0x80004005);

// A status becomes a result in the system's facility (HRESULT_FROM_WIN32): 0 or negative stay.
constexpr HResult HResultFromWin32(Status status) {
  return status <= 0 ? static_cast<HResult>(status)
                     : static_cast<HResult>(0x80070000u | (static_cast<std::uint32_t>(status) & 0xFFFFu));
}

// The status inside a result of the system's facility, or 0 for any other result.
constexpr Status Win32FromHResult(HResult result) {
  const auto value = static_cast<std::uint32_t>(result);
  return (value & 0xFFFF0000u) == 0x80070000u ? static_cast<Status>(value & 0xFFFFu) : 0;
}

inline constexpr HResult kEOutOfMemory = HResultFromWin32(kErrorOutOfMemory);

constexpr bool Failed(HResult result) { return result < 0; }

}  // namespace plat
