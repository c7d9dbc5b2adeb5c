// Result codes of the transfer library: negative is failure, 0 is success.
#pragma once

#include <cstdint>

namespace downloader {

using HResult = std::int32_t;

inline constexpr HResult kOk = 0;
inline constexpr HResult kEAbort = static_cast<HResult>(0x80004004);
inline constexpr HResult kEFail = static_cast<HResult>(0x80004005);
inline constexpr HResult kEOutOfMemory = static_cast<HResult>(0x8007000E);
// The response does not match the request.
inline constexpr HResult kIncorrectFormat = static_cast<HResult>(0x80072EFB);
inline constexpr HResult kOperationCancelled = static_cast<HResult>(0x80072EF1);
inline constexpr HResult kInvalidUrl = static_cast<HResult>(0x80072EE5);
inline constexpr HResult kInternalError = static_cast<HResult>(0x80072EE4);

// System error numbers become results by the usual rule: 0 or negative stay, positive n maps
// into the Win32 facility.
constexpr HResult HResultFromError(std::uint32_t error) {
  const auto value = static_cast<HResult>(error);
  return value <= 0 ? value : static_cast<HResult>(0x80070000u | (error & 0xFFFFu));
}

constexpr bool Failed(HResult result) { return result < 0; }

}  // namespace downloader
