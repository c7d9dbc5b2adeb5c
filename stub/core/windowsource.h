// The ZIP reader (libzip) opened over the archive's span of a file, so that offsets stored in
// the archive count from the span's base (the archive-base rule) and the reader never sees what
// follows the archive. One thread at a time.
#pragma once

#include <zip.h>

#include <cstdint>

#include "stub/core/archivelocator.h"
#include "stub/core/positionedreader.h"

namespace stubframework::zip {

class WindowedArchive {
 public:
  // Opens the archive; get() is nullptr when the reader refuses it.
  WindowedArchive(PositionedReader& reader, const ArchiveSpan& span);
  ~WindowedArchive();  // the archive goes before the window that it reads through
  WindowedArchive(const WindowedArchive&) = delete;
  WindowedArchive& operator=(const WindowedArchive&) = delete;

  zip_t* get() const { return archive_; }

 private:
  static zip_int64_t Callback(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd);
  zip_int64_t Handle(void* data, zip_uint64_t len, zip_source_cmd_t cmd);
  zip_int64_t Read(void* data, zip_uint64_t len);
  zip_int64_t Stat(void* data, zip_uint64_t len);

  PositionedReader& reader_;
  std::uint64_t base_;
  std::uint64_t length_;
  std::uint64_t position_ = 0;
  zip_error_t error_;
  zip_t* archive_ = nullptr;
};

}  // namespace stubframework::zip
