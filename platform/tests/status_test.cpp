/*
 * Checks the status layer: errno values map to status codes, statuses have system names and
 * messages, the assertion macros print those, and status numbers wrap into results. Each table
 * test loops over input and expected output, so a failure names the errno or status involved.
 */
#include "plat/status.h"

#include "statusassert.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cerrno>

namespace plat {
namespace {

TEST(StatusTest, SystemErrorsKeepTheirReason) {
  struct Case {
    int error;
    Status status;
  };
  // Several errnos share one status. EACCES, EPERM and EISDIR all become access denied, ENOSPC and
  // EDQUOT become disk full, and EPROTO gives the general failure status.
  const Case cases[] = {
      {0, kSuccess},
      {ENOENT, kErrorFileNotFound},
      {ENOTDIR, kErrorPathNotFound},
      {EACCES, kErrorAccessDenied},
      {EPERM, kErrorAccessDenied},
      {EISDIR, kErrorAccessDenied},
      {EMFILE, kErrorTooManyOpenFiles},
      {ENOMEM, kErrorNotEnoughMemory},
      {EROFS, kErrorWriteProtect},
      {EIO, kErrorReadFault},
      {EBUSY, kErrorSharingViolation},
      {ETXTBSY, kErrorSharingViolation},
      {EWOULDBLOCK, kErrorSharingViolation},
      {EEXIST, kErrorFileExists},
      {EINVAL, kErrorInvalidParameter},
      {EBADF, kErrorInvalidHandle},
      {ENOSPC, kErrorDiskFull},
      {EDQUOT, kErrorDiskFull},
      {ENOTEMPTY, kErrorDirNotEmpty},
      {ENAMETOOLONG, kErrorFilenameExcedRange},
      {EFBIG, kErrorFileTooLarge},
      {ELOOP, kErrorCantResolveFilename},
      {EXDEV, kErrorNotSameDevice},
      {EPROTO, kErrorGenFailure},
  };
  // The streamed errno names the failing case, since EXPECT_EQ alone would show only the two
  // statuses.
  for (const Case& c : cases) EXPECT_EQ(c.status, StatusFromErrno(c.error)) << "errno " << c.error;
}

TEST(StatusTest, NamesAndMessagesAreTheSystems) {
  struct Case {
    Status status;
    const char* name;
    const char* message;
  };
  const Case cases[] = {
      {kSuccess, "ERROR_SUCCESS", "The operation completed successfully."},
      {kErrorFileNotFound, "ERROR_FILE_NOT_FOUND", "The system cannot find the file specified."},
      {kErrorAccessDenied, "ERROR_ACCESS_DENIED", "Access is denied."},
      {kErrorSharingViolation, "ERROR_SHARING_VIOLATION",
       "The process cannot access the file because it is being used by another process."},
      {kErrorDiskFull, "ERROR_DISK_FULL", "There is not enough space on the disk."},
      {kErrorNoMoreItems, "ERROR_NO_MORE_ITEMS", "No more data is available."},
      {kErrorBadDb, "ERROR_BADDB", "The configuration registry database is corrupt."},
      {kErrorInternetOperationCancelled, "ERROR_INTERNET_OPERATION_CANCELLED",
       "The operation was canceled"},
      {kErrorHttpHeaderNotFound, "ERROR_HTTP_HEADER_NOT_FOUND",
       "The requested header could not be located"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.name, StatusName(c.status));
    EXPECT_EQ(c.message, StatusMessage(c.status));
  }
  // A number with no entry gets an empty name and a message built from its decimal and hex forms:
  // 4242 is 0x1092.
  EXPECT_EQ("", StatusName(4242));
  EXPECT_EQ("Unknown error 4242 (0x1092).", StatusMessage(4242));
  // DescribeStatus joins number, name and message as "number NAME: message", which is the text the
  // assertion macros print.
  EXPECT_EQ("2 ERROR_FILE_NOT_FOUND: The system cannot find the file specified.",
            DescribeStatus(kErrorFileNotFound));
}

TEST(StatusTest, FailedAssertionsSayWhatTheNumbersMean) {
  // EXPECT_NONFATAL_FAILURE passes only when the inner assertion fails with a message containing
  // this text. EACCES maps to status 5, access denied.
  EXPECT_NONFATAL_FAILURE(EXPECT_STATUS_OK(StatusFromErrno(EACCES)),
                          "is 5 ERROR_ACCESS_DENIED: Access is denied.\n"
                          "  expected 0 ERROR_SUCCESS: The operation completed successfully.");
  EXPECT_NONFATAL_FAILURE(EXPECT_STATUS(kErrorDiskFull, kErrorFileNotFound),
                          "expected 2 ERROR_FILE_NOT_FOUND: The system cannot find the file specified.");
  // The passing form of the macro: ENOENT gives file not found.
  EXPECT_STATUS(StatusFromErrno(ENOENT), kErrorFileNotFound);
}

TEST(StatusTest, EveryKnownErrnoHasANamedStatus) {
  // The loop covers errno values 1 to 133. Any errno that maps to a status without a name fails.
  for (int error = 1; error < 134; ++error)
    EXPECT_FALSE(StatusName(StatusFromErrno(error)).empty()) << "errno " << error;
}

TEST(StatusTest, ResultsWrapStatusesInTheSystemFacility) {
  // These are static_asserts, so each conversion must be usable at compile time; SUCCEED only
  // gives the test a runtime body.
  static_assert(HResultFromWin32(kSuccess) == kSOk);
  // 0x8007 sets the failure bit and the Win32 facility, and the status sits in the low 16 bits.
  static_assert(HResultFromWin32(kErrorInternetOperationCancelled) == static_cast<HResult>(0x80072EF1));
  static_assert(HResultFromWin32(kErrorOutOfMemory) == kEOutOfMemory);
  static_assert(kEOutOfMemory == static_cast<HResult>(0x8007000E));
  static_assert(HResultFromWin32(kEFail) == kEFail);  // a result stays what it is
  static_assert(Win32FromHResult(HResultFromWin32(kErrorSharingViolation)) == kErrorSharingViolation);
  // A result outside the Win32 facility converts back to 0.
  static_assert(Win32FromHResult(kEAbort) == 0);
  static_assert(Failed(kEAbort) && !Failed(kSOk));
  SUCCEED();
}

}  // namespace
}  // namespace plat
