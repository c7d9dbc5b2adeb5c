// The threads of the background jobs, kept so that the program can wait for them at its end.
//
// Threads: Start and Shutdown may be called from any thread (the UI thread starts jobs, the main
// run shuts down); one lock guards the list of threads. Shutdown sets the shutdown flag, which
// every job's transfer watches (JobContext::shutdown), and joins every job; later Starts are
// refused. A job must not call Start or Shutdown of its own runner.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace stubframework::jobs {

class JobRunner {
 public:
  JobRunner() = default;
  ~JobRunner();  // shuts down
  JobRunner(const JobRunner&) = delete;
  JobRunner& operator=(const JobRunner&) = delete;

  // Runs `job` on a thread of its own. Threads of jobs that have ended are joined here. False
  // when shutting down or when no thread could be made (the job does not run).
  bool Start(std::function<void()> job);

  // Asks every job to stop and waits until all have ended.
  void Shutdown();

  // The flag jobs watch; set by Shutdown.
  const std::atomic<bool>& shutdown() const { return shutdown_; }

  // Jobs started and not yet joined (for the end of a run and for tests).
  std::size_t Running();

  // Where the jobs that the page's methods start add files to the run's error report (the
  // program sets it before its window opens; empty: nothing is collected).
  void SetReportFileSink(std::function<void(const std::string& path)> sink);
  std::function<void(const std::string& path)> reportFileSink();

 private:
  struct Job {
    std::thread thread;
    std::shared_ptr<std::atomic<bool>> ended;
  };
  void JoinEnded();  // with mutex_ held

  std::atomic<bool> shutdown_{false};
  std::mutex mutex_;       // guards jobs_ and the start/shutdown order
  std::vector<Job> jobs_;  // guarded by mutex_
  std::function<void(const std::string& path)> reportFileSink_;  // guarded by mutex_
};

// The runner of the program's jobs. The program calls Shutdown before its parts go.
JobRunner& ProgramJobs();

}  // namespace stubframework::jobs
