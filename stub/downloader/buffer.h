// A block of bytes with a 32-bit size, owned by whoever holds it.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

namespace downloader {

class Buffer {
 public:
  Buffer() = default;
  Buffer(Buffer&& other) noexcept
      : data_(std::move(other.data_)), size_(std::exchange(other.size_, 0)) {}
  Buffer& operator=(Buffer&& other) noexcept {
    data_ = std::move(other.data_);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  // Frees the bytes and allocates `size` new ones (content undefined). On failure the buffer is
  // left empty.
  bool SetSize(std::uint32_t size) {
    data_.reset();
    size_ = 0;
    if (size == 0) return true;
    data_.reset(new (std::nothrow) std::uint8_t[size]);
    if (!data_) return false;
    size_ = size;
    return true;
  }
  bool Assign(const void* bytes, std::uint32_t size) {
    if (!SetSize(size)) return false;
    if (size) std::memcpy(data_.get(), bytes, size);
    return true;
  }
  void Clear() { SetSize(0); }

  std::uint8_t* data() { return data_.get(); }
  const std::uint8_t* data() const { return data_.get(); }
  std::uint32_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  std::unique_ptr<std::uint8_t[]> data_;
  std::uint32_t size_ = 0;
};

}  // namespace downloader
