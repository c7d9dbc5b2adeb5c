// The process's shared pool of worker threads (the system thread pool).
#pragma once

#include <functional>

namespace plat {

// Runs `work` on a pool thread. Items may run for long: when no worker is idle the pool grows,
// up to a limit, after which items wait their turn. False when the item could not be queued.
bool QueueWork(std::function<void()> work);

}  // namespace plat
