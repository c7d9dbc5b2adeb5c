/*
 * Serves reads from one in-memory window over an inner file and passes writes straight through.
 * pos_ is the wrapper's own position and innerPos_ tracks the inner file's, so SeekInner issues a
 * real seek only when the two differ; Seek merely moves pos_. Refill places the window around pos_
 * using a smoothed direction of travel. Read copies from the window or falls back to direct inner
 * reads, and Write trims any part of the window it may have overwritten.
 */
#include "shared/ixa/bufferedfile.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {
constexpr float kDirectionWeight = 0.7f;
constexpr double kLookBehindShare = 0.8;  // of the cache, at most, while reading backwards
}  // namespace

BufferedFile::BufferedFile(IxaFile* inner, int openMode) : IxaFile(openMode), inner_(inner) {
  // A file opened for creation starts empty without asking the inner file, and a negative size
  // from the inner file is taken as zero.
  size_ = openMode == kCreate ? 0 : inner_->GetSize();
  if (size_ < 0) size_ = 0;
  innerPos_ = inner_->Tell();
}

BufferedFile::~BufferedFile() = default;

bool BufferedFile::SeekInner(std::int64_t position) {
  if (innerPos_ == position) return true;
  innerPos_ = inner_->Seek(position, kFromStart);
  return innerPos_ == position;
}

std::uint32_t BufferedFile::ReadDirect(std::uint8_t* out, std::uint32_t count) {
  if (!SeekInner(pos_)) return 0;
  const std::uint32_t got = inner_->Read(out, count);
  innerPos_ += got;
  pos_ += got;
  return got;
}

bool BufferedFile::Refill() {
  if (!cache_) {
    cache_.reset(new (std::nothrow) std::uint8_t[kCacheSize]);
    if (!cache_) return false;
  }
  // d compares the new position with the previous window's start. Example: from direction 0, one
  // backward refill gives -0.7 and a look-behind of 0.7 × 0.8 × 131072, about 73400 bytes; forward
  // travel makes the product negative, and the clamp turns it into zero.
  const int d = pos_ > cacheStart_ ? 1 : pos_ < cacheStart_ ? -1 : 0;
  direction_ += kDirectionWeight * (static_cast<float>(d) - direction_);
  const double maxLookBehind = kLookBehindShare * static_cast<double>(kCacheSize);
  auto lookBehind = static_cast<std::int64_t>(-maxLookBehind * direction_);
  lookBehind = std::clamp<std::int64_t>(lookBehind, 0, static_cast<std::int64_t>(maxLookBehind));

  const std::int64_t length = std::min(kCacheSize, size_);
  std::int64_t start = std::max<std::int64_t>(0, pos_ - lookBehind);
  // Near the end of the file the window is pulled back so that it still spans length bytes and
  // ends at size_.
  if (start + length > size_) start = size_ - length;

  cacheStart_ = start;
  cacheLength_ = 0;
  if (!SeekInner(start)) return false;
  const std::uint32_t got = inner_->Read(cache_.get(), static_cast<std::uint32_t>(length));
  innerPos_ += got;
  cacheLength_ = got;
  return got == length;
}

std::uint32_t BufferedFile::Read(void* buffer, std::uint32_t count) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::int64_t remaining = std::min<std::int64_t>(count, size_ - pos_);
  if (remaining <= 0) return 0;
  std::uint32_t done = 0;
  while (remaining > 0) {
    const std::int64_t cacheEnd = cacheStart_ + cacheLength_;
    if (pos_ >= cacheStart_ && pos_ < cacheEnd) {
      const auto n = static_cast<std::uint32_t>(std::min(remaining, cacheEnd - pos_));
      std::memcpy(out + done, cache_.get() + (pos_ - cacheStart_), n);
      pos_ += n;
      done += n;
      remaining -= n;
      continue;
    }
    // A large remainder or a failed refill is finished with one direct read of everything left.
    if (remaining > kDirectReadAbove || !Refill()) {
      done += ReadDirect(out + done, static_cast<std::uint32_t>(remaining));
      break;
    }
  }
  return done;
}

std::uint32_t BufferedFile::Write(const void* buffer, std::uint32_t count) {
  const std::int64_t start = pos_;
  if (!SeekInner(start)) return 0;
  const std::uint32_t written = inner_->Write(buffer, count);
  innerPos_ += written;
  pos_ += written;
  size_ = std::max(size_, pos_);
  // The cache must not keep bytes that this write replaced.
  if (cacheLength_ > 0 && start < cacheStart_ + cacheLength_)
    cacheLength_ = std::max<std::int64_t>(0, start - cacheStart_);
  // Example: with a window over bytes 100 to 200, a write starting at 150 keeps the first 50
  // cached bytes, and a write starting before 100 empties the window.
  return written;
}

std::int64_t BufferedFile::Seek(std::int64_t offset, int origin) {
  std::int64_t base = origin == kFromCurrent ? pos_ : origin == kFromEnd ? size_ : 0;
  pos_ = std::clamp<std::int64_t>(base + offset, 0, size_);
  return pos_;
}

void BufferedFile::DropCache() {
  cache_.reset();
  cacheStart_ = 0;
  cacheLength_ = 0;
}

void* BufferedFile::Lock(int mode) {
  // The inner position is set back to 0 and the window dropped before the inner lock is taken.
  SeekInner(0);
  DropCache();
  return inner_->Lock(mode);
}

void BufferedFile::Unlock() { inner_->Unlock(); }

std::wstring BufferedFile::GetName() { return inner_->GetName(); }

void BufferedFile::Close() {
  DropCache();
  inner_->ReleaseLocks();
  inner_->Close();
  inner_ = nullptr;
  IxaFile::Close();
}
