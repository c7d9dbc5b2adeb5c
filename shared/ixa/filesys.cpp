/*
 * Implements the parts of FileSys that rest only on its abstract open, exists and find calls:
 * chunked copying with optional progress and cancel cells, a queue of found names opened one at a
 * time, reading and writing whole files as lines, and a log of paths. CopyFile opens the source
 * and passes it to CopyFrom, which hands CopyChunks to CopyFromWith as the byte mover;
 * CopyFromWith opens the target, publishes the size and puts the source back at its position.
 * OpenNextFound consumes the queue that FindFirst fills. LogPath does nothing until StartLog or
 * SetLogName has set a log name.
 */
#include "shared/ixa/filesys.h"

#include <algorithm>
#include <memory>
#include <new>

#include "plat/ascii.h"
#include "plat/diskfile.h"
#include "shared/ixa/memfile.h"
#include "shared/ixa/textconv.h"

namespace {
// Chunk size, 64 KiB, used when the caller passes zero.
constexpr std::uint32_t kDefaultChunk = 0x10000;
// How far ahead of the copy memory is brought in.
constexpr std::int64_t kPrefetch = std::int64_t{8} << 20;

// kLineEndNone and any unknown value add nothing, so the lines run together.
void AppendLineEnd(std::string& text, int lineEnd) {
  switch (lineEnd) {
    case FileSys::kLineEndNul: text.push_back('\0'); break;
    case FileSys::kLineEndCr: text.push_back('\r'); break;
    case FileSys::kLineEndLf: text.push_back('\n'); break;
    case FileSys::kLineEndCrLf: text.append("\r\n"); break;
    default: break;
  }
}
}  // namespace

FileSys::~FileSys() = default;

bool FileSys::CopyFile(const std::wstring& from, const std::wstring& to, std::uint32_t chunk,
                       void* buffer, std::atomic<std::int32_t>* copied,
                       std::atomic<std::int32_t>* total) {
  // The source is closed when CopyFile returns, after CopyFrom has restored its position.
  IxaFilePtr source(OpenRead(from));
  if (!source) return false;
  return CopyFrom(source.get(), to, chunk, buffer, copied, total);
}

bool FileSys::CopyFrom(IxaFile* file, const std::wstring& to, std::uint32_t chunk, void* buffer,
                       std::atomic<std::int32_t>* copied, std::atomic<std::int32_t>* total) {
  // The lambda captures by reference, which holds because CopyFromWith calls it before returning.
  return CopyFromWith(file, to, total, [&](IxaFile& target, std::int64_t remaining) {
    return CopyChunks(*file, target, remaining, chunk, buffer, copied, total);
  });
}

bool FileSys::CopyFromWith(IxaFile* file, const std::wstring& to,
                           std::atomic<std::int32_t>* total, const ByteMover& move) {
  if (!file) return false;
  IxaFilePtr target(OpenWrite(to));
  if (!target) return false;
  // The copy starts at the source's current position, not at its first byte.
  const std::int64_t start = file->Tell();
  std::int64_t remaining = file->GetSize() - start;
  // A position past the end would give a negative count; clamped, the copy only creates an empty
  // target.
  if (remaining < 0) remaining = 0;
  if (total) {
    // A cell already cancelled stops the copy, but OpenWrite has by then created or truncated the
    // target.
    if (total->load() == kCancelled) return false;
    total->store(static_cast<std::int32_t>(remaining));
  }
  // Nothing left to copy: the empty target counts as success, and the source has not moved.
  if (remaining == 0) return true;
  const bool arrived = move(*target, remaining);
  // The position is restored whether or not the move succeeded.
  file->Seek(start, IxaFile::kFromStart);
  return arrived;
}

bool FileSys::CopyChunks(IxaFile& from, IxaFile& to, std::int64_t remaining, std::uint32_t chunk,
                         void* buffer, std::atomic<std::int32_t>* copied,
                         std::atomic<std::int32_t>* total) {
  if (chunk == 0) chunk = kDefaultChunk;  // a zero chunk would never make progress
  // Holds a buffer only when the caller supplied none, and frees it on return.
  std::unique_ptr<std::uint8_t[]> ownBuffer;
  if (!buffer) {
    // The nothrow allocation turns lack of memory into a false result instead of an exception.
    ownBuffer.reset(new (std::nothrow) std::uint8_t[chunk]);
    if (!ownBuffer) return false;
    buffer = ownBuffer.get();
  }
  // A file in memory (the payload in the mapped program image) is brought in a piece ahead of
  // the copy, which spares a page fault every few pages. It still goes through the buffer:
  // writing straight from the image measured slower than this copy.
  auto* memory = dynamic_cast<MemFile*>(&from);
  // prefetched is how far the requested window reaches; once done catches up, the next window
  // starts at the current position. With 64 KiB chunks and 20 MiB remaining, windows are requested
  // at 0, 8 MiB and 16 MiB.
  std::int64_t done = 0, prefetched = 0;
  // Cancellation is checked before each chunk; leaving here with bytes remaining returns false.
  while (!total || total->load() != kCancelled) {
    // n never exceeds chunk, so it always fits the buffer.
    const auto n = static_cast<std::uint32_t>(std::min<std::int64_t>(chunk, remaining));
    if (memory && done >= prefetched) {
      const std::int64_t ahead = std::min<std::int64_t>(kPrefetch, remaining);
      plat::PrefetchMemory(memory->Data() + memory->Tell(), static_cast<std::size_t>(ahead));
      prefetched = done + ahead;
    }
    // A short read or write ends the copy as a failure; bytes already written stay in the target.
    if (from.Read(buffer, n) < n) break;
    if (to.Write(buffer, n) < n) break;
    done += n;
    // copied counts bytes from the start position, not from the source's first byte.
    if (copied) copied->store(static_cast<std::int32_t>(done));
    remaining -= n;
    if (remaining == 0) break;
  }
  return remaining == 0;
}

int FileSys::FindFirst(const std::wstring& pattern, int flags) {
  // Names left from an earlier search are dropped.
  found_.clear();
  std::vector<std::wstring> names;
  int count = Find(names, pattern, flags);
  found_.assign(std::make_move_iterator(names.begin()), std::make_move_iterator(names.end()));
  return count;
}

IxaFile* FileSys::OpenNextFound() {
  // Names that no longer exist or fail to open are skipped; each name is taken from the queue
  // once. The caller owns the returned file.
  while (!found_.empty()) {
    std::wstring name = std::move(found_.front());
    found_.pop_front();
    if (!Exists(name)) continue;
    if (IxaFile* file = OpenRead(name)) return file;
  }
  return nullptr;
}

int FileSys::ReadLines(const std::wstring& path, std::vector<std::string>& lines, int flags) {
  IxaFile* opened = OpenRead(path);
  if (!opened) return -1;
  // The Buffered() result takes over the opened file, so only it is closed.
  IxaFilePtr file(opened->Buffered());
  return file->ReadAllLines(lines, flags);
}

bool FileSys::WriteLines(const std::wstring& path, const std::vector<std::string>& lines,
                         int flags, int lineEnd) {
  // Appending opens for update, which creates a missing file, then seeks to its end; otherwise
  // OpenWrite truncates.
  IxaFilePtr file((flags & kAppend) ? OpenUpdate(path) : OpenWrite(path));
  if (!file) return false;
  if (flags & kAppend) file->Seek(0, IxaFile::kFromEnd);
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    text += lines[i];
    // For {"a", "b"} with kLineEndCrLf the text is "a\r\nb\r\n", or "a\r\nb" with kNoEndAfterLast.
    if (!((flags & kNoEndAfterLast) && i + 1 == lines.size())) AppendLineEnd(text, lineEnd);
  }
  // With nothing to write, the file has still been created or truncated.
  if (text.empty()) return true;
  return file->Write(text.data(), static_cast<std::uint32_t>(text.size())) == text.size();
}

// The base has no times to report or set; both calls fail.
bool FileSys::GetTimes(const std::wstring&, DateTimeParts*, DateTimeParts*, DateTimeParts*) {
  return false;
}

bool FileSys::SetTimes(const std::wstring&, const DateTimeParts&, bool, bool, bool) {
  return false;
}

bool FileSys::GetFileSize(const std::wstring& path, std::int64_t& size) {
  IxaFilePtr file(OpenRead(path));
  // Unopenable path: false, and size is left untouched.
  if (!file) return false;
  size = file->GetSize();
  return true;
}

void FileSys::StartLog(const std::wstring& path) {
  // Opening for write truncates, and the immediate reset closes the file, leaving it empty.
  IxaFilePtr emptied(OpenWrite(path));
  emptied.reset();
  SetLogName(path);
}

void FileSys::SetLogName(const std::wstring& path) { logName_ = path; }

void FileSys::LogPath(const std::wstring& path) {
  if (logName_.empty()) return;
  // OpenUpdate creates the log when it is missing.
  IxaFile* opened = OpenUpdate(logName_);
  if (!opened) return;
  IxaFilePtr log(opened->Buffered());
  const std::string wanted = ixa::ToNarrow(path);
  std::string line;
  // Reads from the start and compares ASCII case-insensitively, so a path is recorded once
  // whatever its case.
  while (log->ReadLine(line))
    if (plat::ascii::EqualsIgnoringCase(line, wanted)) return;
  log->Seek(0, IxaFile::kFromEnd);
  // The CR LF ending is one line end to ReadLine on the next lookup.
  const std::string entry = wanted + "\r\n";
  log->Write(entry.data(), static_cast<std::uint32_t>(entry.size()));
}
