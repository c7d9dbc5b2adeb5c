// The sums the checks after a verified download need (SHA-256 for the package's signature,
// CRC-32 when the page gave one), folded in while the download proves the file's blocks, so that
// the checks need not read the whole file again.
//
// Threads: Add is called by one thread at a time (the transfer's hash thread), which also folds
// the CRC; Finish by the owner once that thread has made its last call (the download has
// completed). The SHA-256 is folded on the folder's own thread; the queue between them is
// guarded by `mutex_`.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "plat/filestamp.h"
#include "stub/jobs/signature.h"

namespace stubframework::jobs {

struct ContentSums {
  Sha256Digest sha256{};
  std::optional<std::uint32_t> crc;  // when asked for
  std::uint64_t size = 0;
  // The file as it was once its last block had been read: while its stamp is the same, the
  // sums are those of its content.
  plat::FileStamp stamp;
};

// Whether `sums` still stand for the file at `path`: its stamp has not changed since.
bool SumsStillHold(const ContentSums& sums, const std::string& path);

// Where a verified transfer leaves the sums of the file it proved; a plain transfer leaves none.
struct TransferSums {
  bool withCrc = false;
  std::optional<ContentSums> result;
};

class ContentSumFolder {
 public:
  ContentSumFolder(std::string path, bool withCrc);
  ~ContentSumFolder();
  ContentSumFolder(const ContentSumFolder&) = delete;
  ContentSumFolder& operator=(const ContentSumFolder&) = delete;

  // The next piece of the file at `offset` (copied; a piece that does not follow on from the
  // last spoils the sums). Waits while kQueuedPieces pieces wait to be folded.
  void Add(std::int64_t offset, const std::uint8_t* data, std::uint32_t size);

  // Waits until every piece is folded; the sums, or nullopt when the pieces did not follow on
  // from 0, the file could not be stamped or a sum could not be made.
  std::optional<ContentSums> Finish();

 private:
  static constexpr std::size_t kQueuedPieces = 4;

  void Fold(std::stop_token stop);

  const std::string path_;
  const bool withCrc_;
  // Touched by the adding thread only (and by Finish once it has made its last call).
  std::int64_t expectedOffset_ = 0;
  bool spoiled_ = false;
  std::optional<plat::FileStamp> stamp_;
  std::uint32_t crc_ = 0;

  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<std::vector<std::uint8_t>> queued_;  // guarded by mutex_
  std::vector<std::vector<std::uint8_t>> spare_;  // emptied pieces to reuse; guarded by mutex_
  bool folding_ = false;                          // a piece is being folded; guarded by mutex_

  // Touched by the folding thread only until the queue is drained.
  Sha256Folder sha256_;
  std::uint64_t folded_ = 0;

  std::jthread folder_;  // last: it starts once everything above is ready
};

}  // namespace stubframework::jobs
