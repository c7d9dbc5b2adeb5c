/*
 * Implements IxaFile over a plat::DiskFile. Reads, writes, seeks, size and truncation pass
 * straight through, and the path is handed to the system as UTF-8. Lock maps the whole file into
 * one view, which nested locks share until the last Unlock.
 */
#include "shared/ixa/win32diskfile.h"

#include <utility>

#include "shared/ixa/textconv.h"

namespace {
plat::DiskOpen ToDiskOpen(int openMode) {
  switch (openMode) {
    case IxaFile::kReadOnly: return plat::DiskOpen::OpenExisting;
    case IxaFile::kOpenAlways: return plat::DiskOpen::OpenAlways;
    // kCreate and any mode not listed fall to CreateAlways.
    default: return plat::DiskOpen::CreateAlways;
  }
}
}  // namespace

Win32DiskFile* Win32DiskFile::Open(const std::wstring& path, int openMode) {
  plat::DiskFile file = plat::DiskFile::Open(ixa::ToDiskPath(path), ToDiskOpen(openMode));
  if (!file.valid()) return nullptr;
  return new Win32DiskFile(path, openMode, std::move(file));
}

Win32DiskFile::Win32DiskFile(std::wstring path, int openMode, plat::DiskFile file)
    : IxaFile(openMode), path_(std::move(path)), file_(std::move(file)) {}

Win32DiskFile::~Win32DiskFile() = default;

std::uint32_t Win32DiskFile::Read(void* buffer, std::uint32_t count) {
  return static_cast<std::uint32_t>(file_.Read(buffer, count));
}

std::uint32_t Win32DiskFile::Write(const void* buffer, std::uint32_t count) {
  return static_cast<std::uint32_t>(file_.Write(buffer, count));
}

std::int64_t Win32DiskFile::Tell() { return file_.Seek(0, plat::SeekFrom::Current); }

std::int64_t Win32DiskFile::GetSize() { return file_.Size(); }

bool Win32DiskFile::Truncate() { return file_.TruncateHere(); }

std::int64_t Win32DiskFile::Seek(std::int64_t offset, int origin) {
  if (origin < kFromStart || origin > kFromEnd) return -1;
  // The IxaFile origin is cast straight to plat::SeekFrom, so both must keep the same values.
  return file_.Seek(offset, static_cast<plat::SeekFrom>(origin));
}

void* Win32DiskFile::Lock(int mode) {
  // A nested Lock only counts and returns the existing address; its mode is ignored.
  if (lockCount_ > 0) {
    ++lockCount_;
    return locked_;
  }
  view_ = plat::MappedView::Map(file_, mode == kLockReadWrite);
  if (!view_.valid()) return nullptr;
  lockCount_ = 1;
  locked_ = view_.address();
  return locked_;
}

void Win32DiskFile::Unlock() {
  if (lockCount_ <= 0) return;
  // Only the Unlock that matches the first Lock unmaps; an Unlock without a Lock does nothing.
  if (--lockCount_ > 0) return;
  view_.Unmap();
  locked_ = nullptr;
}

void Win32DiskFile::Close() {
  view_.Unmap();
  file_.Close();
  IxaFile::Close();
}
