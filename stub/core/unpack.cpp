#include "stub/core/unpack.h"

#include <libdeflate.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "stub/core/archivelocator.h"
#include "stub/core/centraldirectory.h"
#include "stub/core/entrypath.h"
#include "stub/core/positionedreader.h"
#include "stub/core/windowsource.h"

namespace fs = std::filesystem;

namespace stubframework::zip {

namespace {

// Files are written in pieces of this size: measured, 500 MiB in entries of 512 KiB unpack
// about twice as fast as with one write per entry (the kernel copies each piece while it is
// still warm in the processor's cache).
constexpr std::size_t kWriteChunk = 64 * 1024;
constexpr std::size_t kGrowthStep = 1 << 20;
constexpr std::uint32_t kUnixTypeMask = 0170000;
constexpr std::uint32_t kUnixSymlink = 0120000;

static_assert(kMaxEntryNameBytes == 259, "the text of kNameTooLong names the limit");

int LastErrorOr(int fallback) { return errno != 0 ? errno : fallback; }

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

std::string_view EntryName(zip_t* archive, zip_uint64_t index) {
  const char* name = zip_get_name(archive, index, ZIP_FL_ENC_GUESS);
  return name ? name : "";
}

// Replaces an existing regular file; anything else in the way (a folder) makes the entry fail.
bool ClearTarget(const fs::path& target) {
  std::error_code ec;
  const auto status = fs::symlink_status(target, ec);
  if (!fs::exists(status)) return true;
  return fs::is_regular_file(status) && fs::remove(target, ec);
}

// A file being unpacked: created exclusively (which also refuses a link put in its place
// meanwhile), and deleted again unless Finish succeeds.
class OutputFile {
 public:
  explicit OutputFile(fs::path path) : path_(std::move(path)) {
    file_ = std::fopen(path_.c_str(), "wbx");
    if (file_) std::setvbuf(file_, nullptr, _IONBF, 0);  // the data comes in large pieces
  }
  ~OutputFile() {
    if (!file_) return;
    std::fclose(file_);
    Remove();
  }
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  bool IsOpen() const { return file_ != nullptr; }

  bool Write(const unsigned char* data, std::size_t size) {
    for (std::size_t at = 0; at < size; at += kWriteChunk) {
      const std::size_t piece = std::min(kWriteChunk, size - at);
      if (std::fwrite(data + at, 1, piece, file_) != piece) return false;
    }
    return true;
  }

  // Closes the file; false, with errno set and the file deleted, when that fails.
  bool Finish() {
    const bool closed = std::fclose(std::exchange(file_, nullptr)) == 0;
    if (!closed) Remove();
    return closed;
  }

 private:
  void Remove() {
    const int error = errno;
    std::error_code ec;
    fs::remove(path_, ec);
    errno = error;
  }

  fs::path path_;
  std::FILE* file_ = nullptr;
};

// Memory for whole inflated entries, grown to the largest one and not cleared in between.
class GrowingBuffer {
 public:
  unsigned char* Reserve(std::size_t size) {
    if (size > capacity_ || !data_) {
      // Whole steps, so that entries of slowly growing sizes do not each allocate afresh.
      capacity_ = (size / kGrowthStep + 1) * kGrowthStep;
      data_ = std::make_unique_for_overwrite<unsigned char[]>(capacity_);
    }
    return data_.get();
  }

 private:
  std::unique_ptr<unsigned char[]> data_;
  std::size_t capacity_ = 0;
};

struct InflaterFree {
  void operator()(libdeflate_decompressor* inflater) const {
    libdeflate_free_decompressor(inflater);
  }
};
struct EntryCloser {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// What became of an entry's data: written, failed on a system error (already reported), or
// refused for a problem of the archive.
struct DataResult {
  enum Kind { kWritten, kSystemError, kProblem } kind = kWritten;
  EntryProblem problem = EntryProblem::kDamagedData;
};

DataResult Problem(EntryProblem problem) { return {DataResult::kProblem, problem}; }

// Unpacks the entries of one opened archive whose records have their rooms.
class ArchiveUnpacker {
 public:
  ArchiveUnpacker(zip_t* archive, std::vector<CentralRecord> records, PositionedReader& reader,
                  std::uint64_t base, fs::path destination, IUnpackSink* sink,
                  std::uint64_t wholeEntryLimit)
      : archive_(archive),
        records_(std::move(records)),
        reader_(reader),
        base_(base),
        destination_(std::move(destination)),
        sink_(sink),
        wholeEntryLimit_(wholeEntryLimit),
        inflater_(libdeflate_alloc_decompressor()) {}

  bool UnpackEntry(std::uint64_t index) {
    const std::string_view name = EntryName(archive_, index);
    if (EntryNameTooLong(name)) return Refuse(index, name, EntryProblem::kNameTooLong);
    const auto path = SafeEntryPath(name);
    if (!path || (path->relative.empty() && !path->isDirectory)) {
      return Refuse(index, name, EntryProblem::kUnsafeName);
    }
    const UnixMode mode = EntryUnixMode(archive_, index);
    if (mode.known && (mode.mode & kUnixTypeMask) == kUnixSymlink) {
      return Refuse(index, name, EntryProblem::kLink);
    }
    if (FindLinkOnPath(destination_, path->relative)) {
      return Refuse(index, name, EntryProblem::kLinkOnPath);
    }

    const fs::path target = destination_ / path->relative;
    if (path->isDirectory) {
      std::error_code ec;
      fs::create_directories(target, ec);
      return !ec && fs::is_directory(target, ec);
    }
    return WriteFile(index, name, target, mode);
  }

 private:
  bool WriteFile(std::uint64_t index, std::string_view name, const fs::path& target,
                 UnixMode mode) {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    if (ec || !ClearTarget(target)) return false;
    OutputFile out(target);
    if (!out.IsOpen()) return ReportSystemError();
    const DataResult result = WriteData(index, out);
    if (result.kind == DataResult::kProblem) return Refuse(index, name, result.problem);
    if (result.kind == DataResult::kSystemError) return false;
    if (!out.Finish()) return ReportSystemError();
    if (mode.known && (mode.mode & 0111) != 0) {
      fs::permissions(target, static_cast<fs::perms>(mode.mode & 0111), fs::perm_options::add,
                      ec);
    }
    return true;
  }

  DataResult WriteData(std::uint64_t index, OutputFile& out) {
    const CentralRecord& record = records_[index];
    const auto dataOffset = LocalDataOffset(record, base_, [this](auto... args) {
      return reader_.ReadAt(args...);
    });
    if (!dataOffset) return Problem(EntryProblem::kDamagedData);
    // The name and extra field of the local header count too: the data must still end before
    // the next entry's local record begins.
    if (*dataOffset > record.roomEnd || record.compressedSize > record.roomEnd - *dataOffset) {
      return Problem(EntryProblem::kOverlappingData);
    }
    return FitsWhole(record) ? WriteWhole(record, *dataOffset, out)
                             : WriteStreamed(index, record, out);
  }

  bool FitsWhole(const CentralRecord& record) const {
    return inflater_ && (record.flags & kFlagEncrypted) == 0 &&
           (record.method == kMethodStored || record.method == kMethodDeflated) &&
           record.compressedSize <= wholeEntryLimit_ && record.size <= wholeEntryLimit_;
  }

  // Inflates into memory of exactly the declared size and checks the CRC before anything is
  // written: data that would run past the declared size, or fails its CRC, is never written.
  DataResult WriteWhole(const CentralRecord& record, std::uint64_t dataOffset, OutputFile& out) {
    const auto packedSize = static_cast<std::size_t>(record.compressedSize);
    const auto size = static_cast<std::size_t>(record.size);
    const unsigned char* packed = reader_.View(base_ + dataOffset, packedSize);
    if (!packed) return Problem(EntryProblem::kDamagedData);  // cut short
    const unsigned char* data = packed;
    if (record.method == kMethodStored) {
      if (packedSize != size) {
        return Problem(packedSize > size ? EntryProblem::kLargerThanDeclared
                                         : EntryProblem::kDamagedData);
      }
    } else {
      unsigned char* inflated = output_.Reserve(size);
      switch (libdeflate_deflate_decompress(inflater_.get(), packed, packedSize, inflated, size,
                                            nullptr)) {
        case LIBDEFLATE_SUCCESS: break;
        case LIBDEFLATE_INSUFFICIENT_SPACE: return Problem(EntryProblem::kLargerThanDeclared);
        default: return Problem(EntryProblem::kDamagedData);
      }
      data = inflated;
    }
    if (libdeflate_crc32(0, data, size) != record.crc) {
      return Problem(EntryProblem::kDamagedData);
    }
    if (!out.Write(data, size)) return WriteFailed();
    return {};
  }

  // Large entries (and methods other than stored and deflated) stream through the ZIP reader,
  // stopped before any piece would take them past their declared size.
  DataResult WriteStreamed(std::uint64_t index, const CentralRecord& record, OutputFile& out) {
    std::unique_ptr<zip_file_t, EntryCloser> entry(zip_fopen_index(archive_, index, 0));
    if (!entry) return Problem(EntryProblem::kDamagedData);
    streamBuffer_.resize(kWriteChunk);
    std::uint64_t written = 0;
    for (;;) {  // ends at the declared size at the latest
      const zip_int64_t got = zip_fread(entry.get(), streamBuffer_.data(), streamBuffer_.size());
      if (got < 0) return Problem(EntryProblem::kDamagedData);  // also a CRC mismatch
      if (got == 0) break;
      const auto count = static_cast<std::uint64_t>(got);
      if (count > record.size - written) return Problem(EntryProblem::kLargerThanDeclared);
      if (!out.Write(streamBuffer_.data(), count)) return WriteFailed();
      written += count;
    }
    return written == record.size ? DataResult{} : Problem(EntryProblem::kDamagedData);
  }

  bool Refuse(std::uint64_t index, std::string_view name, EntryProblem problem) {
    if (sink_) sink_->Refused(index, name, problem);
    return false;
  }

  bool ReportSystemError() {
    if (sink_) sink_->Error(LastErrorOr(EIO));
    return false;
  }

  DataResult WriteFailed() {
    ReportSystemError();
    return {DataResult::kSystemError};
  }

  zip_t* archive_;
  std::vector<CentralRecord> records_;
  PositionedReader& reader_;
  std::uint64_t base_;
  fs::path destination_;
  IUnpackSink* sink_;
  std::uint64_t wholeEntryLimit_;
  std::unique_ptr<libdeflate_decompressor, InflaterFree> inflater_;
  GrowingBuffer output_;
  std::vector<unsigned char> streamBuffer_;
};

}  // namespace

std::string_view DescribeProblem(EntryProblem problem) {
  switch (problem) {
    case EntryProblem::kUnsafeName: return "its name leads outside the destination folder";
    case EntryProblem::kNameTooLong: return "its name is longer than 259 bytes";
    case EntryProblem::kLink: return "it is a symbolic link";
    case EntryProblem::kLinkOnPath: return "a symbolic link lies on its way";
    case EntryProblem::kOverlappingData:
      return "its data overlaps another entry's (an archive made to fill the disk)";
    case EntryProblem::kLargerThanDeclared:
      return "its data unpacks to more than its declared size";
    case EntryProblem::kDamagedData:
      return "its data is damaged (cut short, not inflatable, or failing its CRC check)";
  }
  return "it is refused";
}

bool Unpack(std::istream& file, const fs::path& destination, IUnpackSink* sink,
            std::uint64_t wholeEntryLimit) {
  PositionedReader reader(file, sink);
  const ReadAt read = [&reader](std::uint64_t offset, void* out, std::size_t length) {
    return reader.ReadAt(offset, out, length);
  };
  const auto span = LocateArchive(reader.Size(), read);
  if (!span) return false;
  WindowedArchive archive(reader, *span);
  if (!archive.get()) return false;

  auto records = ReadCentralDirectory(*span, read);
  const zip_int64_t entries = zip_get_num_entries(archive.get(), 0);
  if (!records || entries < 0 || records->size() != static_cast<std::uint64_t>(entries)) {
    return false;
  }
  if (const auto overlapping = AssignRooms(*records, *span)) {
    if (sink) {
      sink->Refused(*overlapping, EntryName(archive.get(), *overlapping),
                    EntryProblem::kOverlappingData);
    }
    return false;
  }

  std::error_code ec;
  fs::create_directories(destination, ec);
  if (ec || !fs::is_directory(destination, ec)) return false;

  const auto count = static_cast<std::uint64_t>(entries);
  ArchiveUnpacker unpacker(archive.get(), std::move(*records), reader, span->base, destination,
                           sink, wholeEntryLimit);
  bool ok = true;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (sink) sink->Progress(i, count);
    if (!unpacker.UnpackEntry(i)) {
      ok = false;
      break;
    }
  }
  if (sink) sink->Progress(count, count);
  return ok;
}

bool UnpackFile(const fs::path& archive, const fs::path& destination, IUnpackSink* sink,
                std::uint64_t wholeEntryLimit) {
  std::ifstream in(archive, std::ios::binary);
  if (!in) {
    if (sink) sink->Error(LastErrorOr(ENOENT));
    return false;
  }
  return Unpack(in, destination, sink, wholeEntryLimit);
}

}  // namespace stubframework::zip
