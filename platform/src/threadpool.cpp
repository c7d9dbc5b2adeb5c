/*
 * Runs work items on a process-wide pool of background threads that grows on demand up to 32.
 * QueueWork rejects an empty function and hands the rest to the single static pool. The pool
 * appends each item to a mutex-guarded queue and starts a thread only when queued items outnumber
 * idle workers. Workers wait on one condition variable, take items in FIFO order and run them with
 * the lock released. When the pool is destroyed at exit it refuses new work, wakes every worker
 * and joins them once the queue has drained.
 */
#include "plat/threadpool.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

namespace plat {

namespace {

class ThreadPool {
 public:
  static ThreadPool& Instance() {
    static ThreadPool pool;
    return pool;
  }

  bool Queue(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    if (stopping_) return false;
    try {
      queue_.push_back(std::move(work));
      // Example: with 1 idle worker and the queue now at 2 items, a worker starts; with 2 idle and
      // 2 queued, none does.
      if (idle_ < queue_.size() && workers_.size() < kMaxWorkers)
        workers_.emplace_back([this] { Work(); });
    } catch (const std::bad_alloc&) {
      return false;
    } catch (const std::system_error&) {
      // If a thread could not start but some worker exists, the item stays queued for that worker
      // and success is reported. With no worker the item would never run, so it is withdrawn.
      if (workers_.empty()) {
        queue_.pop_back();
        return false;
      }
    }
    wake_.notify_one();
    return true;
  }

 private:
  static constexpr std::size_t kMaxWorkers = 32;

  ~ThreadPool() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    wake_.notify_all();
    for (auto& worker : workers_) worker.join();
  }

  void Work() {
    std::unique_lock lock(mutex_);
    for (;;) {
      ++idle_;
      // idle_ counts the workers waiting here, and Queue compares it with the queue length.
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      --idle_;
      if (queue_.empty()) return;  // stopping, and nothing left to do
      auto work = std::move(queue_.front());
      queue_.pop_front();
      // Unlocking lets Queue and the other workers proceed while this item runs.
      lock.unlock();
      work();
      lock.lock();
    }
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::thread> workers_;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

}  // namespace

bool QueueWork(std::function<void()> work) {
  return work && ThreadPool::Instance().Queue(std::move(work));
}

}  // namespace plat
