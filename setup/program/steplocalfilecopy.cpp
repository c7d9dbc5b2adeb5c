#include "setup/program/copystepbase.h"

#include <plat/diskfile.h>

#include "setup/program/report.h"
#include "shared/ixa/filesys.h"

namespace {
constexpr char kUnit[] = "program\\steplocalfilecopy";
constexpr char kFunction[] = "siLocalFileCopyStep::OnInstall";
}  // namespace

bool siLocalFileCopyStep::OnInstall() {
  const wxString source = source_.GetFullPath();
  const wxString target = target_.GetFullPath();
  if (!disk_ || !disk_->Exists(source.ToStdWstring())) {
    siReportError(
        kUnit, kFunction,
        wxString::Format(scTranslate("Unable to copy '%s': The file was not found."), source));
    return false;
  }
  std::int64_t size = 0;
  if (!disk_->GetFileSize(source.ToStdWstring(), size)) {
    siReportError(kUnit, kFunction,
                  wxString::Format(
                      scTranslate("Unable to copy '%s': The file could not be opened."), source));
    return false;
  }
  // Written beside the target and renamed over it: a program that is cut short (a full disk, a
  // killed run) never stands in the target's place. A copied program stays a program.
  if (!plat::CopyDiskFile(source.utf8_string(), target.utf8_string(), plat::CopyTarget::Replace)) {
    siReportError(
        kUnit, kFunction,
        wxString::Format(scTranslate("An error occured while copying '%s' to '%s' (disk full?)."),
                         source, target));
    return false;
  }
  weight_ = static_cast<std::uint32_t>(size);
  return true;
}
