// The body ring of one request: a transfer pauses when it cannot take more, so memory stays
// bounded whatever the size of the resource. Not synchronised: the owner's lock guards it
// (Transport::mutex() for a request's ring).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

namespace plat::http::detail {

inline constexpr std::size_t kRingCapacity = 1u << 20;

class ByteRing {
 public:
  std::size_t size() const { return size_; }
  std::size_t space() const { return data_.size() - size_; }
  void Reserve() {
    if (data_.empty()) data_.resize(kRingCapacity);
  }
  void Push(const char* bytes, std::size_t count) {
    std::size_t tail = (head_ + size_) % data_.size();
    const std::size_t first = std::min(count, data_.size() - tail);
    std::memcpy(data_.data() + tail, bytes, first);
    std::memcpy(data_.data(), bytes + first, count - first);
    size_ += count;
  }
  void Pop(void* out, std::size_t count) {
    if (count == 0) return;
    auto* target = static_cast<unsigned char*>(out);
    const std::size_t first = std::min(count, data_.size() - head_);
    std::memcpy(target, data_.data() + head_, first);
    std::memcpy(target + first, data_.data(), count - first);
    head_ = (head_ + count) % data_.size();
    size_ -= count;
  }
  void Release() {
    std::vector<unsigned char>().swap(data_);
    head_ = size_ = 0;
  }

 private:
  std::vector<unsigned char> data_;
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};

}  // namespace plat::http::detail
