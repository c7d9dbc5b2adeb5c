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
    siReportError(kUnit, kFunction,
                  wxString::Format(siTr("Unable to copy '%s': The file was not found."), source));
    return false;
  }
  IxaFilePtr file(disk_->OpenRead(source.ToStdWstring()));
  if (!file) {
    siReportError(kUnit, kFunction,
                  wxString::Format(siTr("Unable to copy '%s': The file could not be opened."), source));
    return false;
  }
  if (!disk_->CopyFrom(file.get(), target.ToStdWstring(), kCopyChunk)) {
    file.reset();
    siReportError(kUnit, kFunction,
                  wxString::Format(siTr("An error occured while copying '%s' to '%s' (disk full?)."),
                                   source, target));
    return false;
  }
  // A copied program stays a program.
  if (plat::IsExecutable(source.utf8_string())) plat::SetExecutable(target.utf8_string());
  weight_ = static_cast<std::uint32_t>(file->GetSize());
  return true;
}
