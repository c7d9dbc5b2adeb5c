// A reading cache over another file, so that small reads (lines of text, index records) do not
// reach the disk one by one. It follows the direction of reading: forwards it caches ahead of
// the position, backwards it caches mostly behind it. Writes go straight through.
#pragma once

#include <cstdint>
#include <memory>

#include "shared/ixa/ixafile.h"

class BufferedFile : public IxaFile {
 public:
  static constexpr std::int64_t kCacheSize = 0x20000;
  // Larger remainders bypass the cache.
  static constexpr std::int64_t kDirectReadAbove = kCacheSize / 4 * 3;

  // Takes over `inner`: closing the wrapper closes it.
  BufferedFile(IxaFile* inner, int openMode);

  IxaFile* Buffered() override { return this; }
  std::uint32_t Read(void* buffer, std::uint32_t count) override;
  std::uint32_t Write(const void* buffer, std::uint32_t count) override;
  std::int64_t Tell() override { return pos_; }
  std::int64_t GetSize() override { return size_; }
  std::int64_t Seek(std::int64_t offset, int origin) override;
  void Close() override;
  void* Lock(int mode) override;
  void Unlock() override;
  std::wstring GetName() override;

  // The file range that the cache holds (for inspection).
  std::int64_t cacheStart() const { return cacheStart_; }
  std::int64_t cacheLength() const { return cacheLength_; }
  float direction() const { return direction_; }

 protected:
  ~BufferedFile() override;

 private:
  std::uint32_t ReadDirect(std::uint8_t* out, std::uint32_t count);
  // Refills the cache around the position; false when the inner file fell short.
  bool Refill();
  bool SeekInner(std::int64_t position);
  void DropCache();

  IxaFile* inner_;
  std::int64_t pos_ = 0;
  std::int64_t size_ = 0;
  std::unique_ptr<std::uint8_t[]> cache_;
  std::int64_t cacheStart_ = 0;
  std::int64_t cacheLength_ = 0;
  std::int64_t innerPos_ = -1;  // unknown
  float direction_ = 0.0f;
};
