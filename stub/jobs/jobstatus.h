// The small results that jobs report to pages, and how a transfer's result code becomes one.
// Pure values and functions: any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "plat/status.h"

namespace stubframework::jobs {

enum JobStatus : std::int32_t {
  kJobSuccess = 0,
  kJobFailed = 1,
  kJobNotFound = 2,
  kJobDiskFull = 3,
  kJobNetworkFailure = 4,
  kJobCancelled = 5,
  kJobCrcMismatch = 6,  // also: the CRC could not be computed, or the signature does not hold
  kJobReadOnlyVolume = 7,
  kJobNoConnection = 8,
  kJobRunning = 10,  // only in progress calls
};

// Result codes of the transfers as the page interface has always named them.
inline constexpr plat::HResult kInetResourceNotFound = static_cast<plat::HResult>(0x800C0005u);
inline constexpr plat::HResult kInetObjectNotFound = static_cast<plat::HResult>(0x800C0006u);
inline constexpr plat::HResult kInetDownloadFailure = static_cast<plat::HResult>(0x800C0008u);
inline constexpr plat::HResult kInetConnectionTimeout = static_cast<plat::HResult>(0x800C000Bu);
inline constexpr plat::HResult kDiskFullResult = plat::HResultFromWin32(plat::kErrorDiskFull);
inline constexpr plat::HResult kSFalse = 1;
inline constexpr plat::HResult kEPending = static_cast<plat::HResult>(0x8000000Au);

// The job status for a transfer's result. A general download failure counts as a full disk
// when the target's volume reports no free bytes (`freeBytes` 0) or cannot tell (nullopt).
JobStatus JobStatusFromResult(plat::HResult result, std::optional<std::uint64_t> freeBytes);

// The same, asking the volume of `targetFolder` for its free bytes when the result needs it.
JobStatus JobStatusForTarget(plat::HResult result, const std::string& targetFolder);

}  // namespace stubframework::jobs
