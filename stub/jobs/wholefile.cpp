/*
 * Reads a file of bounded size into memory, and writes a file so that it appears whole. The
 * content first goes into a sibling named after the path plus a random ".part-" suffix. That
 * sibling is opened with CreateNew, so a name that is already taken is never reused, and
 * ReplaceDiskFile then puts it in place. A failed write, permission change or replacement deletes
 * the sibling. Both functions report failure as false plus a readable reason and keep no state
 * between calls.
 */
#include "stub/jobs/wholefile.h"

#include <cerrno>
#include <filesystem>
#include <random>

#include "plat/diskfile.h"

namespace stubframework::jobs {

namespace {

// How many fresh names are tried before giving up (each is taken only when nothing has it).
constexpr int kNameAttempts = 16;

// Each call gives ".part-" plus 12 characters, each drawn from the 16 hex digits, e.g.
// ".part-3fa09c1be7d2". With 16^12 possible names a clash is rare, and CreateNew catches any clash
// anyway.
std::string RandomSuffix() {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::random_device source;
  std::string suffix = ".part-";
  for (int i = 0; i < 12; ++i) suffix += kDigits[source() % 16];
  return suffix;
}

}  // namespace

bool ReadSmallFile(const std::string& path, std::size_t limit, std::string& content,
                   std::string& reason) {
  plat::DiskError error;
  plat::DiskFile file = plat::DiskFile::Open(path, plat::DiskOpen::OpenExisting, error);
  if (!file.valid()) {
    reason = "cannot read " + path + ": " + plat::DiskErrorText(error.code);
    return false;
  }
  const std::int64_t size = file.Size();
  // A negative size (Size failing) or one above the limit is refused before any memory is
  // reserved, so the limit bounds the allocation; with a limit of 1024, a 1025-byte file fails.
  if (size < 0 || static_cast<std::uint64_t>(size) > limit) {
    reason = path + " is larger than " + std::to_string(limit) + " bytes";
    return false;
  }
  content.assign(static_cast<std::size_t>(size), '\0');
  // A short read fails the whole call, and content then holds only part of the file, so callers
  // must go by the return value.
  if (file.Read(content.data(), content.size()) != content.size()) {
    reason = "cannot read " + path + ": " + plat::DiskErrorText(file.lastError());
    return false;
  }
  return true;
}

bool WriteFileWhole(const std::string& path, std::string_view content, bool ownerOnly,
                    std::string& reason) {
  std::string temporary;
  plat::DiskFile file;
  plat::DiskError error;
  // The loop retries only while the name is taken (EEXIST); any other open error ends it at once.
  // After 16 taken names the error is still EEXIST, and that is what the reason shows.
  for (int attempt = 0; attempt < kNameAttempts && !file.valid(); ++attempt) {
    temporary = path + RandomSuffix();
    file = plat::DiskFile::Open(temporary, plat::DiskOpen::CreateNew, error);
    if (!file.valid() && error.code != EEXIST) break;
  }
  if (!file.valid()) {
    reason = "cannot write beside " + path + ": " + plat::DiskErrorText(error.code);
    return false;
  }
  std::error_code ignored;
  // A failed permission change is only recorded in the error code here; it is acted on after the
  // write, so the temporary file is still deleted on that path.
  if (ownerOnly)
    std::filesystem::permissions(temporary,
                                 std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 ignored);
  const bool written = file.Write(content.data(), content.size()) == content.size();
  const int writeError = file.lastError();
  file.Close();
  if (!written) {
    plat::DeleteDiskFile(temporary);
    reason = "cannot write " + path + ": " + plat::DiskErrorText(writeError);
    return false;
  }
  if (ownerOnly) {
    // The permissions must hold before the file takes its name.
    if (ignored) {
      plat::DeleteDiskFile(temporary);
      reason = "cannot restrict the rights of " + path + ": " + ignored.message();
      return false;
    }
  }
  // This rename is the only step that makes the new content visible at the path; before it,
  // readers still see what was there.
  if (!plat::ReplaceDiskFile(temporary, path)) {
    plat::DeleteDiskFile(temporary);
    reason = "cannot put " + path + " in place";
    return false;
  }
  return true;
}

}  // namespace stubframework::jobs
