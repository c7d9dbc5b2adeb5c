/*
 * Runs each job on its own thread and keeps a record pairing that thread with a shared flag, which
 * the thread sets once its job has returned. Start and Running use the flags to join and drop
 * finished records under the mutex, so threads do not pile up over a long run. Shutdown takes the
 * whole list out under the same mutex and then joins it.
 */
#include "stub/jobs/jobrunner.h"

#include <algorithm>
#include <new>
#include <system_error>

namespace stubframework::jobs {

JobRunner::~JobRunner() { Shutdown(); }

void JobRunner::JoinEnded() {
  auto ended = std::stable_partition(jobs_.begin(), jobs_.end(),
                                     [](const Job& job) { return !job.ended->load(); });
  for (auto it = ended; it != jobs_.end(); ++it) it->thread.join();
  jobs_.erase(ended, jobs_.end());
}

bool JobRunner::Start(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  if (shutdown_) return false;
  JoinEnded();
  try {
    // Without the reserve, a push_back that threw would destroy a joinable std::thread, and that
    // ends the program.
    jobs_.reserve(jobs_.size() + 1);  // so that adding the started thread cannot fail
    auto ended = std::make_shared<std::atomic<bool>>(false);
    std::thread thread([job = std::move(job), ended] {
      job();
      *ended = true;
    });
    jobs_.push_back(Job{std::move(thread), std::move(ended)});
  } catch (const std::system_error&) {
    return false;
  } catch (const std::bad_alloc&) {
    return false;
  }
  return true;
}

void JobRunner::Shutdown() {
  std::vector<Job> jobs;
  {
    std::lock_guard lock(mutex_);
    shutdown_ = true;
    jobs.swap(jobs_);
  }
  // The joins run after the lock is released, so a job that calls reportFileSink during shutdown
  // can still take the mutex.
  for (auto& job : jobs) job.thread.join();
}

std::size_t JobRunner::Running() {
  std::lock_guard lock(mutex_);
  JoinEnded();
  return jobs_.size();
}

void JobRunner::SetReportFileSink(std::function<void(const std::string& path)> sink) {
  std::lock_guard lock(mutex_);
  reportFileSink_ = std::move(sink);
}

std::function<void(const std::string& path)> JobRunner::reportFileSink() {
  std::lock_guard lock(mutex_);
  return reportFileSink_;
}

JobRunner& ProgramJobs() {
  static JobRunner runner;
  return runner;
}

}  // namespace stubframework::jobs
