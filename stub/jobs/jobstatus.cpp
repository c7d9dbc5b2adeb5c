/*
 * Maps a transfer's result code to a job status, and asks the target volume for its free space
 * only for the general download failure.
 */
#include "stub/jobs/jobstatus.h"

#include "plat/sysinfo.h"

namespace stubframework::jobs {

JobStatus JobStatusFromResult(plat::HResult result, std::optional<std::uint64_t> freeBytes) {
  switch (result) {
    case plat::kSOk:
      return kJobSuccess;
    case kSFalse:
    case kInetResourceNotFound:
    case kInetConnectionTimeout:
      return kJobNetworkFailure;
    case kInetObjectNotFound:
      return kJobNotFound;
    case kInetDownloadFailure:
      // Example: 4096 free bytes gives a network failure, while 0 or an unknown count (nullopt)
      // gives a full disk.
      return freeBytes && *freeBytes > 0 ? kJobNetworkFailure : kJobDiskFull;
    case kDiskFullResult:
      return kJobDiskFull;
    case plat::kEAbort:
      return kJobCancelled;
    default:
      return kJobFailed;
  }
}

JobStatus JobStatusForTarget(plat::HResult result, const std::string& targetFolder) {
  std::optional<std::uint64_t> freeBytes;
  // Every other result leaves freeBytes empty, and its mapping ignores it.
  if (result == kInetDownloadFailure) freeBytes = plat::FreeDiskSpace(targetFolder);
  return JobStatusFromResult(result, freeBytes);
}

}  // namespace stubframework::jobs
