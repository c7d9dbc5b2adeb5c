// Common ground of the jobs' tests: a sandbox, the run's log, the product record, the bridge
// attached to a method table, a page function that records its calls, and short transfers.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "plat/sha1.h"
#include "sandbox.h"
#include "stub/core/commandline.h"
#include "stub/core/debuglog.h"
#include "stub/core/productinfo.h"
#include "stub/downloader/downloadmeta.h"
#include "stub/downloader/httptask.h"
#include "stub/htmlui/externalmethods.h"
#include "stub/htmlui/htmlexternal.h"
#include "stub/jobs/downloadjob.h"
#include "stub/jobs/jobcontext.h"
#include "stub/jobs/signature.h"
#include "testfiles.h"

namespace stubframework::jobs::testing {

struct PageCall {
  std::int32_t status = 0;
  std::int32_t total = 0;
  std::int32_t current = 0;
};

// The page's function: records every call; any thread.
class RecordingFunction : public htmlui::ScriptFunction {
 public:
  void Call(std::int32_t status, std::int32_t total, std::int32_t current) override {
    {
      std::lock_guard lock(mutex_);
      calls_.push_back({status, total, current});
    }
    changed_.notify_all();
  }
  htmlui::HResult Invoke(const htmlui::DispParams&, htmlui::Variant*) override {
    return htmlui::E_NOTIMPL;
  }
  std::vector<PageCall> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  // Waits for a call that ends the job (a bound only against a hung job, not a speed check).
  bool WaitForFinal(std::chrono::seconds bound = std::chrono::seconds(120)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, bound, [this] {
      for (const auto& call : calls_)
        if (call.status != kJobRunning) return true;
      return false;
    });
  }

 private:
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<PageCall> calls_;
};

// The block-hash meta of `content` (size, then one SHA-1 per MiB), as blockmeta writes it.
inline std::string MetaOf(const std::string& content) {
  downloader::DownloadMeta meta;
  meta.size = static_cast<std::int64_t>(content.size());
  for (std::size_t at = 0; at < content.size(); at += downloader::kBlockSize) {
    downloader::Digest digest;
    const std::size_t length = std::min<std::size_t>(downloader::kBlockSize, content.size() - at);
    plat::ComputeSha1(content.data() + at, length, digest);
    meta.digests.push_back(digest);
  }
  const auto bytes = downloader::SerializeDownloadMeta(meta);
  return std::string(bytes.begin(), bytes.end());
}

// The calls that are not progress calls.
inline std::vector<PageCall> FinalCalls(const std::vector<PageCall>& calls) {
  std::vector<PageCall> finals;
  for (const auto& call : calls)
    if (call.status != kJobRunning) finals.push_back(call);
  return finals;
}

class JobTest : public ::testing::Test {
 protected:
  void SetUp() override {
    saved_ = downloader::HttpTimeouts();
    plat::http::Timeouts shortened;
    shortened.connect = shortened.send = shortened.receive = std::chrono::seconds(5);
    downloader::SetHttpTimeouts(shortened);
    bridge_.Attach(table_);
    std::string reason;
    ASSERT_TRUE(GenerateSigningKeyPair(privateKey_, publicKey_, reason)) << reason;
  }
  void TearDown() override { downloader::SetHttpTimeouts(saved_); }

  std::string Path(const std::string& name) const { return sandbox_.path(name); }
  std::string LogText() const { return plat::testing::ReadFile(log_.path()); }

  // The signature of `content` under the test's key.
  std::string SignatureOf(const std::string& content) {
    const std::string file = Path("to-sign");
    plat::testing::WriteFile(file, content);
    std::string reason;
    auto digest = FileSha256(file, reason);
    auto signature = digest ? SignDigest(*digest, privateKey_, reason) : std::nullopt;
    EXPECT_TRUE(signature) << reason;
    return signature.value_or("");
  }

  // A job with quick retries that checks signatures against the test's key.
  DownloadJobParams Params(const std::string& url, const std::string& path, bool verified) {
    DownloadJobParams params;
    params.url = url;
    params.path = path;
    params.verified = verified;
    params.callback = page_;
    params.transfer.verifiedAttempts = 3;
    params.transfer.plainAttempts = 3;
    params.transfer.retryPause = std::chrono::milliseconds(10);
    params.transfer.connectionCheckTimeout = std::chrono::seconds(2);
    params.reportPace = std::chrono::milliseconds(1);
    params.signingKey = publicKey_;
    return params;
  }

  // Runs a job to its end on this thread.
  std::vector<PageCall> Run(DownloadJobParams params) {
    DownloadThreadFunc(context_, std::move(params));
    return page_->calls();
  }

  plat::testing::Sandbox sandbox_;
  debug::DebugLog log_;
  core::ProductInfo product_;
  core::CommandLine commandLine_{"webstub.exe run=1"};
  htmlui::Application app_{log_, product_, commandLine_};
  htmlui::ExternalMethods table_{app_};
  htmlui::HtmlExternal bridge_;
  JobContext context_{log_, product_, bridge_};
  std::shared_ptr<RecordingFunction> page_ = std::make_shared<RecordingFunction>();
  std::string privateKey_;
  std::string publicKey_;

 private:
  plat::http::Timeouts saved_;
};

}  // namespace stubframework::jobs::testing
