// One running instance per user session (the named mutex and "find the window of the class"
// of Windows).
//
// The lock is an advisory lock on a file named after the mutex in $XDG_RUNTIME_DIR (or, when
// that is not set, in a private folder of the user's own inside the temporary folder). The
// running instance listens on a local socket named after its window class in the same folder;
// a later instance asks it there to raise its window. Only processes of the same user are
// answered.
//
// Threads: InstanceLock and ActivationListener belong to the thread that made them; the
// listener calls its callback on a thread of its own (post to the UI thread from there).
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace plat {

class InstanceLock {
 public:
  // nullopt when another process holds the lock (or it cannot be taken at all; `*exists` then
  // tells which: true when another process holds it).
  static std::optional<InstanceLock> TryAcquire(const std::string& mutexName, bool* exists = nullptr);
  InstanceLock(InstanceLock&& other) noexcept;
  InstanceLock& operator=(InstanceLock&& other) noexcept;
  InstanceLock(const InstanceLock&) = delete;
  InstanceLock& operator=(const InstanceLock&) = delete;
  ~InstanceLock();  // releases the lock

 private:
  explicit InstanceLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

class ActivationListener {
 public:
  // Listens on the socket named after `windowClass`; `onActivate` runs on the listener's
  // thread for every request. nullptr when the socket cannot be made.
  static std::unique_ptr<ActivationListener> Listen(const std::string& windowClass,
                                                    std::function<void()> onActivate);
  virtual ~ActivationListener() = default;  // stops listening and removes the socket
};

// Asks the running instance with a window of `windowClass` to raise it. True when it answered.
// Gives up after at most 2 seconds.
bool RequestActivation(const std::string& windowClass);

}  // namespace plat
