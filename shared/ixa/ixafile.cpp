/*
 * Default IxaFile behaviour built only on Read, Seek and Tell. The size is found by seeking to the
 * end and back. Lines are read in 512-byte chunks, after which the position is rewound to just
 * past the terminator, so a caller's next read starts at the next line. ReadAllLines repeats
 * ReadLine or ReadString until Eof.
 */
#include "shared/ixa/ixafile.h"

#include <cstring>

#include "shared/ixa/bufferedfile.h"

namespace {
constexpr std::uint32_t kLineChunk = 512;

bool IsLineEnd(char c) { return c == '\0' || c == '\n' || c == '\r'; }
}  // namespace

IxaFile::~IxaFile() = default;

IxaFile* IxaFile::Buffered() { return new BufferedFile(this, openMode_); }

std::int64_t IxaFile::GetSize() {
  std::int64_t here = Tell();
  // Seek returns the new position, here the size; the old position is then restored.
  std::int64_t end = Seek(0, kFromEnd);
  Seek(here, kFromStart);
  return end;
}

// Each call seeks twice through GetSize.
bool IxaFile::Eof() { return Tell() >= GetSize(); }

bool IxaFile::Truncate() { return false; }

// The object must come from new and must not be touched after Close.
void IxaFile::Close() { delete this; }

std::wstring IxaFile::GetName() { return {}; }

void IxaFile::ReleaseLocks() {
  if (lockCount_ <= 0) return;
  // Setting the count to 1 lets a single Unlock drop every nested lock: a count of 3 becomes 1,
  // then Unlock.
  lockCount_ = 1;
  Unlock();
}

bool IxaFile::ReadUntil(std::string& out, bool lineEnds) {
  out.clear();
  char chunk[kLineChunk];
  bool readAny = false;
  for (;;) {
    // Remembered because a chunk may read past the terminator; the final Seek rewinds to it.
    const std::int64_t start = Tell();
    const std::uint32_t got = Read(chunk, kLineChunk);
    if (got == 0) return readAny;
    readAny = true;
    std::uint32_t end = 0;
    while (end < got && !(lineEnds ? IsLineEnd(chunk[end]) : chunk[end] == '\0')) ++end;
    out.append(chunk, end);
    if (end == got) {
      // A short chunk with no terminator means the file ended inside the line.
      if (got < kLineChunk) return true;  // the file ended inside the line
      continue;
    }
    std::int64_t consumed = end + 1;
    const char terminator = chunk[end];
    // CR LF and LF CR are consumed as one end; CR CR still ends two lines.
    if (lineEnds && terminator != '\0') {
      const char partner = terminator == '\r' ? '\n' : '\r';
      char next = 0;
      bool haveNext = false;
      if (end + 1 < got) {
        next = chunk[end + 1];
        haveNext = true;
      } else if (got == kLineChunk) {
        haveNext = Read(&next, 1) == 1;
      }
      if (haveNext && next == partner) ++consumed;
    }
    Seek(start + consumed, kFromStart);
    return true;
  }
}

bool IxaFile::ReadLine(std::string& out) { return ReadUntil(out, true); }

bool IxaFile::ReadString(std::string& out) { return ReadUntil(out, false); }

int IxaFile::ReadAllLines(std::vector<std::string>& lines, int flags) {
  const bool nulSeparated = (flags & kNulSeparated) != 0;
  int added = 0;
  std::string line;
  while (!Eof()) {
    bool got = nulSeparated ? ReadString(line) : ReadLine(line);
    if (!got) break;  // a short read before the known end: nothing more to take
    lines.push_back(line);
    ++added;
  }
  if (flags & kTrailingEmptyLine) {
    const std::int64_t size = GetSize();
    if (size > 0) {
      const std::int64_t here = Tell();
      // Starts as a byte that is no line end, so a failed read adds no line.
      char last = 'x';
      Seek(size - 1, kFromStart);
      if (Read(&last, 1) == 1 && IsLineEnd(last)) {
        lines.emplace_back();
        ++added;
      }
      Seek(here, kFromStart);
    }
  }
  return added;
}
