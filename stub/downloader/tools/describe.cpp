/*
 * Turns transfer results into words for people and sorts failures into kinds. Describe first
 * matches the library's own result codes, then takes the Win32 error number out of the result with
 * SystemErrorOf and prefers the HTTP client's text for it, then falls back to its own words.
 * FileSystemFailure and TransientFailure use the same unpacking, so a result from another facility
 * never counts as either.
 */
#include "describe.h"

#include "plat/http.h"
#include "stub/downloader/file.h"

namespace downloader::tools {

namespace {

namespace http = plat::http;

// The error number inside a result of the Win32 facility, or 0.
std::uint32_t SystemErrorOf(HResult result) {
  const auto value = static_cast<std::uint32_t>(result);
  // Only the Win32 facility's prefix matches: 0x80070070 gives 0x70, which is 112, while a result
  // with any other upper half gives 0.
  return (value & 0xFFFF0000u) == 0x80070000u ? value & 0xFFFFu : 0;
}

}  // namespace

std::string Describe(HResult result) {
  switch (result) {
    case kSOk: return "done";
    case kIncorrectFormat: return "the server's answer does not match the request";
    case kOperationCancelled:
    case kEAbort: return "cancelled";
    case kInvalidUrl: return "not an http or https address";
    case kEFail: return "the data does not match its block-hash meta";
    case kEOutOfMemory: return "out of memory";
    default: break;
  }
  const std::uint32_t error = SystemErrorOf(result);
  // Checked before ErrorText so that this wording wins over the HTTP client's for the same number.
  if (error == plat::kErrorInternetConnectionAborted) return "the server ended its answer before all the data had come";
  if (const std::string words = http::ErrorText(error); !words.empty()) return words;
  switch (error) {
    // Reached only when ErrorText has no words for the number.
    case plat::kErrorSharingViolation: return "the file is in use by another transfer";
    case 3: return "the target's folder does not exist";
    case 5: return "access denied";
    case 19: return "the target is on a read-only volume";
    case 112: return "the disk is full";
    default: return "failed";
  }
}

bool FileSystemFailure(HResult result) {
  const std::uint32_t error = SystemErrorOf(result);
  // For example, 0x80070070 gives 112, which counts as the file system's, while 0 from a non-Win32
  // result does not.
  return error != 0 && error < 12000;  // the HTTP client's numbers start at 12000
}

bool TransientFailure(HResult result) {
  // A cancel counts as transient because the same command, run again, can go on.
  if (result == kOperationCancelled || result == kEAbort) return true;
  switch (SystemErrorOf(result)) {
    case plat::kErrorInternetTimeout:
    case plat::kErrorInternetNameNotResolved:
    case plat::kErrorInternetCannotConnect:
    case plat::kErrorInternetConnectionAborted:
    case plat::kErrorInternetConnectionReset:
    case plat::kErrorHttpInvalidServerResponse:
      return true;
    default:
      return false;
  }
}

}  // namespace downloader::tools
