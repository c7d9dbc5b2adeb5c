/*
 * Implements MemFile as a byte array with a size and a position that Seek keeps within 0 to size.
 * Reads copy out of the array. Writes first go through Reserve, which keeps an owned buffer or
 * moves a borrowed view into a new doubling buffer. After that move, keepAlive is released.
 */
#include "shared/ixa/memfile.h"

#include <algorithm>
#include <cstring>
#include <new>

MemFile::MemFile() : IxaFile(kCreate) {}

MemFile::MemFile(const void* data, std::int64_t size, std::shared_ptr<const void> keepAlive,
                 int openMode)
    : IxaFile(openMode),
      // A view never writes through this pointer: Reserve() moves to a buffer of our own first.
      data_(static_cast<std::uint8_t*>(const_cast<void*>(data))),
      capacity_(size),
      size_(size),
      keepAlive_(std::move(keepAlive)) {}

MemFile::~MemFile() = default;

std::uint32_t MemFile::Read(void* buffer, std::uint32_t count) {
  const std::int64_t available = size_ - pos_;
  if (available <= 0 || count == 0) return 0;
  const auto n = static_cast<std::uint32_t>(std::min<std::int64_t>(count, available));
  std::memcpy(buffer, data_ + pos_, n);
  pos_ += n;
  return n;
}

bool MemFile::Reserve(std::int64_t end) {
  // An owned buffer large enough needs nothing; a view always moves to its own buffer.
  if (owned_ && end <= capacity_) return true;
  std::int64_t capacity = kInitialCapacity;
  // Never smaller than the current size, so the copy fits. For end 10000 the capacity doubles
  // 4096, 8192, 16384.
  const std::int64_t needed = std::max(end, size_);
  while (capacity < needed) capacity *= 2;
  std::unique_ptr<std::uint8_t[]> fresh(new (std::nothrow) std::uint8_t[capacity]);
  if (!fresh) return false;
  if (size_ > 0) std::memcpy(fresh.get(), data_, static_cast<std::size_t>(size_));
  owned_ = std::move(fresh);
  data_ = owned_.get();
  capacity_ = capacity;
  // The bytes are now copied, so the borrowed source no longer needs holding.
  keepAlive_.reset();
  return true;
}

std::uint32_t MemFile::Write(const void* buffer, std::uint32_t count) {
  // Seek never lets pos_ pass size_, so a write never leaves a gap.
  const std::int64_t end = pos_ + count;
  if (!Reserve(end)) return 0;
  if (count > 0) std::memcpy(data_ + pos_, buffer, count);
  pos_ = end;
  size_ = std::max(size_, end);
  return count;
}

// Capacity and the bytes past the new size stay in place.
bool MemFile::Truncate() {
  size_ = pos_;
  return true;
}

std::int64_t MemFile::Seek(std::int64_t offset, int origin) {
  std::int64_t base = origin == kFromCurrent ? pos_ : origin == kFromEnd ? size_ : 0;
  // Positions past the end land at the end; negative ones land at 0.
  pos_ = std::clamp<std::int64_t>(base + offset, 0, size_);
  return pos_;
}

void* MemFile::Lock(int mode) {
  // Writing through the address must never reach bytes that we only borrow.
  if (mode == kLockReadWrite && !owned_ && !Reserve(size_)) return nullptr;
  return data_;
}
