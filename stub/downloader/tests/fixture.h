// Common ground of the transfer tests: a sandbox folder, a readable log and short time-outs.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <string>

#include "recorders.h"
#include "sandbox.h"
#include "testfiles.h"
#include "servers.h"
#include "stub/downloader/httptask.h"

namespace downloader::testing {

// Produces the same bytes for the same seed and size, so test content can be reproduced. Each byte
// keeps only the low 8 bits of one generator output.
inline std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (auto& byte : bytes) byte = static_cast<char>(generator());
  return bytes;
}

using plat::testing::ReadFile;
using plat::testing::WriteFile;

class TransferTest : public ::testing::Test {
 protected:
  // The HTTP time-outs are process-wide, so SetUp saves them and shortens connect, send and
  // receive to 5 seconds, making a stalled server fail within seconds. TearDown puts the saved
  // values back so that later tests start from the same settings.
  void SetUp() override {
    saved_ = HttpTimeouts();
    plat::http::Timeouts shortened;
    shortened.connect = std::chrono::seconds(5);
    shortened.send = shortened.receive = std::chrono::seconds(5);
    SetHttpTimeouts(shortened);
  }
  void TearDown() override { SetHttpTimeouts(saved_); }

  // Changes only send and receive and keeps the connect time-out. The change lasts until TearDown
  // restores the saved time-outs.
  void SetReceiveTimeout(std::chrono::milliseconds time) {
    auto timeouts = HttpTimeouts();
    timeouts.send = timeouts.receive = time;
    SetHttpTimeouts(timeouts);
  }

  std::string Path(const std::string& name) const { return sandbox_.path(name); }

  // nginx serving the sandbox's "www" folder; skips the test when nginx is not installed.
  Nginx* StartNginx() {
    // Returns nullptr without failing when nginx is absent. REQUIRE_NGINX then checks Available
    // again, so a missing nginx becomes a skip and only a failed start becomes a failure.
    if (!Nginx::Available()) return nullptr;
    std::filesystem::create_directories(Path("www"));
    nginx_ = std::make_unique<Nginx>(Path("www"), Path("nginx"));
    EXPECT_TRUE(nginx_->running()) << ReadFile(Path("nginx/logs/error.log"));
    return nginx_->running() ? nginx_.get() : nullptr;
  }

  plat::testing::Sandbox sandbox_;
  MemoryLog log_;
  // Every task built by the tests logs through this logger into log_, which the tests search with
  // Contains and print with Text.
  Ref<ILogger> logger_ = Ref<ILogger>::Adopt(stubframework::debug::DownloadLogger::Create(&log_));
  std::unique_ptr<Nginx> nginx_;

 private:
  plat::http::Timeouts saved_;
};

// Declares a variable with the given name. Because GTEST_SKIP and ASSERT_NE return from the
// current function, the macro belongs at the top of a test body, before any work.
#define REQUIRE_NGINX(nginx)                                       \
  Nginx* nginx = StartNginx();                                     \
  if (!Nginx::Available()) GTEST_SKIP() << "nginx is not installed"; \
  ASSERT_NE(nginx, nullptr)

}  // namespace downloader::testing

#include "plat/sha1.h"
#include "stub/downloader/downloadmeta.h"

namespace downloader::testing {

// The block-hash meta of `content`, as published beside it.
inline std::string MetaOf(const std::string& content) {
  // Adds one SHA-1 digest per kBlockSize block, with the last block shorter. For example,
  // 2*kBlockSize+12345 bytes give three digests, and the last covers 12345 bytes. Empty content
  // gives size 0 and no digests.
  DownloadMeta meta;
  meta.size = static_cast<std::int64_t>(content.size());
  for (std::size_t at = 0; at < content.size(); at += kBlockSize) {
    Digest digest;
    const std::size_t length = std::min<std::size_t>(kBlockSize, content.size() - at);
    plat::ComputeSha1(content.data() + at, length, digest);
    meta.digests.push_back(digest);
  }
  const auto bytes = SerializeDownloadMeta(meta);
  return std::string(bytes.begin(), bytes.end());
}

}  // namespace downloader::testing
