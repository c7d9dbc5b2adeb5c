// Callbacks that record what the tasks report, a trace log the tests can read, and a wait that
// gives up instead of hanging a broken test.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "stub/downloader/logger.h"
#include "stub/downloader/task.h"
#include "stub/downloader/httptomemtask.h"

namespace downloader::testing {

// Builds a T through details::Object<T>::Create and hands it to Ref<T>::Adopt, the same pairing
// the tests use for tasks.
template <class T, class... Args>
Ref<T> Make(Args&&... args) {
  return Ref<T>::Adopt(details::Object<T>::Create(std::forward<Args>(args)...));
}

// Every access takes the mutex, so lines can be added while a test reads them.
class MemoryLog final : public stubframework::debug::TraceLog {
 public:
  void Trace(const std::string& line) override {
    std::lock_guard lock(mutex_);
    lines_.push_back(line);
  }
  // Returns a copy, so callers such as Text iterate over it without holding the lock.
  std::vector<std::string> Lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }
  bool Contains(const std::string& text) const { return Count(text) > 0; }
  // This counts lines that contain the text anywhere, not whole-line matches, so any prefix on a
  // traced line does not matter.
  std::size_t Count(const std::string& text) const {
    std::lock_guard lock(mutex_);
    return static_cast<std::size_t>(std::count_if(lines_.begin(), lines_.end(), [&](const auto& line) {
      return line.find(text) != std::string::npos;
    }));
  }
  std::string Text() const {
    std::string text;
    for (const auto& line : Lines()) text += line + "\n";
    return text;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

// Completion bookkeeping shared by the recorders.
class Completion {
 public:
  // The count is raised under the lock and the notify comes after the lock is released. Wait's
  // predicate reads the count under the same lock, so a completion that comes before Wait is not
  // lost.
  void Complete() {
    {
      std::lock_guard lock(mutex_);
      ++completions_;
    }
    changed_.notify_all();
  }
  // True once completed; gives up after a minute so a broken test fails instead of hanging.
  bool Wait() {
    std::unique_lock lock(mutex_);
    // wait_for with a predicate returns the predicate's value, which is false only when 60 seconds
    // pass with no completion.
    return changed_.wait_for(lock, std::chrono::seconds(60), [this] { return completions_ > 0; });
  }
  int completions() const {
    std::lock_guard lock(mutex_);
    return completions_;
  }
  // Hands out the shared mutex, so a test can read fields that the callbacks write under it
  // without tearing.
  std::mutex& mutex() const { return mutex_; }

 protected:
  mutable std::mutex mutex_;

 private:
  std::condition_variable changed_;
  int completions_ = 0;
};

class HttpRecorder : public IHttpCallback, public Completion {
 public:
  bool OnHttpHeader(HttpHeader&& header) override {
    std::lock_guard lock(mutex_);
    headers.push_back(header);
    return true;
  }
  void OnData(const Buffer& chunk) override {
    std::lock_guard lock(mutex_);
    data.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
  }
  // result is set before Complete. The mutex that Complete and Wait both take makes the value
  // visible to the thread that returns from Wait.
  void OnComplete(HResult value) override {
    result = value;
    Complete();
  }
  std::vector<HttpHeader> headers;
  std::string data;
  // Stays 1 until OnComplete sets it.
  HResult result = 1;

 protected:
  // The destructor is protected, so a recorder cannot live on the stack or be deleted directly,
  // only destroyed from a derived class such as the object Make creates.
  ~HttpRecorder() = default;
};

class FileRecorder : public IHttpToFileCallback, public Completion {
 public:
  void OnProgress(std::int64_t offset, std::int64_t size) override {
    std::lock_guard lock(mutex_);
    // written adds up every reported size, while lastEnd keeps only the end of the latest range:
    // offset 100 with size 50 gives lastEnd 150.
    written += size;
    lastEnd = offset + size;
  }
  void OnComplete(HResult value) override {
    result = value;
    Complete();
  }
  std::int64_t written = 0;
  std::int64_t lastEnd = 0;
  HResult result = 1;

 protected:
  ~FileRecorder() = default;
};

class MemRecorder : public IHttpToMemCallback, public Completion {
 public:
  void OnComplete(HttpToMemResult&& value) override {
    result = value.result;
    data.assign(reinterpret_cast<const char*>(value.buffer.data()), value.buffer.size());
    Complete();
  }
  HResult result = 1;
  std::string data;

 protected:
  ~MemRecorder() = default;
};

class DownloadRecorder : public IDownloadCallback, public Completion {
 public:
  void OnProgress(std::int64_t current, std::int64_t total) override {
    std::lock_guard lock(mutex_);
    progress.emplace_back(current, total);
  }
  void OnVerifiedData(std::int64_t offset, const std::uint8_t* data, std::uint32_t size) override {
    std::lock_guard lock(mutex_);
    // An offset that differs from the bytes gathered so far is counted, but the data is appended
    // anyway, so verified is the concatenation in call order.
    if (offset != static_cast<std::int64_t>(verified.size())) ++verifiedOutOfOrder;
    verified.append(reinterpret_cast<const char*>(data), size);
  }
  void OnComplete(HResult value) override {
    result = value;
    Complete();
  }
  std::vector<std::pair<std::int64_t, std::int64_t>> progress;
  HResult result = 1;
  // The verified content as it was passed on, and the calls whose offset did not follow on.
  std::string verified;
  int verifiedOutOfOrder = 0;

 protected:
  ~DownloadRecorder() = default;
};

}  // namespace downloader::testing
