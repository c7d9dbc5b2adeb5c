// Positioned reads from a stream, served from one large block kept in memory: the ZIP reader
// asks for small pieces and seeks between entries, and entries are read in one piece.
// One thread at a time; views stay valid until the next call.
#pragma once

#include <cstddef>
#include <cstdint>
#include <istream>
#include <memory>

namespace stubframework::zip {

class IUnpackSink;

class PositionedReader {
 public:
  // `sink` (optional) hears the system error of every read that comes up short.
  PositionedReader(std::istream& in, IUnpackSink* sink);

  std::uint64_t Size();

  // Copies the `length` bytes at `offset` to `out`; false when fewer could be read.
  bool ReadAt(std::uint64_t offset, void* out, std::size_t length);

  // The `length` bytes at `offset` in the reader's own memory, valid until the next call;
  // nullptr when fewer could be read.
  const unsigned char* View(std::uint64_t offset, std::size_t length);

 private:
  bool Holds(std::uint64_t offset, std::size_t length) const;
  // Makes the block hold at least [offset, offset + length), keeping what it already holds of
  // that range; false when the stream ends first.
  bool Load(std::uint64_t offset, std::size_t length);
  std::size_t ReadSome(std::uint64_t offset, unsigned char* out, std::size_t length);
  bool Fail();

  std::istream& in_;
  IUnpackSink* sink_;
  std::unique_ptr<unsigned char[]> block_;
  std::size_t capacity_ = 0;
  std::size_t filled_ = 0;
  std::uint64_t blockStart_ = 0;
};

}  // namespace stubframework::zip
