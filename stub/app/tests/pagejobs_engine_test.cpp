// The jobs as a page runs them: the program with the job pages (tests/jobpages) in its window on
// the real engine (under Xvfb), the packages served by nginx or by a scripted server on
// 127.0.0.1, signed with the development key. The page records every call of its function in
// the registry; each run must end with exactly one final call.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <ostream>
#include <random>
#include <thread>

#include "loopback.h"
#include "pagejob.h"
#include "plat/process.h"
#include "rangescript.h"
#include "sandbox.h"
#include "servers.h"
#include "stub/core/registry.h"
#include "stubrun.h"
#include "testfiles.h"

namespace {

namespace fs = std::filesystem;
using downloader::testing::Nginx;
using downloader::testing::ScriptedServer;
using downloader::testing::SeenRequest;
using downloader::testing::ServerConnection;
using stubtest::PageRun;

// One MiB is 1048576 bytes; it is also the block size in which GoodBlocks checks the target.
constexpr std::size_t kMiB = 1 << 20;

// Names each instantiated case after its name field, so a failure reads, for example, as
// Statuses/PageDownloads.EndWithTheirStatusInOneFinalCall/CrcMismatch.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& param) {
  return param.param.name;
}

bool HasDisplay() { return std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY"); }

// A fixed seed gives the same bytes on every run. Each package here uses its own seed, so
// badsig.bin's bytes differ from pkg.bin's.
std::string RandomContent(std::size_t size, unsigned seed) {
  std::string content(size, '\0');
  std::mt19937 generator(seed);
  for (auto& byte : content) byte = static_cast<char>(generator());
  return content;
}

// A sandbox with the job program in it; its runs report nothing to the maker's services.
class PageJobs : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!HasDisplay()) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    // The sandbox's run folder is set to owner-only access (0700).
    fs::permissions(sandbox_.path("run"), fs::perms::owner_all);
    stubtest::SetAnalyticsService("off");
    // program_ is this copy in the sandbox's home, and it is what every test runs.
    stubtest::CopyProgram(WEBSTUB_JOBPAGES_PATH, program_);
    fs::create_directories(Www());
  }

  std::string Www() const { return sandbox_.path("www"); }
  bool Publish(const std::string& file, bool meta = true) {
    return stubtest::Publish(BIN_DIR, SOURCE_DIR, file, meta);
  }

  // Runs the program (as the user starts it, plus `args`) on the job and returns what its page
  // recorded.
  PageRun RunJob(const std::map<std::string, std::string>& job,
                 const std::vector<std::string>& args = {}) {
    // The job is written before the program starts and the results are read after Run returns, so
    // they hold this run's calls only.
    stubtest::WriteJob(job);
    std::vector<std::string> argv{program_};
    argv.insert(argv.end(), args.begin(), args.end());
    // A non-zero exit fails the test, but the page's record is still returned and checked.
    EXPECT_EQ(stubtest::Run(argv), 0);
    return stubtest::ReadPageRun();
  }

  // Exactly one final call, with `status`, and no progress call after it.
  static void ExpectOneFinal(const PageRun& run, int status) {
    // An empty error means that no call was refused and the page's watchdog did not fire.
    EXPECT_EQ(run.error, "");
    const auto finals = run.Finals();
    ASSERT_EQ(finals.size(), 1u) << "final calls";
    EXPECT_EQ(finals[0].status, status);
    // The recorded first final status must agree with the single final call in the list.
    EXPECT_EQ(run.final, std::to_string(status));
    EXPECT_TRUE(run.NoProgressAfterFinal());
  }

  plat::testing::Sandbox sandbox_;
  // program_ is declared after sandbox_, so the sandbox exists when its path is taken.
  const std::string program_ = sandbox_.path("home/webstub");
};

// --- downloads from nginx ---

struct DownloadCase {
  const char* name;
  const char* file;  // below the served folder; nullptr: a server that is down
  bool verified;
  const char* crc;   // nullptr: the package's own CRC
  // This is the final status the page must report.
  int status;
};
// Makes gtest print only the case's name wherever it shows a parameter.
void PrintTo(const DownloadCase& c, std::ostream* out) { *out << c.name; }

class PageDownloads : public PageJobs, public ::testing::WithParamInterface<DownloadCase> {};

TEST_P(PageDownloads, EndWithTheirStatusInOneFinalCall) {
  const DownloadCase& c = GetParam();
  const std::string content = RandomContent(4 * kMiB, 1);
  ASSERT_TRUE(plat::testing::WriteFile(Www() + "/pkg.bin", content));
  ASSERT_TRUE(Publish(Www() + "/pkg.bin"));
  // Served without its meta, and with the signature of another package.
  ASSERT_TRUE(plat::testing::WriteFile(Www() + "/nometa.bin", content));
  ASSERT_TRUE(Publish(Www() + "/nometa.bin", /*meta=*/false));
  // badsig.bin gets its own meta but pkg.bin's signature instead of its own, so only the signature
  // check can fail on it.
  ASSERT_TRUE(plat::testing::WriteFile(Www() + "/badsig.bin", RandomContent(4 * kMiB, 2)));
  ASSERT_TRUE(Publish(Www() + "/badsig.bin"));
  fs::copy_file(Www() + "/pkg.bin.sig", Www() + "/badsig.bin.sig",
                fs::copy_options::overwrite_existing);

  Nginx nginx(Www(), sandbox_.path("nginx"));
  ASSERT_TRUE(nginx.running());
  // Nothing listens on an unused port, which gives the ServerDown case a server that is not there.
  const std::string url =
      c.file ? nginx.Url(std::string("/") + c.file)
             : "http://127.0.0.1:" + std::to_string(plat::testing::UnusedPort()) + "/pkg.bin";
  const std::string target = sandbox_.path("home/Downloads/pkg.bin");
  fs::create_directories(fs::path(target).parent_path());
  // A nullptr crc takes pkg.bin's real CRC; any other text is passed as it stands, such as '12345'
  // in CrcMismatch.
  const std::string crc = c.crc ? c.crc : stubtest::CrcOf(content);

  const PageRun run = RunJob({{"job", "download"}, {"url", url}, {"path", target},
                              {"crc", crc}, {"verified", c.verified ? "1" : "0"}});
  ExpectOneFinal(run, c.status);
  // Only a successful run must leave the whole package; comparing inside EXPECT_TRUE keeps a
  // failure from printing 4 MiB of bytes.
  if (c.status == 0) {
    EXPECT_TRUE(plat::testing::ReadFile(target) == content);
  }
}

// Each case pairs a served file and the job's settings with the final status the page must report.
INSTANTIATE_TEST_SUITE_P(
    Statuses, PageDownloads,
    ::testing::Values(DownloadCase{"VerifiedSigned", "pkg.bin", true, nullptr, 0},
                      DownloadCase{"PlainSigned", "pkg.bin", false, nullptr, 0},
                      DownloadCase{"PlainNotFound", "missing.bin", false, "", 2},
                      DownloadCase{"VerifiedWithoutMeta", "nometa.bin", true, "", 4},
                      DownloadCase{"ServerDown", nullptr, true, "", 8},
                      DownloadCase{"CrcMismatch", "pkg.bin", true, "12345", 6},
                      DownloadCase{"BadSignature", "badsig.bin", true, "", 6}),
    CaseName<DownloadCase>);

TEST_F(PageJobs, ADownloadToAReadOnlyVolumeEndsWith7) {
  if (geteuid() != 0) GTEST_SKIP() << "mounting a read-only volume needs root";
  // Unmounted however the test ends, so that the sandbox can be removed.
  struct ReadOnlyVolume {
    explicit ReadOnlyVolume(std::string folder) : path(std::move(folder)) {
      fs::create_directories(path);
      // The 1 MiB tmpfs is mounted read-only, so nothing can be written into it.
      mounted = plat::RunAndWait({"mount", "-t", "tmpfs", "-o", "ro,size=1m", "tmpfs", path}) == 0;
    }
    ~ReadOnlyVolume() {
      if (mounted) plat::RunAndWait({"umount", path});
    }
    std::string path;
    bool mounted = false;
  };
  const ReadOnlyVolume readOnly(sandbox_.path("readonly"));
  if (!readOnly.mounted) GTEST_SKIP() << "this machine does not let root mount a tmpfs";
  const std::string& volume = readOnly.path;
  ASSERT_TRUE(plat::testing::WriteFile(Www() + "/pkg.bin", RandomContent(kMiB, 3)));
  ASSERT_TRUE(Publish(Www() + "/pkg.bin"));
  Nginx nginx(Www(), sandbox_.path("nginx"));
  ASSERT_TRUE(nginx.running());
  const PageRun run = RunJob({{"job", "download"}, {"url", nginx.Url("/pkg.bin")},
                              {"path", volume + "/pkg.bin"}, {"verified", "1"}});
  ExpectOneFinal(run, 7);
  // The run must refuse the target before fetching anything, so nginx logs no request.
  EXPECT_TRUE(nginx.AccessLog().empty()) << "no request for a read-only target";
}

// --- downloads from a slow server: stopped from the page, killed and resumed ---

// Serves one verified package (/pkg.bin with its .meta and .sig) with byte ranges. While `slow`,
// the body goes out in 64 KiB pieces 20 ms apart; a request hangs (until the server ends) once
// it has sent `holdAfter` bytes of the body.
class SlowPackageServer {
 public:
  // Describes one request for the package body: its Range header and the body bytes sent on it.
  struct BodyRequest {
    std::string range;
    std::size_t sent = 0;
  };

  // server_ is the last member, so it is built after, and destroyed before, the content, lock and
  // counters that its handler uses.
  SlowPackageServer(std::string content, std::string meta, std::string signature)
      : content_(std::move(content)), meta_(std::move(meta)), signature_(std::move(signature)),
        server_([this](ServerConnection& connection, const SeenRequest& request, int) {
          Answer(connection, request);
        }) {}

  std::string Url() const { return server_.Url("/pkg.bin"); }
  std::vector<BodyRequest> BodyRequests() const {
    // The copy is taken under the lock because Answer may append entries or add to them at the
    // same time.
    std::lock_guard lock(mutex_);
    return bodyRequests_;
  }
  // Counts the body bytes sent on all requests together, not just the latest one.
  std::size_t BodySent() const { return bodySent_; }

  // These are public so a test can change pacing and the hold between runs; they are atomic
  // because Answer reads them while it serves.
  std::atomic<bool> slow{true};
  std::atomic<std::size_t> holdAfter{std::string::npos};

 private:
  void Answer(ServerConnection& connection, const SeenRequest& request) {
    using downloader::testing::Response;
    // The meta and the signature always go out whole and at once; only the body is paced and held.
    if (request.target == "/pkg.bin.meta") {
      connection.Send(Response(200, {"Content-Length: " + std::to_string(meta_.size())}, meta_));
      return;
    }
    if (request.target == "/pkg.bin.sig") {
      connection.Send(
          Response(200, {"Content-Length: " + std::to_string(signature_.size())}, signature_));
      return;
    }
    if (request.target != "/pkg.bin") {
      connection.Send(Response(404, {"Content-Length: 0"}));
      return;
    }
    // The starting values cover the whole file; ranged decides between 206 with Content-Range and
    // a plain 200.
    long long first = 0, last = static_cast<long long>(content_.size()) - 1;
    const bool ranged = downloader::testing::RequestedRange(request, first, last);
    std::size_t index;
    {
      std::lock_guard lock(mutex_);
      // The entry's index is taken under the lock, so this request's bytes go to its own entry
      // while other requests add to theirs.
      index = bodyRequests_.size();
      bodyRequests_.push_back({request.Header("range"), 0});
    }
    // If the range is read as bytes 3145728 to 8388607 of the 8 MiB package, the body is its last
    // 5 MiB.
    const std::string body = content_.substr(first, last - first + 1);
    std::vector<std::string> headers{"Content-Length: " + std::to_string(body.size())};
    if (ranged) {
      headers.push_back("Content-Range: bytes " + std::to_string(first) + "-" +
                        std::to_string(last) + "/" + std::to_string(content_.size()));
    }
    std::string head = Response(ranged ? 206 : 200, headers);
    if (!connection.Send(head)) return;
    for (std::size_t at = 0; at < body.size();) {
      // Once the hold point is reached, the request stays open and silent for up to 10 minutes, so
      // the client sees a stalled transfer rather than an end.
      if (bodySent_ >= holdAfter) {
        connection.Pause(std::chrono::minutes(10));
        return;
      }
      // The third bound stops a piece at the hold point. With holdAfter at 3670016, exactly 56
      // pieces of 65536 bytes reach it; with holdAfter at npos it never binds.
      const std::size_t piece = std::min<std::size_t>({64 * 1024, body.size() - at,
                                                       holdAfter - std::min(holdAfter.load(), bodySent_.load())});
      // A failed send means the client has gone, so nothing more is counted.
      if (!connection.Send(std::string_view(body).substr(at, piece))) return;
      at += piece;
      bodySent_ += piece;
      {
        std::lock_guard lock(mutex_);
        bodyRequests_[index].sent += piece;
      }
      // While slow, 8 MiB goes out in 128 pieces with 20 ms between them, which takes at least
      // 2.56 s and leaves time to stop or kill a run mid-way.
      if (slow && !connection.Pause(std::chrono::milliseconds(20))) return;
    }
  }

  const std::string content_, meta_, signature_;
  mutable std::mutex mutex_;
  std::vector<BodyRequest> bodyRequests_;
  std::atomic<std::size_t> bodySent_{0};
  ScriptedServer server_;
};

class SlowDownloads : public PageJobs {
 protected:
  void SetUp() override {
    PageJobs::SetUp();
    // A skipped test has no display, so no package or server is made for it.
    if (IsSkipped()) return;
    // 8 MiB makes eight blocks, so a killed run can leave some blocks whole and one partial.
    content_ = RandomContent(8 * kMiB, 4);
    const std::string published = Www() + "/pkg.bin";
    ASSERT_TRUE(plat::testing::WriteFile(published, content_));
    ASSERT_TRUE(Publish(published));
    server_ = std::make_unique<SlowPackageServer>(
        content_, plat::testing::ReadFile(published + ".meta"),
        plat::testing::ReadFile(published + ".sig"));
    fs::create_directories(fs::path(target_).parent_path());
  }
  std::map<std::string, std::string> Job() const {
    return {{"job", "download"}, {"url", server_->Url()}, {"path", target_}, {"verified", "1"}};
  }
  // The blocks of the target that hold the package's bytes, counted from the start.
  std::size_t GoodBlocks() const {
    const std::string file = plat::testing::ReadFile(target_);
    // Only whole matching MiBs count: a 3.5 MiB file that matches the package gives 3, because a
    // fourth block would need 4 MiB.
    std::size_t blocks = 0;
    while ((blocks + 1) * kMiB <= std::min(file.size(), content_.size()) &&
           file.compare(blocks * kMiB, kMiB, content_, blocks * kMiB, kMiB) == 0) {
      ++blocks;
    }
    return blocks;
  }

  std::string content_;
  std::unique_ptr<SlowPackageServer> server_;
  const std::string target_ = sandbox_.path("home/Downloads/pkg.bin");
};

TEST_F(SlowDownloads, StopDownloadFromThePageEndsWith5AndKeepsThePart) {
  const PageRun run = RunJob([&] {
    // The job gets the page's stopAtProgress instruction on top of the usual download.
    auto job = Job();
    job["stopAtProgress"] = "1";
    return job;
  }());
  ExpectOneFinal(run, 5);
  EXPECT_GE(run.ProgressCalls(), 1);
  // Every progress call must report no more done than its total.
  for (const auto& call : run.calls) {
    if (call.status == 10) {
      EXPECT_LE(call.current, call.total);
    }
  }
  // The paced server needs at least 2.56 s to send all 8 MiB, so a stop at the first progress call
  // ends short of that.
  EXPECT_LT(server_->BodySent(), content_.size()) << "stopped mid-way";
  EXPECT_TRUE(fs::exists(target_)) << "the part stays";
}

TEST_F(SlowDownloads, AKilledDownloadIsFinishedByAResumedRunFetchingOnlyTheRest) {
  // At 3.5 MiB the first run gets three whole blocks and half of a fourth before the server goes
  // silent. The wait below makes up to 1200 looks 50 ms apart, bounding it at 60 s.
  constexpr std::size_t kHeld = 3 * kMiB + kMiB / 2;
  server_->holdAfter = kHeld;
  stubtest::WriteJob(Job());
  // The program is started rather than run to the end, because it is killed while the server holds
  // it.
  plat::Process first = plat::Process::Start({program_, "run=1"});
  ASSERT_TRUE(first.valid());
  // Waits until the held part is in the file (a bound against a hung run only).
  for (int i = 0; i < 1200 && (server_->BodySent() < kHeld || GoodBlocks() < 3); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  const std::size_t sent = server_->BodySent();
  const std::size_t goodBlocks = GoodBlocks();
  kill(first.pid(), SIGKILL);  // before any check, so that a failed one leaves no run behind
  first.Wait();
  ASSERT_EQ(sent, kHeld);
  ASSERT_EQ(goodBlocks, 3u);
  // These are the body requests made so far; the resumed run must add exactly one.
  const std::size_t requestsBefore = server_->BodyRequests().size();

  // The resumed run gets the rest at full speed and without a hold.
  server_->slow = false;
  server_->holdAfter = std::string::npos;
  const PageRun run = RunJob(Job(), {"RESUME=DOWNLOADING"});
  ExpectOneFinal(run, 0);
  EXPECT_TRUE(plat::testing::ReadFile(target_) == content_);
  const auto requests = server_->BodyRequests();
  ASSERT_EQ(requests.size(), requestsBefore + 1);
  // The resumed request starts at the first block that was not whole, 3 MiB (3145728), rather than
  // at the 3.5 MiB held, and runs to byte 8388607.
  EXPECT_EQ(requests.back().range, "bytes=" + std::to_string(3 * kMiB) + "-" +
                                       std::to_string(content_.size() - 1));
  // The resumed run fetches only the remaining 5 MiB, which is 5242880 bytes.
  EXPECT_EQ(requests.back().sent, content_.size() - 3 * kMiB);
}

// --- installs ---

enum class Package { Exe, Zip, ZipWithoutSetup };

struct InstallCase {
  const char* name;
  Package package;
  int exitCode;
  // Whether the package gets a signature; an install package never gets a .meta.
  bool sign;
  int status;
  bool runs;  // whether the installer ran
};
void PrintTo(const InstallCase& c, std::ostream* out) { *out << c.name; }

class PageInstalls : public PageJobs, public ::testing::WithParamInterface<InstallCase> {};

TEST_P(PageInstalls, EndWithTheirStatusInOneFinalCall) {
  const InstallCase& c = GetParam();
  // The installer script appends to this file when it runs, so the file's existence at the end
  // tells whether it ran.
  const std::string mark = sandbox_.path("installer-ran");
  const std::string build = sandbox_.path("build");
  fs::create_directories(build);
  ASSERT_TRUE(stubtest::WriteInstaller(build + "/setup.exe", c.exitCode, mark));
  std::string package;
  if (c.package == Package::Exe) {
    package = Www() + "/Setup.exe";
    fs::copy_file(build + "/setup.exe", package);
  } else {
    package = Www() + "/pkg.zip";
    // Without setup.exe, the zip holds only other.exe and the data folder.
    if (c.package == Package::ZipWithoutSetup) fs::rename(build + "/setup.exe", build + "/other.exe");
    fs::create_directories(build + "/data");
    ASSERT_TRUE(plat::testing::WriteFile(build + "/data/readme.txt", "data"));
    // The zip is made from inside the build folder, so its entries are relative: setup.exe (or
    // other.exe) and data/readme.txt.
    ASSERT_EQ(plat::RunAndWait({"zip", "-q", "-r", package, "."}, build), 0);
  }
  if (c.sign) {
    // The package is signed without meta; in an unsigned case no .sig lies beside the package.
    ASSERT_TRUE(Publish(package, /*meta=*/false));
  }

  const PageRun run = RunJob({{"job", "install"}, {"package", package}, {"seconds", "1"}});
  ExpectOneFinal(run, c.status);
  EXPECT_EQ(fs::exists(mark), c.runs);
}

INSTANTIATE_TEST_SUITE_P(
    Statuses, PageInstalls,
    ::testing::Values(InstallCase{"ExeSucceeds", Package::Exe, 0, true, 0, true},
                      InstallCase{"ExeUnsigned", Package::Exe, 0, false, 4, false},
                      InstallCase{"ExeCancelledByUser", Package::Exe, 1602, true, 9, true},
                      InstallCase{"ExeNeedsRestart", Package::Exe, 3010, true, 11, true},
                      InstallCase{"ZipSucceeds", Package::Zip, 0, true, 0, true},
                      InstallCase{"ZipWithoutSetup", Package::ZipWithoutSetup, 0, true, 2, false}),
    CaseName<InstallCase>);

// --- self-update ---

struct SelfUpdateCase {
  const char* name;
  bool signatureHolds;
  int status;
};
void PrintTo(const SelfUpdateCase& c, std::ostream* out) { *out << c.name; }

class PageSelfUpdates : public PageJobs, public ::testing::WithParamInterface<SelfUpdateCase> {};

// The run copy itself (no launcher to hand over to): a complete, signed stub lands beside it and
// the run asks for the hand-over; a stub whose signature fails is deleted and nothing is armed.
TEST_P(PageSelfUpdates, ArmTheHandOverOnlyForASignedStub) {
  const SelfUpdateCase& c = GetParam();
  // This is the registry place under HKCU where a hand-over names the new stub.
  constexpr const char* kBase = "HKEY_CURRENT_USER\\SOFTWARE\\Tessaly\\stubframework\\Figmora\\20";
  const std::string published = Www() + "/newstub.exe";
  ASSERT_TRUE(plat::testing::WriteFile(published, RandomContent(2 * kMiB, 5)));
  ASSERT_TRUE(Publish(published));
  if (!c.signatureHolds) {
    // 64 bytes of 'x' replace the signature, so the check of newstub.exe fails.
    ASSERT_TRUE(plat::testing::WriteFile(published + ".sig", std::string(64, 'x')));
  }
  Nginx nginx(Www(), sandbox_.path("nginx"));
  ASSERT_TRUE(nginx.running());

  stubtest::WriteJob({{"job", "selfUpdate"}, {"url", nginx.Url("/newstub.exe")}});
  // The program is run directly rather than through RunJob, because a signed update ends with a
  // non-zero exit code.
  const int exitCode = stubtest::Run({program_, "run=1"});
  const PageRun run = stubtest::ReadPageRun();
  ExpectOneFinal(run, c.status);
  // The new stub is expected in the program's own folder.
  const std::string beside = fs::path(program_).parent_path() / "newstub.exe";
  using stubframework::utils::ReadRegValue;
  if (c.signatureHolds) {
    // A process exit status keeps only the low 8 bits of the code, so the expected value is masked
    // with 0xFF.
    EXPECT_EQ(exitCode, 956436 & 0xFF);
    EXPECT_TRUE(plat::testing::ReadFile(beside) == plat::testing::ReadFile(published));
    EXPECT_EQ(ReadRegValue(kBase, "update_stub_name"), "newstub.exe");
  } else {
    EXPECT_EQ(exitCode, 0);
    EXPECT_FALSE(fs::exists(beside));
    // No hand-over is armed: the value is absent, not merely empty.
    EXPECT_EQ(ReadRegValue(kBase, "update_stub_name"), std::nullopt);
  }
}

INSTANTIATE_TEST_SUITE_P(Statuses, PageSelfUpdates,
                         ::testing::Values(SelfUpdateCase{"Signed", true, 0},
                                           SelfUpdateCase{"BadSignature", false, 6}),
                         CaseName<SelfUpdateCase>);

}  // namespace
