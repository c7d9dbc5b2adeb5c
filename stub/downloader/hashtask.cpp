/*
 * Hashes a File from its current position on a pool thread, sending each block's SHA-1 to OnHash
 * and then one OnComplete. The state under mutex_ moves from idle to running to cancel-requested,
 * so Start acts only once. The task holds a reference on itself while the work is queued or
 * running, and Finish drops it after the callback.
 */
#include "stub/downloader/hashtask.h"

#include "plat/sha1.h"
#include "plat/threadpool.h"
#include "stub/downloader/downloadmeta.h"

namespace downloader {

HashTask::HashTask(File* file, IHashCallback* callback)
    : file_(file), callback_(Ref<IHashCallback>::Share(callback)) {}

void HashTask::Start() {
  {
    std::lock_guard lock(mutex_);
    if (state_ != kIdle) return;
    state_ = kRunning;
  }
  AddRef();  // released when the work ends
  // When queuing fails, Finish runs on the caller's thread and balances the AddRef.
  if (!plat::QueueWork([this] { Work(); })) Finish(HashFailed);
}

void HashTask::Cancel() {
  std::lock_guard lock(mutex_);
  if (state_ == kRunning) state_ = kCancelRequested;
}

void HashTask::Work() {
  Finish(HashBlocks());
}

HashResult HashTask::HashBlocks() {
  Buffer block;
  if (!block.SetSize(static_cast<std::uint32_t>(kBlockSize))) return HashFailed;
  for (;;) {
    {
      std::lock_guard lock(mutex_);
      // Cancellation is seen only between blocks.
      if (state_ == kCancelRequested) return HashCancelled;
    }
    std::uint32_t read = 0;
    if (file_->Read(block.data(), block.size(), read) != 0) return HashFailed;
    // A last short block is hashed as it is. A 2.5 MiB file gives blocks of 1, 1 and 0.5 MiB, then
    // a read of 0 ends with HashDone.
    if (read == 0) return HashDone;
    Digest digest;
    if (!plat::ComputeSha1(block.data(), read, digest)) return HashFailed;
    callback_->OnHash(digest, block.data(), read);
  }
}

void HashTask::Finish(HashResult result) {
  callback_->OnComplete(result);
  callback_.reset();
  Release();
}

ITask* CreateHashTask(File* file, IHashCallback* callback) {
  // Either argument missing gives null.
  if (!file || !callback) return nullptr;
  return details::Object<HashTask>::Create(file, callback);
}

}  // namespace downloader
