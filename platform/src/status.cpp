// The status table: one row per number, with its name and the system's message.
#include "plat/status.h"

#include <array>
#include <cerrno>
#include <cstdio>

namespace plat {

namespace {

// Pairs a status with its symbolic name and a fixed message. Both views point at string literals,
// so the whole table can be constexpr.
struct StatusRow {
  Status status;
  std::string_view name;
  std::string_view message;
};

// The element type and count are deduced from the initializers. Lookups scan in this order, so a
// status listed twice would resolve to its first row.
constexpr std::array kStatusRows{
    StatusRow{kSuccess, "ERROR_SUCCESS", "The operation completed successfully."},
    StatusRow{kErrorFileNotFound, "ERROR_FILE_NOT_FOUND", "The system cannot find the file specified."},
    StatusRow{kErrorPathNotFound, "ERROR_PATH_NOT_FOUND", "The system cannot find the path specified."},
    StatusRow{kErrorTooManyOpenFiles, "ERROR_TOO_MANY_OPEN_FILES", "The system cannot open the file."},
    StatusRow{kErrorAccessDenied, "ERROR_ACCESS_DENIED", "Access is denied."},
    StatusRow{kErrorInvalidHandle, "ERROR_INVALID_HANDLE", "The handle is invalid."},
    StatusRow{kErrorNotEnoughMemory, "ERROR_NOT_ENOUGH_MEMORY",
              "Not enough memory resources are available to process this command."},
    StatusRow{kErrorOutOfMemory, "ERROR_OUTOFMEMORY",
              "Not enough memory resources are available to complete this operation."},
    StatusRow{kErrorNotSameDevice, "ERROR_NOT_SAME_DEVICE",
              "The system cannot move the file to a different disk drive."},
    StatusRow{kErrorWriteProtect, "ERROR_WRITE_PROTECT", "The media is write protected."},
    StatusRow{kErrorWriteFault, "ERROR_WRITE_FAULT", "The system cannot write to the specified device."},
    StatusRow{kErrorReadFault, "ERROR_READ_FAULT", "The system cannot read from the specified device."},
    StatusRow{kErrorGenFailure, "ERROR_GEN_FAILURE", "A device attached to the system is not functioning."},
    StatusRow{kErrorSharingViolation, "ERROR_SHARING_VIOLATION",
              "The process cannot access the file because it is being used by another process."},
    StatusRow{kErrorFileExists, "ERROR_FILE_EXISTS", "The file exists."},
    StatusRow{kErrorInvalidParameter, "ERROR_INVALID_PARAMETER", "The parameter is incorrect."},
    StatusRow{kErrorDiskFull, "ERROR_DISK_FULL", "There is not enough space on the disk."},
    StatusRow{kErrorInsufficientBuffer, "ERROR_INSUFFICIENT_BUFFER",
              "The data area passed to a system call is too small."},
    StatusRow{kErrorDirNotEmpty, "ERROR_DIR_NOT_EMPTY", "The directory is not empty."},
    StatusRow{kErrorAlreadyExists, "ERROR_ALREADY_EXISTS",
              "Cannot create a file when that file already exists."},
    StatusRow{kErrorFilenameExcedRange, "ERROR_FILENAME_EXCED_RANGE",
              "The filename or extension is too long."},
    StatusRow{kErrorFileTooLarge, "ERROR_FILE_TOO_LARGE",
              "The file size exceeds the limit allowed and cannot be saved."},
    StatusRow{kErrorMoreData, "ERROR_MORE_DATA", "More data is available."},
    StatusRow{kErrorNoMoreItems, "ERROR_NO_MORE_ITEMS", "No more data is available."},
    StatusRow{kErrorIoPending, "ERROR_IO_PENDING", "Overlapped I/O operation is in progress."},
    StatusRow{kErrorBadDb, "ERROR_BADDB", "The configuration registry database is corrupt."},
    StatusRow{kErrorRegistryIoFailed, "ERROR_REGISTRY_IO_FAILED",
              "An I/O operation initiated by the registry failed unrecoverably. The registry could "
              "not read in, or write out, or flush, one of the files that contain the system's "
              "image of the registry."},
    StatusRow{kErrorKeyDeleted, "ERROR_KEY_DELETED",
              "Illegal operation attempted on a registry key that has been marked for deletion."},
    StatusRow{kErrorCantResolveFilename, "ERROR_CANT_RESOLVE_FILENAME",
              "The name of the file cannot be resolved by the system."},
    StatusRow{kErrorInternetTimeout, "ERROR_INTERNET_TIMEOUT", "The operation timed out"},
    StatusRow{kErrorInternetInternalError, "ERROR_INTERNET_INTERNAL_ERROR", "An internal error occurred"},
    StatusRow{kErrorInternetInvalidUrl, "ERROR_INTERNET_INVALID_URL", "The URL is invalid"},
    StatusRow{kErrorInternetUnrecognizedScheme, "ERROR_INTERNET_UNRECOGNIZED_SCHEME",
              "The URL does not use a recognized protocol"},
    StatusRow{kErrorInternetNameNotResolved, "ERROR_INTERNET_NAME_NOT_RESOLVED",
              "The server name or address could not be resolved"},
    StatusRow{kErrorInternetOperationCancelled, "ERROR_INTERNET_OPERATION_CANCELLED",
              "The operation was canceled"},
    StatusRow{kErrorInternetIncorrectFormat, "ERROR_INTERNET_INCORRECT_FORMAT",
              "The format of the request is invalid"},
    StatusRow{kErrorInternetCannotConnect, "ERROR_INTERNET_CANNOT_CONNECT",
              "A connection with the server could not be established"},
    StatusRow{kErrorInternetConnectionAborted, "ERROR_INTERNET_CONNECTION_ABORTED",
              "The connection with the server was terminated abnormally"},
    StatusRow{kErrorInternetConnectionReset, "ERROR_INTERNET_CONNECTION_RESET",
              "The connection with the server was reset"},
    StatusRow{kErrorHttpHeaderNotFound, "ERROR_HTTP_HEADER_NOT_FOUND",
              "The requested header could not be located"},
    StatusRow{kErrorHttpInvalidServerResponse, "ERROR_HTTP_INVALID_SERVER_RESPONSE",
              "The server returned an invalid or unrecognized response"},
    StatusRow{kErrorHttpRedirectFailed, "ERROR_HTTP_REDIRECT_FAILED", "The HTTP redirect request failed"},
    StatusRow{kErrorInternetSecurityChannelError, "ERROR_INTERNET_SECURITY_CHANNEL_ERROR",
              "An error occurred in the secure channel support"},
    StatusRow{kErrorWinHttpSecureFailure, "ERROR_WINHTTP_SECURE_FAILURE",
              "A security error occurred"},
};

// Linear scan over the table. The returned pointer is into static storage and stays valid for the
// program's life; nullptr means the status has no row.
const StatusRow* FindRow(Status status) {
  for (const StatusRow& row : kStatusRows)
    if (row.status == status) return &row;
  return nullptr;
}

}  // namespace

// An unknown status yields an empty view. DescribeStatus relies on that to leave the name out.
std::string_view StatusName(Status status) {
  const StatusRow* row = FindRow(status);
  return row ? row->name : std::string_view{};
}

// Known statuses return the row's message. Any other status gets a text built from its number in
// decimal and in hex, e.g. 1234 becomes "Unknown error 1234 (0x4D2).".
std::string StatusMessage(Status status) {
  if (const StatusRow* row = FindRow(status)) return std::string(row->message);
  // 64 bytes holds the fixed words plus two long numbers, at most about 56 characters. snprintf
  // truncates rather than overruns if it ever held more.
  char text[64];
  std::snprintf(text, sizeof text, "Unknown error %ld (0x%lX).", status,
                static_cast<unsigned long>(status));
  return text;
}

// Builds "number name: message", dropping the name and its space when the status has no row. An
// unknown status N therefore reads "N: Unknown error N (0x…).".
std::string DescribeStatus(Status status) {
  std::string text = std::to_string(status);
  if (const std::string_view name = StatusName(status); !name.empty()) {
    text += ' ';
    text += name;
  }
  return text + ": " + StatusMessage(status);
}

// Maps POSIX errno values onto the table's statuses so callers report system failures in one
// vocabulary. Several errno values share one status. 0 maps to kSuccess, and any errno not listed
// becomes kErrorGenFailure.
Status StatusFromErrno(int error) {
  switch (error) {
    case 0: return kSuccess;
    case ENOENT: return kErrorFileNotFound;
    case ENOTDIR: return kErrorPathNotFound;
    // The per-process and system-wide descriptor limits are reported alike.
    case EMFILE:
    case ENFILE: return kErrorTooManyOpenFiles;
    // Both permission refusals and operations not permitted become access denied.
    case EACCES:
    case EPERM:
    case EISDIR: return kErrorAccessDenied;  // opening a folder as a file is refused so
    case ENOMEM: return kErrorNotEnoughMemory;
    case EXDEV: return kErrorNotSameDevice;
    case EROFS: return kErrorWriteProtect;
    // EIO maps to a read fault whether the failed operation read or wrote.
    case EIO: return kErrorReadFault;
    // Busy resources and a non-blocking lock that would have to wait become sharing violations. On
    // Linux EWOULDBLOCK equals EAGAIN, so EAGAIN lands here too.
    case EBUSY:
    case ETXTBSY:
    case EWOULDBLOCK: return kErrorSharingViolation;
    case EEXIST: return kErrorFileExists;
    case EBADF: return kErrorInvalidHandle;
    case EINVAL: return kErrorInvalidParameter;
    // A quota running out looks like a full disk to the caller.
    case ENOSPC:
    case EDQUOT: return kErrorDiskFull;
    case ENOTEMPTY: return kErrorDirNotEmpty;
    case ENAMETOOLONG: return kErrorFilenameExcedRange;
    case EFBIG: return kErrorFileTooLarge;
    // ELOOP means too many symbolic links were followed, so the name could not be resolved.
    case ELOOP: return kErrorCantResolveFilename;
    default: return kErrorGenFailure;
  }
}

}  // namespace plat
