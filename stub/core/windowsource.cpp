/*
 * Presents one byte range of a file to libzip as a read-only, seekable source, so that offset 0 is
 * the span's base and the data ends at the span's end. The constructor builds the source around
 * this object and opens the archive through it. libzip then drives Handle through the static
 * Callback with OPEN, SEEK, TELL, READ and STAT, all against position_. Failures record their
 * reason in error_, which libzip fetches back with ZIP_SOURCE_ERROR.
 */
#include "stub/core/windowsource.h"

#include <algorithm>
#include <cerrno>

namespace stubframework::zip {

WindowedArchive::WindowedArchive(PositionedReader& reader, const ArchiveSpan& span)
    : reader_(reader), base_(span.base), length_(span.end - span.base) {
  // error_ must be ready before the source exists, since any callback may set it.
  zip_error_init(&error_);
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_function_create(&WindowedArchive::Callback, this, &error);
  if (source) {
    archive_ = zip_open_from_source(source, ZIP_RDONLY, &error);
    // zip_open_from_source takes the source only on success, so on failure it is freed here; on
    // success zip_discard frees it with the archive.
    if (!archive_) zip_source_free(source);
  }
  zip_error_fini(&error);
}

WindowedArchive::~WindowedArchive() {
  // Discarding the archive still sends commands to this object's callback, so it must run before
  // error_ is finished.
  if (archive_) zip_discard(archive_);
  zip_error_fini(&error_);
}

zip_int64_t WindowedArchive::Callback(void* self, void* data, zip_uint64_t len,
                                      zip_source_cmd_t cmd) {
  return static_cast<WindowedArchive*>(self)->Handle(data, len, cmd);
}

zip_int64_t WindowedArchive::Handle(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
  switch (cmd) {
    // Each open reads from the span's base again.
    case ZIP_SOURCE_OPEN: position_ = 0; return 0;
    case ZIP_SOURCE_READ: return Read(data, len);
    case ZIP_SOURCE_CLOSE: return 0;
    case ZIP_SOURCE_STAT: return Stat(data, len);
    case ZIP_SOURCE_ERROR: return zip_error_to_data(&error_, data, len);
    case ZIP_SOURCE_FREE: return 0;  // this object is owned by the caller
    case ZIP_SOURCE_SEEK: {
      // The helper decodes the whence/offset request in data and sets error_ and returns a
      // negative value when the target falls outside 0..length_.
      const zip_int64_t target =
          zip_source_seek_compute_offset(position_, length_, data, len, &error_);
      if (target < 0) return -1;
      position_ = static_cast<std::uint64_t>(target);
      return 0;
    }
    case ZIP_SOURCE_TELL: return static_cast<zip_int64_t>(position_);
    case ZIP_SOURCE_SUPPORTS:
      // libzip issues only the commands listed here; SEEK and TELL must be present for the source
      // to be treated as seekable.
      return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                            ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                            ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                            ZIP_SOURCE_SUPPORTS, -1);
    default:
      zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
      return -1;
  }
}

zip_int64_t WindowedArchive::Read(void* data, zip_uint64_t len) {
  // Reads are clipped to the span. At position 900 of a 1000-byte span, a 4096-byte request gives
  // 100 bytes; at the end, 0 means end of data, so bytes after the archive are never returned.
  const std::uint64_t count = std::min<std::uint64_t>(len, length_ - position_);
  if (count == 0) return 0;
  // position_ counts within the span, and base_ turns it into a file offset.
  if (!reader_.ReadAt(base_ + position_, data, static_cast<std::size_t>(count))) {
    zip_error_set(&error_, ZIP_ER_READ, EIO);
    return -1;
  }
  position_ += count;
  return static_cast<zip_int64_t>(count);
}

zip_int64_t WindowedArchive::Stat(void* data, zip_uint64_t len) {
  if (len < sizeof(zip_stat_t)) {
    zip_error_set(&error_, ZIP_ER_INVAL, 0);
    return -1;
  }
  auto* st = static_cast<zip_stat_t*>(data);
  zip_stat_init(st);
  // The span reports itself as stored, unencrypted data of its own length, which gives libzip the
  // archive's size.
  st->size = length_;
  st->comp_size = length_;
  st->comp_method = ZIP_CM_STORE;
  st->encryption_method = ZIP_EM_NONE;
  st->valid =
      ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
  return sizeof(zip_stat_t);
}

}  // namespace stubframework::zip
