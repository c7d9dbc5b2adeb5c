#include "stub/core/positionedreader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "stub/core/unpack.h"

namespace stubframework::zip {

namespace {

// Large enough that a block holds several typical entries, small enough to stay cheap.
constexpr std::size_t kBlockSize = 1 << 20;

}  // namespace

PositionedReader::PositionedReader(std::istream& in, IUnpackSink* sink) : in_(in), sink_(sink) {}

std::uint64_t PositionedReader::Size() {
  in_.clear();
  in_.seekg(0, std::ios::end);
  const auto end = in_.tellg();
  return end < 0 ? 0 : static_cast<std::uint64_t>(end);
}

bool PositionedReader::Holds(std::uint64_t offset, std::size_t length) const {
  return block_ && offset >= blockStart_ && offset - blockStart_ <= filled_ &&
         length <= filled_ - (offset - blockStart_);
}

bool PositionedReader::ReadAt(std::uint64_t offset, void* out, std::size_t length) {
  auto* dest = static_cast<unsigned char*>(out);
  if (!Holds(offset, length) && length >= kBlockSize) {
    return ReadSome(offset, dest, length) == length || Fail();
  }
  const unsigned char* view = View(offset, length);
  if (!view) return false;
  std::copy_n(view, length, dest);
  return true;
}

const unsigned char* PositionedReader::View(std::uint64_t offset, std::size_t length) {
  if (!Holds(offset, length) && !Load(offset, length)) return nullptr;
  return block_.get() + (offset - blockStart_);
}

bool PositionedReader::Load(std::uint64_t offset, std::size_t length) {
  // Whole blocks, so that entries of slowly growing sizes do not each allocate afresh.
  const std::size_t wanted = (length / kBlockSize + 1) * kBlockSize;
  // What the block already holds from `offset` on moves to its front instead of being read
  // again (entries follow each other in the file).
  std::size_t kept = 0;
  if (offset >= blockStart_ && offset - blockStart_ < filled_) {
    kept = filled_ - static_cast<std::size_t>(offset - blockStart_);
  }
  if (wanted > capacity_) {
    auto larger = std::make_unique_for_overwrite<unsigned char[]>(wanted);
    if (kept > 0) std::memcpy(larger.get(), block_.get() + (filled_ - kept), kept);
    block_ = std::move(larger);
    capacity_ = wanted;
  } else if (kept > 0) {
    std::memmove(block_.get(), block_.get() + (filled_ - kept), kept);
  }
  blockStart_ = offset;
  filled_ = kept + ReadSome(offset + kept, block_.get() + kept, capacity_ - kept);
  return filled_ >= length || Fail();
}

std::size_t PositionedReader::ReadSome(std::uint64_t offset, unsigned char* out,
                                       std::size_t length) {
  errno = 0;
  in_.clear();
  in_.seekg(static_cast<std::streamoff>(offset));
  in_.read(reinterpret_cast<char*>(out), static_cast<std::streamsize>(length));
  return static_cast<std::size_t>(in_.gcount());
}

bool PositionedReader::Fail() {
  if (sink_) sink_->Error(errno != 0 ? errno : EIO);
  return false;
}

}  // namespace stubframework::zip
