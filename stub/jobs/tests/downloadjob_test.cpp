// The download job against real servers on 127.0.0.1: nginx for well-behaved answers, the
// scripted server for a transfer that is stopped half-way.
#include <sys/mount.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include "jobfixture.h"
#include "rangescript.h"
#include "servers.h"
#include "stub/core/registry.h"
#include "stub/jobs/filecheck.h"
#include "stub/core/tests/zipwriter.h"

namespace stubframework::jobs::testing {
namespace {

namespace fs = std::filesystem;
using downloader::testing::Nginx;
using downloader::testing::Response;
using downloader::testing::ScriptedServer;
using downloader::testing::SeenRequest;
using downloader::testing::ServerConnection;
using plat::testing::ReadFile;
using plat::testing::WriteFile;

std::string RandomBytes(std::size_t size, unsigned seed) {
  std::mt19937 generator(seed);
  std::string bytes(size, '\0');
  for (auto& byte : bytes) byte = static_cast<char>(generator());
  return bytes;
}

std::string CrcOf(const std::string& content, const std::string& scratch) {
  // The expected CRC is taken the way the job takes it, through GetFileCrc on a file. The scratch
  // path is overwritten on each call, and value() throws when no CRC can be read, which fails the
  // test.
  WriteFile(scratch, content);
  return CrcText(GetFileCrc(scratch).value());
}

// Each test gets its own nginx, serving the www folder under the test's directory and writing its
// logs under the nginx folder.
class DownloadJobTest : public JobTest {
 protected:
  void SetUp() override {
    JobTest::SetUp();
    // A skip inside SetUp ends the test before its body, and nginx_ stays null.
    if (!Nginx::Available()) GTEST_SKIP() << "nginx is not installed";
    fs::create_directories(Path("www"));
    nginx_ = std::make_unique<Nginx>(Path("www"), Path("nginx"));
    // When nginx did not start, its error log is printed as the reason.
    ASSERT_TRUE(nginx_->running()) << ReadFile(Path("nginx/logs/error.log"));
  }

  // Publishes a package with its meta and (unless told otherwise) its signature.
  void Publish(const std::string& name, const std::string& content, bool signature = true) {
    // The meta is always published next to the package. Only the signature can be left out, so a
    // test can write its own signature or none.
    WriteFile(Path("www/" + name), content);
    WriteFile(Path("www/" + name + ".meta"), MetaOf(content));
    if (signature) WriteFile(Path("www/" + name + ".sig"), SignatureOf(content));
  }

  // The requests nginx has logged, once there are at least `count`.
  std::vector<std::string> RequestedUris(std::size_t count = 0) const {
    std::vector<std::string> uris;
    // With the default count of 0 the log is taken as it stands. The read-only test needs exactly
    // that to see that no request was made.
    for (const auto& entry : nginx_->AccessLog(count)) uris.push_back(entry.uri);
    return uris;
  }

  std::unique_ptr<Nginx> nginx_;
};

TEST_F(DownloadJobTest, PresentFileWithTheExpectedCrcIsNotFetchedAgain) {
  // The target already holds the published bytes. Plain and verified runs must each end with one
  // success call and no progress calls.
  const std::string content = RandomBytes(300000, 1);
  Publish("pkg.bin", content);
  const std::string target = Path("pkg.bin");
  WriteFile(target, content);
  for (const bool verified : {false, true}) {
    SCOPED_TRACE(verified ? "verified" : "plain");
    // A fresh recorder for each pass keeps the second run's calls apart from the first.
    page_ = std::make_shared<RecordingFunction>();
    auto params = Params(nginx_->Url("/pkg.bin"), target, verified);
    params.expectedCrc = CrcOf(content, Path("scratch"));
    const auto calls = Run(std::move(params));
    ASSERT_EQ(calls.size(), 1u) << "no progress calls, one final call";
    EXPECT_EQ(calls[0].status, kJobSuccess);
  }
  // Two runs log two requests, and each one is for the signature. The package itself is never
  // fetched again.
  for (const auto& uri : RequestedUris(2)) EXPECT_EQ(uri, "/pkg.bin.sig");
  EXPECT_NE(LogText().find("File " + nginx_->Url("/pkg.bin") + " exists"), std::string::npos);
}

// A plain and a verified download: progress calls while it runs, then one final call that ends
// at the file's size; the counters are back at 0 of 1.
TEST_F(DownloadJobTest, DownloadReportsProgressThenOneFinalCall) {
  // Seeds 2 to 10 give each test its own content. A Mersenne Twister with a fixed seed yields the
  // same bytes on every run, and the char cast keeps only the low byte of each generated number.
  const std::string content = RandomBytes(3 * 1024 * 1024 + 17, 2);
  Publish("pkg.bin", content);
  for (const bool verified : {false, true}) {
    SCOPED_TRACE(verified ? "verified" : "plain");
    page_ = std::make_shared<RecordingFunction>();
    const std::string target = Path(verified ? "verified.bin" : "plain.bin");
    auto params = Params(nginx_->Url("/pkg.bin"), target, verified);
    params.expectedCrc = CrcOf(content, Path("scratch"));
    const auto calls = Run(std::move(params));
    // At least one progress call before the final call.
    ASSERT_GE(calls.size(), 2u);
    const auto finals = FinalCalls(calls);
    ASSERT_EQ(finals.size(), 1u);
    EXPECT_EQ(calls.back().status, kJobSuccess);
    // The total is reported as int32_t. 3,145,745 bytes fits, so the cast loses nothing.
    EXPECT_EQ(calls.back().total, static_cast<std::int32_t>(content.size()));
    EXPECT_EQ(calls.back().current, calls.back().total);
    EXPECT_EQ(calls.front().status, kJobRunning);
    EXPECT_EQ(ReadFile(target), content);
    EXPECT_EQ(ReadFile(target + ".sig"), SignatureOf(content));
    EXPECT_EQ(product_.properties().Get(kDownloadCurrent), "0");
    EXPECT_EQ(product_.properties().Get(kDownloadTotal), "1");
  }
}

// The verified job takes the CRC and the signature's digest from the blocks it proves: right
// also when blocks on disk were damaged or missing and had to be fetched (again).
TEST_F(DownloadJobTest, VerifiedJobChecksTheSumsOfTheBlocksItProved) {
  // The cases place their damage by 1 MiB blocks. 4 * kBlock + 999 bytes makes four full blocks
  // and a short fifth.
  constexpr std::size_t kBlock = 1024 * 1024;
  const std::string content = RandomBytes(4 * kBlock + 999, 8);
  Publish("pkg.bin", content);
  std::string damaged = content;
  // The XOR flips one bit of the byte at offset 2,097,155, inside block 2. The file keeps its
  // size.
  damaged[2 * kBlock + 3] ^= 0x20;
  struct Case {
    const char* name;
    // nullopt leaves no file at the target. The cut case keeps 3 MiB plus 10 bytes, so the file
    // ends 10 bytes into block 3.
    std::optional<std::string> onDisk;
  } cases[] = {
      {"nothing on disk", std::nullopt},
      {"block 2 damaged", damaged},
      {"cut in block 3", content.substr(0, 3 * kBlock + 10)},
  };
  const std::string target = Path("pkg.bin");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removing the target first stops the previous case's finished file from becoming this case's
    // starting point.
    fs::remove(target);
    if (c.onDisk) WriteFile(target, *c.onDisk);
    // The log offset makes the search below look only at text this run wrote.
    const std::size_t logged = LogText().size();
    page_ = std::make_shared<RecordingFunction>();
    auto params = Params(nginx_->Url("/pkg.bin"), target, true);
    params.expectedCrc = CrcOf(content, Path("scratch"));
    const auto calls = Run(std::move(params));
    ASSERT_FALSE(calls.empty());
    EXPECT_EQ(calls.back().status, kJobSuccess) << LogText();
    EXPECT_EQ(ReadFile(target), content);
    EXPECT_NE(LogText().find("checked against the digest taken while it was verified", logged),
              std::string::npos);
  }
}

// Sums taken while the file was proved stand for it only while it stays as it was: a file
// changed after them is read again, and a changed content fails its signature.
TEST_F(DownloadJobTest, SignatureOfAFileChangedAfterItsSumsIsCheckedOnTheFile) {
  // 2 MiB plus 5 bytes, so the file spans three 1 MiB blocks.
  const std::string content = RandomBytes(2 * 1024 * 1024 + 5, 9);
  Publish("pkg.bin", content);
  const std::string url = nginx_->Url("/pkg.bin");
  const std::string target = Path("pkg.bin");
  const std::string copy = Path("copy.bin");
  struct Case {
    const char* name;
    std::function<void()> change;  // nullptr: none
    // holds: whether the signature check must succeed. fromSums: whether the log must show that
    // the transfer's sums were used.
    bool holds;
    bool fromSums;
  };
  const Case cases[] = {
      {"unchanged", nullptr, true, true},
      {"one byte rewritten in place",
       [&] {
         // Opening for both input and output writes in place without truncating. Byte 1000 changes
         // and the size stays.
         std::fstream file(target, std::ios::binary | std::ios::in | std::ios::out);
         file.seekp(1000);
         file.put(static_cast<char>(content[1000] ^ 1));
       },
       false, false},
      {"one byte more", [&] { std::ofstream(target, std::ios::binary | std::ios::app) << 'x'; },
       false, false},
      {"replaced by a copy of itself",
       [&] {
         // Copying and renaming over the target puts a different file with the same bytes there.
         // The sums are not used, but reading the file still matches the signature.
         fs::copy_file(target, copy, fs::copy_options::overwrite_existing);
         fs::rename(copy, target);
       },
       true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Every case starts from the published content.
    WriteFile(target, content);
    // withCrc asks the transfer for the CRC along with the digest. result stays empty until the
    // transfer fills it.
    TransferSums sums{.withCrc = true, .result = std::nullopt};
    // The transfer settings come from verified Params, so the sums are taken as a verified job
    // would take them.
    ASSERT_EQ(TransferDownload(context_, url, target, false, true, Params(url, target, true).transfer,
                               &sums),
              kJobSuccess);
    ASSERT_TRUE(sums.result);
    if (c.change) c.change();
    const std::size_t logged = LogText().size();
    std::string reason;
    // sums.result is passed in so the check may use it instead of reading the file. Whether it did
    // is checked through the log line below.
    EXPECT_EQ(FetchAndCheckSignature(context_, url, target, false, {}, publicKey_, reason,
                                     sums.result),
              c.holds)
        << reason;
    if (!c.holds) {
      EXPECT_EQ(reason, "the signature does not match the file");
    }
    // The log line appears exactly when the sums stood in for the file.
    EXPECT_EQ(LogText().find("checked against the digest taken", logged) != std::string::npos,
              c.fromSums);
  }
}

// Each row is one run that must fail, together with the final status and the log line that names
// the failure.
struct FailureCase {
  const char* name;
  bool verified;
  bool publishMeta;
  const char* expectedCrc;  // nullptr: the right one
  bool useServer;           // false: a port nobody listens on
  JobStatus expected;
  const char* logLine;
};

class DownloadFailureTest : public DownloadJobTest,
                            public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DownloadFailureTest, EndsWithTheStatusThatNamesTheFailure) {
  const FailureCase& c = GetParam();
  const std::string content = RandomBytes(200000, 3);
  // The files are written by hand rather than through Publish, so the meta can be left out.
  WriteFile(Path("www/pkg.bin"), content);
  WriteFile(Path("www/pkg.bin.sig"), SignatureOf(content));
  if (c.publishMeta) WriteFile(Path("www/pkg.bin.meta"), MetaOf(content));
  // An unused port gives a refused connection rather than an HTTP answer.
  const std::string url = c.useServer
                              ? nginx_->Url("/pkg.bin")
                              : "http://127.0.0.1:" + std::to_string(downloader::testing::UnusedPort()) + "/pkg.bin";
  auto params = Params(url, Path("target.bin"), c.verified);
  // A null expectedCrc uses the content's real CRC. Otherwise the row's text is used as the
  // expected CRC as it stands.
  params.expectedCrc = c.expectedCrc ? c.expectedCrc : CrcOf(content, Path("scratch"));
  // The NotFound row asks the same server for a file that was never written, and keeps the rest of
  // its settings.
  if (std::string(c.name) == "NotFound") params.url = nginx_->Url("/missing.bin");
  const auto calls = Run(std::move(params));
  const auto finals = FinalCalls(calls);
  // Every failure ends with exactly one final call, whatever the cause.
  ASSERT_EQ(finals.size(), 1u);
  EXPECT_EQ(calls.back().status, c.expected);
  EXPECT_NE(LogText().find(c.logLine), std::string::npos) << LogText();
}

// The last lambda turns each row's name into the test name. The log texts are matched exactly as
// the job writes them.
INSTANTIATE_TEST_SUITE_P(
    Cases, DownloadFailureTest,
    ::testing::Values(
        FailureCase{"CrcMismatch", false, true, "12345", true, kJobCrcMismatch, "crc dismatch"},
        FailureCase{"CrcInHex", true, true, "0xDEADBEEF", true, kJobCrcMismatch, "crc dismatch"},
        FailureCase{"NotFound", false, true, nullptr, true, kJobNotFound, "download result : 2"},
        // The server answers, but the meta is missing on every attempt.
        FailureCase{"MetaMissing", true, false, nullptr, true, kJobNetworkFailure,
                    "download result : 4"},
        // Nobody answers at all: the connection check fails too.
        FailureCase{"ServerDownVerified", true, true, nullptr, false, kJobNoConnection,
                    "download result : 8"},
        FailureCase{"ServerDownPlain", false, true, nullptr, false, kJobNoConnection,
                    "download result : 8"}),
    [](const auto& test) { return std::string(test.param.name); });

TEST_F(DownloadJobTest, VerifiedAttemptsAreRetriedAsConfigured) {
  const std::string content = RandomBytes(1000, 4);
  WriteFile(Path("www/pkg.bin"), content);  // no meta: every attempt fails
  // Without a meta every verified attempt fails. With verifiedAttempts set to 4, the meta must be
  // asked for exactly four times.
  auto params = Params(nginx_->Url("/pkg.bin"), Path("target.bin"), true);
  params.transfer.verifiedAttempts = 4;
  Run(std::move(params));
  int metaRequests = 0;
  // The comparison is a bool, so each matching request adds 1.
  for (const auto& uri : RequestedUris(4)) metaRequests += uri == "/pkg.bin.meta";
  EXPECT_EQ(metaRequests, 4);
}

TEST_F(DownloadJobTest, ReadOnlyVolumeIsRefusedWithoutARequest) {
  const std::string mountPoint = Path("readonly");
  fs::create_directories(mountPoint);
  // The mount point is created before the root check. Without root, or when the mount fails, the
  // test is skipped rather than failed.
  if (geteuid() != 0) GTEST_SKIP() << "mounting a read-only volume needs root";
  if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", MS_RDONLY, "size=1m") != 0)
    GTEST_SKIP() << "cannot mount a read-only tmpfs here: " << std::strerror(errno);
  Publish("pkg.bin", RandomBytes(1000, 5));
  // The target lies in a sub folder that does not exist and cannot be made on the read-only tmpfs.
  const auto calls = Run(Params(nginx_->Url("/pkg.bin"), mountPoint + "/sub/pkg.bin", false));
  ::umount2(mountPoint.c_str(), MNT_DETACH);
  // The job is refused before any transfer: the only call is the final one.
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].status, kJobReadOnlyVolume);
  EXPECT_TRUE(RequestedUris().empty());
  EXPECT_NE(LogText().find("Download volume is read only " + mountPoint), std::string::npos);
}

// A package unpacked at once: the folders go to the properties and to the registry, and the
// bar ends full.
TEST_F(DownloadJobTest, ZipPackageIsUnpackedInTheDownload) {
  // Three entries, two of them in a Set-up folder that holds setup.exe.
  const std::string zip = stubtest::BuildZip({{"Figmora/readme.txt", "read me"},
                                              {"Figmora/Set-up/setup.exe", "MZ program", true},
                                              {"Figmora/Set-up/data.bin", RandomBytes(50000, 6), true}});
  Publish("package.zip", zip);
  // With kExtractInDownload set to true, the job unpacks the package after downloading it.
  product_.properties().Set(kExtractInDownload, "true");
  const std::string target = Path("package.zip");
  const auto calls = Run(Params(nginx_->Url("/package.zip"), target, false));
  ASSERT_EQ(FinalCalls(calls).size(), 1u);
  EXPECT_EQ(calls.back().status, kJobSuccess);
  EXPECT_EQ(calls.back().current, calls.back().total);
  EXPECT_EQ(calls.back().total, static_cast<std::int32_t>(zip.size()));

  // Both folders are stored under the target path plus a suffix. The setup folder is the unpacked
  // folder that holds setup.exe.
  const std::string unpacked = product_.properties().Get(target + kUnzipFolderSuffix);
  const std::string setup = product_.properties().Get(target + kSetupFolderSuffix);
  ASSERT_FALSE(unpacked.empty());
  EXPECT_EQ(setup, unpacked + "/Figmora/Set-up");
  EXPECT_EQ(ReadFile(setup + "/setup.exe"), "MZ program");
  const std::string key = product_.baseKey() + kExtractFoldersKey;
  // The registry, under the product's base key, holds the same two values as the properties.
  EXPECT_EQ(utils::ReadRegValue(key, target + kUnzipFolderSuffix), unpacked);
  EXPECT_EQ(utils::ReadRegValue(key, target + kSetupFolderSuffix), setup);
  // The extract progress flag is back to false once the unpacking is over.
  EXPECT_EQ(product_.properties().Get(kExtractProgress), "false");
  fs::remove_all(unpacked);
}

TEST_F(DownloadJobTest, DownloadOnlyLeavesTheZipPacked) {
  Publish("package.zip", stubtest::BuildZip({{"setup.exe", "MZ"}}));
  product_.properties().Set(kExtractInDownload, "true");
  // kDownloadOnly takes precedence over kExtractInDownload. The download succeeds, but no unpack
  // folder is recorded.
  product_.properties().Set(kDownloadOnly, "true");
  const std::string target = Path("package.zip");
  const auto calls = Run(Params(nginx_->Url("/package.zip"), target, false));
  EXPECT_EQ(calls.back().status, kJobSuccess);
  EXPECT_EQ(product_.properties().Get(target + kUnzipFolderSuffix), "");
}

// Without a signature that holds, the package is refused and nothing is unpacked.
struct SignatureCase {
  const char* name;
  // The function receives the right signature and returns the one to publish.
  std::string (*signature)(const std::string& good);  // nullptr: none published
};

class SignatureTest : public DownloadJobTest, public ::testing::WithParamInterface<SignatureCase> {};

TEST_P(SignatureTest, PackageWithoutAValidSignatureIsRefused) {
  const std::string zip = stubtest::BuildZip({{"setup.exe", "MZ"}});
  // The package and its meta are published without a signature, and each case then writes its own
  // or none.
  Publish("package.zip", zip, false);
  if (GetParam().signature)
    WriteFile(Path("www/package.zip.sig"), GetParam().signature(SignatureOf(zip)));
  product_.properties().Set(kExtractInDownload, "true");
  const std::string target = Path("package.zip");
  // The plain job reads the file for its digest, the verified one takes it from the transfer.
  for (const bool verified : {false, true}) {
    SCOPED_TRACE(verified ? "verified" : "plain");
    // Removing the target makes each pass download the package again.
    fs::remove(target);
    page_ = std::make_shared<RecordingFunction>();
    const std::size_t logged = LogText().size();
    const auto calls = Run(Params(nginx_->Url("/package.zip"), target, verified));
    ASSERT_EQ(FinalCalls(calls).size(), 1u);
    // A refused signature ends the job with kJobCrcMismatch.
    EXPECT_EQ(calls.back().status, kJobCrcMismatch);
    EXPECT_NE(LogText().find("Package signature check failed: ", logged), std::string::npos)
        << LogText();
    EXPECT_EQ(product_.properties().Get(target + kUnzipFolderSuffix), "");
    // The registry holds no unpack folder either.
    EXPECT_FALSE(utils::ReadRegValue(product_.baseKey() + kExtractFoldersKey, target + kUnzipFolderSuffix));
    EXPECT_EQ(ReadFile(target), zip) << "the download itself stays";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SignatureTest,
    ::testing::Values(
        SignatureCase{"Missing", nullptr},
        SignatureCase{"OneBitFlipped",
                      [](const std::string& good) {
                        std::string bad = good;
                        // Flips the lowest bit of byte 10 of the right signature.
                        bad[10] = static_cast<char>(bad[10] ^ 1);
                        return bad;
                      }},
        SignatureCase{"Truncated", [](const std::string& good) { return good.substr(0, 63); }},
        SignatureCase{"OfAnotherFile",
                      [](const std::string&) { return std::string(kSignatureBytes, 'x'); }}),
    [](const auto& test) { return std::string(test.param.name); });

// A stop request in the middle of a verified transfer: status 5, no failure line, and the
// part already on disk stays for the next run.
TEST_F(JobTest, StopDuringVerifiedDownloadCancelsAndKeepsThePartialFile) {
  const std::string content = RandomBytes(2 * 1024 * 1024, 7);
  const std::string meta = MetaOf(content);
  // The meta is answered in full. The package request gets a 206 header for the whole file but
  // only its first 300,000 bytes; the stop flag is then set and the connection stalls. Only the
  // stop can end the transfer.
  ScriptedServer server([&](ServerConnection& connection, const SeenRequest& request, int) {
    if (request.target == "/pkg.bin.meta") {
      connection.Send(Response(200, {"Content-Length: " + std::to_string(meta.size())}, meta));
      return;
    }
    // The 206 header is written by hand because its Content-Range covers the whole file, 0 to size
    // - 1.
    const std::string header =
        "HTTP/1.1 206 Partial Content\r\nContent-Length: " + std::to_string(content.size()) +
        "\r\nContent-Range: bytes 0-" + std::to_string(content.size() - 1) + "/" +
        std::to_string(content.size()) + "\r\nConnection: close\r\n\r\n";
    connection.Send(header);
    connection.Send(std::string_view(content).substr(0, 300000));
    bridge_.SetStop(true);  // the page's "stopDownload" while the data flows
    // The five-minute stall outlasts the test, so the job must end on the stop flag and not on a
    // timeout.
    connection.Pause(std::chrono::minutes(5));
  });
  const std::string target = Path("pkg.bin");
  const auto calls = Run(Params(server.Url("/pkg.bin"), target, true));
  ASSERT_EQ(FinalCalls(calls).size(), 1u);
  EXPECT_EQ(calls.back().status, kJobCancelled);
  EXPECT_EQ(LogText().find("Download fail"), std::string::npos);
  EXPECT_EQ(fs::file_size(target), content.size()) << "the sized target stays for resuming";
}

// The first answer brings block 1 damaged; the last pass finds it and it is fetched again. The
// sums come from the blocks as they are proved in the end: the CRC and the signature hold.
TEST_F(JobTest, ABlockFetchedAgainStillGivesTheRightSums) {
  const std::string content = RandomBytes(3 * 1024 * 1024 + 77, 10);
  const std::string meta = MetaOf(content);
  const std::string signature = SignatureOf(content);
  std::string damaged = content;
  // Flips one bit at offset 1,048,585, byte 9 of block 1.
  damaged[1024 * 1024 + 9] ^= 0x10;
  ScriptedServer server([&](ServerConnection& connection, const SeenRequest& request, int index) {
    auto send = [&](const std::string& body) {
      connection.Send(Response(200, {"Content-Length: " + std::to_string(body.size())}, body));
    };
    if (request.target == "/pkg.bin.meta") return send(meta);
    if (request.target == "/pkg.bin.sig") return send(signature);
    // The request with index 1 is answered from the damaged bytes and every other request from the
    // true content. AnswerRange serves the range each request asks for.
    downloader::testing::AnswerRange(connection, request, {index == 1 ? &damaged : &content, "\"v1\""});
  });
  const std::string target = Path("pkg.bin");
  auto params = Params(server.Url("/pkg.bin"), target, true);
  params.expectedCrc = CrcOf(content, Path("scratch"));
  const auto calls = Run(std::move(params));
  ASSERT_EQ(FinalCalls(calls).size(), 1u);
  EXPECT_EQ(calls.back().status, kJobSuccess) << LogText();
  // The final pass names block 1 as damaged before it is fetched again.
  EXPECT_NE(LogText().find("Hash mismatch found for block 1."), std::string::npos) << LogText();
  EXPECT_NE(LogText().find("checked against the digest taken while it was verified"),
            std::string::npos);
  EXPECT_EQ(ReadFile(target), content);
}

// A stop between two attempts ends the pause before the next one at once.
TEST_F(JobTest, StopDuringTheRetryPauseCancels) {
  // Every request gets a 404, and the stop flag is set while the job handles it.
  ScriptedServer server([&](ServerConnection& connection, const SeenRequest&, int) {
    connection.Send(Response(404, {"Content-Length: 0"}));
    bridge_.SetStop(true);
  });
  auto params = Params(server.Url("/pkg.bin"), Path("pkg.bin"), true);
  // With a one-hour pause the test ends in time only if the stop also cuts the pause short.
  params.transfer.retryPause = std::chrono::hours(1);
  const auto calls = Run(std::move(params));
  EXPECT_EQ(calls.back().status, kJobCancelled);
  // Exactly one request: no second attempt and no connection check follow the stop.
  EXPECT_EQ(server.Requests().size(), 1u);
}

// A stop while the signature is fetched ends the job as stopped, not as a refused package.
TEST_F(JobTest, StopWhileTheSignatureIsFetchedCancels) {
  const std::string content = RandomBytes(5000, 8);
  ScriptedServer server([&](ServerConnection& connection, const SeenRequest& request, int) {
    // The package is served in full. Any other request, such as the signature, sets the stop flag
    // and stalls.
    if (request.target == "/pkg.bin") {
      connection.Send(Response(200, {"Content-Length: " + std::to_string(content.size())}, content));
      return;
    }
    bridge_.SetStop(true);
    connection.Pause(std::chrono::minutes(5));
  });
  const auto calls = Run(Params(server.Url("/pkg.bin"), Path("pkg.bin"), false));
  ASSERT_EQ(FinalCalls(calls).size(), 1u);
  EXPECT_EQ(calls.back().status, kJobCancelled);
  // A stop during the signature fetch must not be logged as a refused package.
  EXPECT_EQ(LogText().find("Package signature check failed"), std::string::npos);
}

// A server that always cuts the data short: each plain attempt moves data, which renews the
// attempts, but the number of attempts in all stays bounded. The short file is cut where the
// data ended.
TEST_F(JobTest, PlainRetriesOfShortAnswersAreBounded) {
  ScriptedServer server([](ServerConnection& connection, const SeenRequest&, int) {
    // The header promises 1000 bytes, only 10 follow, and the connection ends when the handler
    // returns.
    connection.Send("HTTP/1.1 200 OK\r\nContent-Length: 1000\r\nConnection: close\r\n\r\n");
    connection.Send(std::string(10, 'd'));
  });
  auto params = Params(server.Url("/pkg.bin"), Path("pkg.bin"), false);
  // Each attempt moves 10 bytes, which renews the count of 2. plainAttemptLimit caps the total at
  // 5 attempts.
  params.transfer.plainAttempts = 2;
  params.transfer.plainAttemptLimit = 5;
  params.transfer.retryPause = std::chrono::milliseconds(1);
  const auto calls = Run(std::move(params));
  EXPECT_EQ(calls.back().status, kJobNetworkFailure);
  std::size_t packageRequests = 0;
  for (const auto& request : server.Requests()) packageRequests += request.target == "/pkg.bin";
  // 5 package requests for the attempts and 1 for the connection check make 6.
  EXPECT_EQ(packageRequests, 5u + 1u) << "five attempts, then the connection check";
  // The file is cut to the 10 bytes that actually arrived, not the 1000 that were promised.
  EXPECT_EQ(ReadFile(Path("pkg.bin")), std::string(10, 'd'));
  EXPECT_NE(LogText().find("TransferDownloadError HRESULT: 1"), std::string::npos) << LogText();
}

}  // namespace
}  // namespace stubframework::jobs::testing

