// A file in memory: either a growable buffer of its own, or a read-only view of bytes that
// belong to someone else (payload files), which takes a private copy at its first write.
#pragma once

#include <cstdint>
#include <memory>

#include "shared/ixa/ixafile.h"

class MemFile : public IxaFile {
 public:
  static constexpr std::int64_t kInitialCapacity = 4096;

  // An empty growable file (open mode 0).
  MemFile();
  // A view of `size` bytes at `data`. `keepAlive`, when given, holds the bytes for the view's life.
  MemFile(const void* data, std::int64_t size, std::shared_ptr<const void> keepAlive = {},
          int openMode = kReadOnly);

  IxaFile* Buffered() override { return this; }
  std::uint32_t Read(void* buffer, std::uint32_t count) override;
  std::uint32_t Write(const void* buffer, std::uint32_t count) override;
  std::int64_t Tell() override { return pos_; }
  std::int64_t GetSize() override { return size_; }
  bool Truncate() override;
  std::int64_t Seek(std::int64_t offset, int origin) override;
  void* Lock(int mode) override;
  void Unlock() override {}

  const std::uint8_t* Data() const { return data_; }
  std::int64_t Capacity() const { return capacity_; }
  bool OwnsData() const { return owned_ != nullptr; }

 protected:
  ~MemFile() override;

 private:
  // Makes room for `end` bytes in a buffer of our own; false when memory runs out.
  bool Reserve(std::int64_t end);

  std::uint8_t* data_ = nullptr;
  std::int64_t capacity_ = 0;
  std::int64_t size_ = 0;
  std::int64_t pos_ = 0;
  std::unique_ptr<std::uint8_t[]> owned_;
  std::shared_ptr<const void> keepAlive_;
};

// A view of bytes that belong to a module resource (or any other constant data of the program).
class ResourceFile : public MemFile {
 public:
  ResourceFile(const void* data, std::int64_t size) : MemFile(data, size) {}

 protected:
  ~ResourceFile() override = default;
};
