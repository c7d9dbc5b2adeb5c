#include "interrupt.h"

#include <atomic>
#include <chrono>
#include <csignal>

namespace downloader::tools {

namespace {

std::atomic<bool> interrupted{false};  // lock-free, so a signal handler may set it

extern "C" void OnInterrupt(int) { interrupted = true; }

}  // namespace

void CatchInterrupts() {
  std::signal(SIGINT, OnInterrupt);
  std::signal(SIGTERM, OnInterrupt);
}

bool Interrupted() { return interrupted; }

void WaitCancellable(Event& done, const std::function<void()>& cancel,
                     const std::function<void()>& tick) {
  // A signal handler cannot wake a condition variable, so the wait looks at the flag ten times a
  // second.
  bool cancelled = false;
  while (!done.WaitFor(std::chrono::milliseconds(100))) {
    if (interrupted && !cancelled) {
      cancelled = true;
      cancel();
    }
    if (tick) tick();
  }
}

}  // namespace downloader::tools
