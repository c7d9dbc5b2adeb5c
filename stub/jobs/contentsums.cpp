#include "stub/jobs/contentsums.h"

#include "stub/jobs/filecheck.h"

namespace stubframework::jobs {

ContentSumFolder::ContentSumFolder(std::string path, bool withCrc)
    : path_(std::move(path)),
      withCrc_(withCrc),
      folder_([this](std::stop_token stop) { Fold(stop); }) {}

// The folding thread is stopped (leaving what is queued) and joined first, as folder_ goes.
ContentSumFolder::~ContentSumFolder() = default;

void ContentSumFolder::AddWritten(std::int64_t offset, const std::uint8_t* data,
                                  std::uint32_t size) {
  std::lock_guard adding(addMutex_);
  // Only data that goes on where the folded data ends is folded ahead; data written again over
  // folded bytes (a block fetched anew) would need the sums as they were before it.
  if (!GoesOn(offset, queuedEnd_)) return;
  Queue(data, size);
  queuedEnd_ += size;
}

void ContentSumFolder::AddVerified(std::int64_t offset, const std::uint8_t* data,
                                   std::uint32_t size) {
  std::lock_guard adding(addMutex_);
  if (!GoesOn(offset, verifiedEnd_)) return;
  verifiedEnd_ += size;
  // Taken after the read of each block, the last one stands for the file as it was proved.
  stamp_ = plat::StampOfFile(path_);
  if (verifiedEnd_ <= queuedEnd_) return;  // folded as it was written
  if (!GoesOn(offset, queuedEnd_)) return;  // folded in part only
  Queue(data, size);
  queuedEnd_ += size;
}

bool ContentSumFolder::GoesOn(std::int64_t offset, std::int64_t end) {
  if (offset != end) spoiled_ = true;
  return !spoiled_;
}

void ContentSumFolder::Queue(const std::uint8_t* data, std::uint32_t size) {
  std::vector<std::uint8_t> piece;
  {
    std::unique_lock lock(mutex_);
    // The folding thread drains the queue until it is stopped, which only the destructor does.
    changed_.wait(lock, [&] { return queued_.empty() || queuedBytes_ + size <= kQueuedBytes; });
    if (!spare_.empty()) {
      piece = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  piece.assign(data, data + size);
  {
    std::lock_guard lock(mutex_);
    queuedBytes_ += size;
    queued_.push_back(std::move(piece));
  }
  changed_.notify_all();
}

void ContentSumFolder::Fold(std::stop_token stop) {
  for (;;) {
    std::vector<std::uint8_t> piece;
    {
      std::unique_lock lock(mutex_);
      if (!changed_.wait(lock, stop, [&] { return !queued_.empty(); })) return;
      piece = std::move(queued_.front());
      queued_.pop_front();
      queuedBytes_ -= piece.size();
      folding_ = true;
    }
    changed_.notify_all();
    sha256_.Add(piece.data(), piece.size());
    if (withCrc_) crc_ = FoldCrc(crc_, piece.data(), piece.size());
    folded_ += piece.size();
    {
      std::lock_guard lock(mutex_);
      folding_ = false;
      spare_.push_back(std::move(piece));
    }
    changed_.notify_all();
  }
}

std::optional<ContentSums> ContentSumFolder::Finish() {
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return queued_.empty() && !folding_; });
  }
  std::lock_guard adding(addMutex_);
  if (spoiled_ || !stamp_ || verifiedEnd_ != queuedEnd_ ||
      stamp_->size != static_cast<std::uint64_t>(verifiedEnd_))
    return std::nullopt;
  ContentSums sums;
  std::string reason;
  const std::optional<Sha256Digest> digest = sha256_.Finish(reason);
  if (!digest) return std::nullopt;
  sums.sha256 = *digest;
  if (withCrc_) sums.crc = crc_;
  sums.size = folded_;
  sums.stamp = *stamp_;
  return sums;
}

}  // namespace stubframework::jobs

namespace stubframework::jobs {

bool SumsStillHold(const ContentSums& sums, const std::string& path) {
  const std::optional<plat::FileStamp> now = plat::StampOfFile(path);
  return now && *now == sums.stamp;
}

}  // namespace stubframework::jobs
