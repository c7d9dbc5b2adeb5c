#include "stub/jobs/contentsums.h"

#include "stub/jobs/filecheck.h"

namespace stubframework::jobs {

ContentSumFolder::ContentSumFolder(std::string path, bool withCrc)
    : path_(std::move(path)),
      withCrc_(withCrc),
      folder_([this](std::stop_token stop) { Fold(stop); }) {}

// The folding thread is stopped (leaving what is queued) and joined first, as folder_ goes.
ContentSumFolder::~ContentSumFolder() = default;

void ContentSumFolder::Add(std::int64_t offset, const std::uint8_t* data, std::uint32_t size) {
  if (spoiled_) return;
  if (offset != expectedOffset_) {
    spoiled_ = true;
    return;
  }
  expectedOffset_ += size;
  // The CRC here, beside the block hash this thread computes, and the SHA-256 on the folding
  // thread: that splits the work about evenly between the two.
  if (withCrc_) crc_ = FoldCrc(crc_, data, size);
  std::vector<std::uint8_t> piece;
  {
    std::unique_lock lock(mutex_);
    // The folding thread drains the queue until it is stopped, which only the destructor does.
    changed_.wait(lock, [&] { return queued_.size() < kQueuedPieces; });
    if (!spare_.empty()) {
      piece = std::move(spare_.back());
      spare_.pop_back();
    }
  }
  piece.assign(data, data + size);
  {
    std::lock_guard lock(mutex_);
    queued_.push_back(std::move(piece));
  }
  changed_.notify_all();
  // Taken after the read of each piece, the last one stands for the file as it was hashed.
  stamp_ = plat::StampOfFile(path_);
}

void ContentSumFolder::Fold(std::stop_token stop) {
  for (;;) {
    std::vector<std::uint8_t> piece;
    {
      std::unique_lock lock(mutex_);
      if (!changed_.wait(lock, stop, [&] { return !queued_.empty(); })) return;
      piece = std::move(queued_.front());
      queued_.pop_front();
      folding_ = true;
    }
    changed_.notify_all();
    sha256_.Add(piece.data(), piece.size());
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
  if (spoiled_ || !stamp_ || stamp_->size != static_cast<std::uint64_t>(expectedOffset_))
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

bool SumsStillHold(const ContentSums& sums, const std::string& path) {
  const std::optional<plat::FileStamp> now = plat::StampOfFile(path);
  return now && *now == sums.stamp;
}

}  // namespace stubframework::jobs
