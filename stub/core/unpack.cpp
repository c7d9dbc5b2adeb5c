#include "stub/core/unpack.h"

#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>
#include <system_error>
#include <vector>

#include "stub/core/archivelocator.h"
#include "stub/core/entrypath.h"

namespace fs = std::filesystem;

namespace stubframework::zip {

namespace {

constexpr std::size_t kReadCacheSize = 1 << 20;
constexpr std::size_t kInflateBufferSize = 256 * 1024;
constexpr std::uint32_t kUnixTypeMask = 0170000;
constexpr std::uint32_t kUnixSymlink = 0120000;

int LastErrorOr(int fallback) { return errno != 0 ? errno : fallback; }

// Positioned reads from the stream, served in large blocks: the ZIP reader asks for small
// pieces and seeks between entries.
class PositionedReader {
 public:
  PositionedReader(std::istream& in, IUnpackSink* sink) : in_(in), sink_(sink) {}

  std::uint64_t Size() {
    in_.clear();
    in_.seekg(0, std::ios::end);
    const auto end = in_.tellg();
    return end < 0 ? 0 : static_cast<std::uint64_t>(end);
  }

  bool ReadAt(std::uint64_t offset, void* out, std::size_t length) {
    auto* dest = static_cast<char*>(out);
    if (offset >= cacheStart_ && offset + length <= cacheStart_ + cache_.size()) {
      std::copy_n(cache_.data() + (offset - cacheStart_), length, dest);
      return true;
    }
    if (length >= kReadCacheSize) return ReadDirect(offset, dest, length);
    cache_.resize(kReadCacheSize);
    const std::size_t got = ReadSome(offset, cache_.data(), cache_.size());
    cache_.resize(got);
    cacheStart_ = offset;
    if (got < length) return Fail();
    std::copy_n(cache_.data(), length, dest);
    return true;
  }

 private:
  std::size_t ReadSome(std::uint64_t offset, char* out, std::size_t length) {
    errno = 0;
    in_.clear();
    in_.seekg(static_cast<std::streamoff>(offset));
    in_.read(out, static_cast<std::streamsize>(length));
    return static_cast<std::size_t>(in_.gcount());
  }

  bool ReadDirect(std::uint64_t offset, char* out, std::size_t length) {
    return ReadSome(offset, out, length) == length || Fail();
  }

  bool Fail() {
    if (sink_) sink_->Error(LastErrorOr(EIO));
    return false;
  }

  std::istream& in_;
  IUnpackSink* sink_;
  std::vector<char> cache_;
  std::uint64_t cacheStart_ = 0;
};

// The archive's span of the file as a source of its own, so that offsets stored in the archive
// count from `base` (the archive-base rule) and the reader never sees what follows the archive.
class WindowSource {
 public:
  WindowSource(PositionedReader& reader, ArchiveSpan span)
      : reader_(reader), base_(span.base), length_(span.end - span.base) {
    zip_error_init(&error_);
  }
  ~WindowSource() { zip_error_fini(&error_); }
  WindowSource(const WindowSource&) = delete;
  WindowSource& operator=(const WindowSource&) = delete;

  static zip_int64_t Callback(void* self, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    return static_cast<WindowSource*>(self)->Handle(data, len, cmd);
  }

 private:
  zip_int64_t Handle(void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
    switch (cmd) {
      case ZIP_SOURCE_OPEN: position_ = 0; return 0;
      case ZIP_SOURCE_READ: return Read(data, len);
      case ZIP_SOURCE_CLOSE: return 0;
      case ZIP_SOURCE_STAT: return Stat(data, len);
      case ZIP_SOURCE_ERROR: return zip_error_to_data(&error_, data, len);
      case ZIP_SOURCE_FREE: return 0;  // owned by the caller
      case ZIP_SOURCE_SEEK: {
        const zip_int64_t target =
            zip_source_seek_compute_offset(position_, length_, data, len, &error_);
        if (target < 0) return -1;
        position_ = static_cast<std::uint64_t>(target);
        return 0;
      }
      case ZIP_SOURCE_TELL: return static_cast<zip_int64_t>(position_);
      case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE,
                                              ZIP_SOURCE_STAT, ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE,
                                              ZIP_SOURCE_SEEK, ZIP_SOURCE_TELL,
                                              ZIP_SOURCE_SUPPORTS, -1);
      default:
        zip_error_set(&error_, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
  }

  zip_int64_t Read(void* data, zip_uint64_t len) {
    const std::uint64_t count = std::min<std::uint64_t>(len, length_ - position_);
    if (count == 0) return 0;
    if (!reader_.ReadAt(base_ + position_, data, static_cast<std::size_t>(count))) {
      zip_error_set(&error_, ZIP_ER_READ, EIO);
      return -1;
    }
    position_ += count;
    return static_cast<zip_int64_t>(count);
  }

  zip_int64_t Stat(void* data, zip_uint64_t len) {
    if (len < sizeof(zip_stat_t)) {
      zip_error_set(&error_, ZIP_ER_INVAL, 0);
      return -1;
    }
    auto* st = static_cast<zip_stat_t*>(data);
    zip_stat_init(st);
    st->size = length_;
    st->comp_size = length_;
    st->comp_method = ZIP_CM_STORE;
    st->encryption_method = ZIP_EM_NONE;
    st->valid = ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
    return sizeof(zip_stat_t);
  }

  PositionedReader& reader_;
  std::uint64_t base_;
  std::uint64_t length_;
  std::uint64_t position_ = 0;
  zip_error_t error_;
};

struct ArchiveCloser {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct EntryCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using ArchivePtr = std::unique_ptr<zip_t, ArchiveCloser>;

ArchivePtr OpenArchive(WindowSource& window) {
  zip_error_t error;
  zip_error_init(&error);
  zip_source_t* source = zip_source_function_create(&WindowSource::Callback, &window, &error);
  ArchivePtr archive;
  if (source) {
    archive.reset(zip_open_from_source(source, ZIP_RDONLY, &error));
    if (!archive) zip_source_free(source);
  }
  zip_error_fini(&error);
  return archive;
}

struct UnixMode {
  bool known = false;
  std::uint32_t mode = 0;
};

UnixMode EntryUnixMode(zip_t* archive, zip_uint64_t index) {
  zip_uint8_t opsys = 0;
  zip_uint32_t attributes = 0;
  if (zip_file_get_external_attributes(archive, index, 0, &opsys, &attributes) != 0 ||
      opsys != ZIP_OPSYS_UNIX) {
    return {};
  }
  return {true, attributes >> 16};
}

// Replaces an existing regular file; anything else in the way (a folder) makes the entry fail.
bool ClearTarget(const fs::path& target) {
  std::error_code ec;
  const auto status = fs::symlink_status(target, ec);
  if (!fs::exists(status)) return true;
  return fs::is_regular_file(status) && fs::remove(target, ec);
}

class EntryWriter {
 public:
  EntryWriter(zip_t* archive, IUnpackSink* sink, std::vector<char>& buffer)
      : archive_(archive), sink_(sink), buffer_(buffer) {}

  bool WriteFile(zip_uint64_t index, const fs::path& target, UnixMode mode) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec || !ClearTarget(target)) return false;
    // "x": exclusive creation, which also refuses a link put in its place meanwhile.
    std::unique_ptr<std::FILE, FileCloser> out(std::fopen(target.string().c_str(), "wbx"));
    if (!out) return ReportError();
    const bool written = Inflate(index, out.get());
    const bool closed = std::fclose(out.release()) == 0;
    if (!written || !closed) {
      if (written) ReportError();
      fs::remove(target, ec);
      return false;
    }
    if (mode.known && (mode.mode & 0111) != 0) {
      fs::permissions(target, static_cast<fs::perms>(mode.mode & 0111), fs::perm_options::add,
                      ec);
    }
    return true;
  }

 private:
  bool Inflate(zip_uint64_t index, std::FILE* out) {
    std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive_, index, 0));
    if (!entry) return false;
    for (;;) {
      const zip_int64_t got = zip_fread(entry.get(), buffer_.data(), buffer_.size());
      if (got < 0) return false;  // damaged data or a CRC mismatch
      if (got == 0) return true;
      const auto size = static_cast<std::size_t>(got);
      if (std::fwrite(buffer_.data(), 1, size, out) != size) return ReportError();
    }
  }

  bool ReportError() {
    if (sink_) sink_->Error(LastErrorOr(EIO));
    return false;
  }

  zip_t* archive_;
  IUnpackSink* sink_;
  std::vector<char>& buffer_;
};

bool UnpackEntry(zip_t* archive, zip_uint64_t index, const fs::path& destination,
                 IUnpackSink* sink, std::vector<char>& buffer) {
  const char* name = zip_get_name(archive, index, ZIP_FL_ENC_GUESS);
  if (!name) return false;
  const auto path = SafeEntryPath(name);
  if (!path) return false;
  const UnixMode mode = EntryUnixMode(archive, index);
  if (mode.known && (mode.mode & kUnixTypeMask) == kUnixSymlink) return false;
  if (FindLinkOnPath(destination, path->relative)) return false;

  const fs::path target = destination / path->relative;
  if (path->isDirectory) {
    std::error_code ec;
    fs::create_directories(target, ec);
    return !ec && fs::is_directory(target, ec);
  }
  if (path->relative.empty()) return false;
  return EntryWriter(archive, sink, buffer).WriteFile(index, target, mode);
}

}  // namespace

bool Unpack(std::istream& file, const fs::path& destination, IUnpackSink* sink) {
  PositionedReader reader(file, sink);
  const std::uint64_t size = reader.Size();
  const auto span = LocateArchive(size, [&](std::uint64_t offset, void* out, std::size_t length) {
    return reader.ReadAt(offset, out, length);
  });
  if (!span) return false;

  WindowSource window(reader, *span);
  const ArchivePtr archive = OpenArchive(window);
  if (!archive) return false;

  std::error_code ec;
  fs::create_directories(destination, ec);
  if (ec || !fs::is_directory(destination, ec)) return false;

  const zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
  if (entries < 0) return false;
  const auto count = static_cast<std::uint64_t>(entries);
  std::vector<char> buffer(kInflateBufferSize);
  bool ok = true;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (sink) sink->Progress(i, count);
    if (!UnpackEntry(archive.get(), i, destination, sink, buffer)) {
      ok = false;
      break;
    }
  }
  if (sink) sink->Progress(count, count);
  return ok;
}

bool UnpackFile(const fs::path& archive, const fs::path& destination, IUnpackSink* sink) {
  std::ifstream in(archive, std::ios::binary);
  if (!in) {
    if (sink) sink->Error(LastErrorOr(ENOENT));
    return false;
  }
  return Unpack(in, destination, sink);
}

}  // namespace stubframework::zip
