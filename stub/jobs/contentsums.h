// The sums the checks after a verified download need (SHA-256 for the package's signature,
// CRC-32 when the page gave one), folded in while the download writes and proves the file's
// blocks, so that the checks need not read the whole file again.
//
// Threads: AddWritten and AddVerified are called by the transfer's threads, one call at a time;
// Finish by the owner once the transfer has made its last call (the download has completed).
// The sums are folded on the folder's own thread; the queue to it is guarded by `mutex_`.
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

// Folds the sums of a file as a verified transfer passes its content on: the bytes it writes
// (ahead, so that the work is done while the data arrives) and the blocks it proves. A proved
// range that was folded as it was written is not folded again; the sums only stand when every
// byte was proved, and a range written twice (fetched anew) or out of order spoils them (the
// checks then read the file).
class ContentSumFolder {
 public:
  ContentSumFolder(std::string path, bool withCrc);
  ~ContentSumFolder();
  ContentSumFolder(const ContentSumFolder&) = delete;
  ContentSumFolder& operator=(const ContentSumFolder&) = delete;

  // Bytes just written at `offset`, not yet proved (copied).
  void AddWritten(std::int64_t offset, const std::uint8_t* data, std::uint32_t size);
  // Bytes at `offset` that matched their digest (copied when not folded yet).
  void AddVerified(std::int64_t offset, const std::uint8_t* data, std::uint32_t size);

  // Waits until every piece is folded; the sums, or nullopt when they were spoiled, not every
  // byte up to the file's end was proved, the file could not be stamped or a sum failed.
  std::optional<ContentSums> Finish();

 private:
  static constexpr std::size_t kQueuedBytes = std::size_t{8} << 20;

  // Whether a piece at `offset` goes on where `end` is and nothing spoiled the sums yet; a piece
  // that does not spoils them. Under addMutex_.
  bool GoesOn(std::int64_t offset, std::int64_t end);
  // Hands `size` bytes to the folding thread; waits while kQueuedBytes wait.
  void Queue(const std::uint8_t* data, std::uint32_t size);
  void Fold(std::stop_token stop);

  const std::string path_;
  const bool withCrc_;

  // The adders' state: AddWritten and AddVerified come on the transfer's threads one after the
  // other; Finish reads it once they are done.
  std::mutex addMutex_;
  std::int64_t queuedEnd_ = 0;   // bytes handed to the folding thread; guarded by addMutex_
  std::int64_t verifiedEnd_ = 0; // bytes proved; guarded by addMutex_
  bool spoiled_ = false;         // guarded by addMutex_
  std::optional<plat::FileStamp> stamp_;  // after the last proved block; guarded by addMutex_

  std::mutex mutex_;
  std::condition_variable_any changed_;
  std::deque<std::vector<std::uint8_t>> queued_;  // guarded by mutex_
  std::size_t queuedBytes_ = 0;                   // guarded by mutex_
  std::vector<std::vector<std::uint8_t>> spare_;  // emptied pieces to reuse; guarded by mutex_
  bool folding_ = false;                          // a piece is being folded; guarded by mutex_

  // Touched by the folding thread only until the queue is drained.
  Sha256Folder sha256_;
  std::uint32_t crc_ = 0;
  std::uint64_t folded_ = 0;

  std::jthread folder_;  // last: it starts once everything above is ready
};

}  // namespace stubframework::jobs
