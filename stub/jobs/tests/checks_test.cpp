// The job's building blocks on their own: the result table, CRC, the search for setup.exe, the
// page's scaling of counts, signatures and the job runner.
#include <zlib.h>

#include <atomic>
#include <filesystem>
#include <cstdlib>
#include <random>
#include <set>

#include "jobfixture.h"
#include "stub/jobs/contentsums.h"
#include "stub/jobs/filecheck.h"
#include "stub/jobs/jobrunner.h"
#include "stub/jobs/jobstatus.h"
#include "stub/jobs/unzippackage.h"
#include "stub/jobs/wholefile.h"
#include "stub/core/tests/zipwriter.h"

namespace stubframework::jobs::testing {
namespace {

namespace fs = std::filesystem;
using plat::testing::ReadFile;
using plat::testing::WriteFile;

// Each row pairs a result code and a free-byte count with the status expected. The count matters
// only for kInetDownloadFailure, where the rows give 4096, 0 and nullopt.
TEST(JobStatusFromResult, MapsEveryTransferResult) {
  struct Case {
    plat::HResult result;
    std::optional<std::uint64_t> freeBytes;
    JobStatus expected;
  } cases[] = {
      {0, 1, kJobSuccess},
      {1, 1, kJobNetworkFailure},  // S_FALSE: the data ended early
      {kInetResourceNotFound, 1, kJobNetworkFailure},
      {kInetConnectionTimeout, 1, kJobNetworkFailure},
      {kInetObjectNotFound, 1, kJobNotFound},
      {kInetDownloadFailure, 4096, kJobNetworkFailure},
      {kInetDownloadFailure, 0, kJobDiskFull},
      {kInetDownloadFailure, std::nullopt, kJobDiskFull},
      {plat::HResultFromWin32(plat::kErrorDiskFull), 1, kJobDiskFull},
      {plat::kEAbort, 1, kJobCancelled},
      {plat::kEOutOfMemory, 1, kJobFailed},
      {plat::kEFail, 1, kJobFailed},
      {plat::HResultFromWin32(plat::kErrorAccessDenied), 1, kJobFailed},
  };
  // std::hex prints a failing row's code in hex.
  for (const auto& c : cases)
    EXPECT_EQ(JobStatusFromResult(c.result, c.freeBytes), c.expected) << std::hex << c.result;
}

TEST(GetFileCrc, IsTheZipCrcOfTheWholeFile) {
  plat::testing::Sandbox sandbox;
  std::mt19937 generator(9);
  // Sized to span two whole kCrcPiece pieces and part of a third.
  std::string large(kCrcPiece * 2 + 12345, '\0');
  for (auto& byte : large) byte = static_cast<char>(generator());
  struct Case {
    const char* name;
    std::string content;
  } cases[] = {{"empty", ""}, {"check", "123456789"}, {"three pieces", large}};
  for (const auto& c : cases) {
    const std::string path = sandbox.path(c.name);
    WriteFile(path, c.content);
    // The reference is zlib's crc32 over the whole content, started at 0.
    const auto expected = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(c.content.data()), static_cast<uInt>(c.content.size())));
    EXPECT_EQ(GetFileCrc(path), expected) << c.name;
  }
  // CrcText writes the value in decimal, and the empty file's CRC is 0.
  EXPECT_EQ(CrcText(*GetFileCrc(sandbox.path("check"))), "3421780262");
  EXPECT_EQ(CrcText(*GetFileCrc(sandbox.path("empty"))), "0");
  // A missing file gives an empty optional rather than a CRC.
  EXPECT_FALSE(GetFileCrc(sandbox.path("missing")));
}

TEST(VolumeFolder, IsTheNearestFolderThatExists) {
  plat::testing::Sandbox sandbox;
  fs::create_directories(sandbox.path("a/b"));
  // The answer is the nearest folder on the path that exists. When none exists up to the root, the
  // answer is "/" itself.
  EXPECT_EQ(VolumeFolder(sandbox.path("a/b/file")), sandbox.path("a/b"));
  EXPECT_EQ(VolumeFolder(sandbox.path("a/missing/deeper/file")), sandbox.path("a"));
  EXPECT_EQ(VolumeFolder("/no-such-folder-anywhere/file"), "/");
}

// A file with the folders on its way.
void Put(const std::string& path, const std::string& content) {
  // create_directories adds every missing folder on the way and leaves existing ones alone.
  fs::create_directories(fs::path(path).parent_path());
  ASSERT_TRUE(WriteFile(path, content)) << path;
}

TEST(FindSetupFolder, SearchesDepthFirstInNameOrderWithinItsBound) {
  plat::testing::Sandbox sandbox;
  const std::string root = sandbox.path("unpacked");
  Put(root + "/b/setup.exe", "second");
  // a/x is found before b although it is deeper, because names are taken in order and each is
  // searched fully before the next. A setup.exe at the top then wins over both.
  Put(root + "/a/x/setup.exe", "first, deeper but earlier by name");
  EXPECT_EQ(FindSetupFolder(root), root + "/a/x");
  Put(root + "/setup.exe", "top");
  EXPECT_EQ(FindSetupFolder(root), root);

  const std::string deep = sandbox.path("deep");
  std::string folder = deep;
  // The loop runs kMaxSetupSearchDepth + 1 times, putting setup.exe one level below the bound.
  // With a bound of 3 the file sits under deep/d/d/d/d and is not found.
  for (int level = 0; level <= kMaxSetupSearchDepth; ++level) folder += "/d";
  Put(folder + "/setup.exe", "too deep");
  EXPECT_EQ(FindSetupFolder(deep), "");

  // A link on the way is not followed (it could lead anywhere, or round in a circle).
  const std::string linked = sandbox.path("linked");
  fs::create_directories(linked);
  // linked holds only a link to a folder with setup.exe and a link back to itself. Neither is
  // followed, so nothing is found.
  fs::create_directory_symlink(root + "/b", linked + "/link");
  fs::create_directory_symlink(linked, linked + "/loop");
  EXPECT_EQ(FindSetupFolder(linked), "");
}

class UnzipPackageTest : public JobTest {
 protected:
  // The entries of the folder named by TMPDIR, compared before and after the cases to catch unpack
  // folders left behind.
  static std::set<std::string> TemporaryEntries() {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(std::getenv("TMPDIR")))
      names.insert(entry.path().string());
    return names;
  }
};

// In the rows, an upper-case .ZIP name is accepted and a .bin name is refused whatever its
// content. A damaged zip and one with a "../" entry fail as network failures and leave no unpack
// folder.
TEST_F(UnzipPackageTest, ResultsForEachKindOfPackage) {
  struct Case {
    const char* name;
    std::string file;
    std::string content;
    JobStatus expected;
    bool unpacked;
  } cases[] = {
      {"with setup", "p1.ZIP", stubtest::BuildZip({{"x/setup.exe", "MZ"}}), kJobSuccess, true},
      {"without setup", "p2.zip", stubtest::BuildZip({{"readme", "r"}}), kJobNotFound, true},
      {"not a zip name", "p3.bin", stubtest::BuildZip({{"setup.exe", "MZ"}}), kJobNetworkFailure, false},
      {"damaged", "p4.zip", "PK but nothing else", kJobNetworkFailure, false},
      {"leading outside", "p5.zip", stubtest::BuildZip({{"../setup.exe", "MZ"}}), kJobNetworkFailure, false},
  };
  const auto before = TemporaryEntries();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(Path(c.file), c.content);
    // Both outputs start as "stale", so the checks below show that UnzipPackage clears any output
    // it does not fill.
    std::string unpackFolder = "stale";
    std::string setupFolder = "stale";
    EXPECT_EQ(UnzipPackage(context_, Path(c.file), unpackFolder, setupFolder), c.expected);
    // A package without setup.exe is still unpacked (kJobNotFound with a folder), while
    // setupFolder is set only on success.
    EXPECT_EQ(!unpackFolder.empty(), c.unpacked);
    EXPECT_EQ(!setupFolder.empty(), c.expected == kJobSuccess);
    if (c.expected == kJobSuccess) {
      EXPECT_EQ(ReadFile(setupFolder + "/setup.exe"), "MZ");
    }
    // Removed for each case, so the TMPDIR comparison sees only what failed unpackings left.
    if (!unpackFolder.empty()) fs::remove_all(unpackFolder);
  }
  // Nothing of the failed unpackings is left in the temporary folder.
  EXPECT_EQ(TemporaryEntries(), before);
}

TEST(ScaleForPage, KeepsTheRatioOfCountsBeyond32Bits) {
  struct Case {
    std::int64_t total, current;
    std::int32_t pageTotal, pageCurrent;
  } cases[] = {
      {1000, 500, 1000, 500},
      {2147483647, 2147483647, 2147483647, 2147483647},
      {5000000000, 2500000000, 1250000000, 625000000},
      {-1, -5, 0, 0},
  };
  // Counts above 32 bits are divided by one shared factor, so 5000000000 and 2500000000 each
  // become a quarter and keep their 2:1 ratio. 2147483647 fits and passes unchanged, and negative
  // counts give 0 and 0.
  for (const auto& c : cases) {
    std::int32_t total = 0, current = 0;
    ScaleForPage(c.total, c.current, total, current);
    EXPECT_EQ(total, c.pageTotal) << c.total;
    EXPECT_EQ(current, c.pageCurrent) << c.current;
  }
}

TEST(PackageSignature, HoldsOnlyForTheSignedContentAndKey) {
  plat::testing::Sandbox sandbox;
  std::string privateKey, publicKey, otherPrivate, otherPublic, reason;
  // Two pairs are made: the second supplies the public key under which a signature made with the
  // first must fail.
  ASSERT_TRUE(GenerateSigningKeyPair(privateKey, publicKey, reason)) << reason;
  ASSERT_TRUE(GenerateSigningKeyPair(otherPrivate, otherPublic, reason)) << reason;
  const std::string file = sandbox.path("package.zip");
  WriteFile(file, "package content");
  auto digest = FileSha256(file, reason);
  ASSERT_TRUE(digest) << reason;
  auto signature = SignDigest(*digest, privateKey, reason);
  ASSERT_TRUE(signature) << reason;
  ASSERT_EQ(signature->size(), kSignatureBytes);
  // The good case comes first: the signature written beside the file verifies under the matching
  // public key.
  WriteFile(file + ".sig", *signature);

  EXPECT_TRUE(VerifyPackageSignature(file, file + ".sig", publicKey, reason)) << reason;
  // Each row rewrites the file and its .sig, and names a piece of text the reason must contain.
  // The rows cover a one-letter change, the other key, 63 and 65 signature bytes caught by the
  // size check, and a PEM header with no body.
  struct Case {
    const char* name;
    std::string content;
    std::string signature;
    std::string key;
    const char* reason;
  } cases[] = {
      {"tampered content", "package contenT", *signature, publicKey, "does not match"},
      {"other key", "package content", *signature, otherPublic, "does not match"},
      {"short signature", "package content", signature->substr(1), publicKey, "63 bytes"},
      {"long signature", "package content", *signature + "x", publicKey, "65 bytes"},
      {"not a key", "package content", *signature, "-----BEGIN PUBLIC KEY-----\n", "not a PEM"},
  };
  for (const auto& c : cases) {
    WriteFile(file, c.content);
    WriteFile(file + ".sig", c.signature);
    std::string why;
    EXPECT_FALSE(VerifyPackageSignature(file, file + ".sig", c.key, why)) << c.name;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.name << ": " << why;
  }
  std::string why;
  // With no signature file at all, the reason must say the file cannot be read.
  EXPECT_FALSE(VerifyPackageSignature(file, sandbox.path("none.sig"), publicKey, why));
  EXPECT_NE(why.find("cannot read"), std::string::npos) << why;
}

// The sums folded from the pieces of a file as a transfer passes them on equal those read from
// the file, and only pieces that follow on from 0 without a gap or a repeat give sums at all.
TEST(ContentSumFolder, GivesTheFileSumsOnlyForPiecesInOrder) {
  plat::testing::Sandbox sandbox;
  const std::string file = sandbox.path("package.bin");
  std::mt19937 generator(7);
  // 300123 random bytes, cut below into three pieces of 100000, 100000 and 100123.
  std::string content(3 * 100000 + 123, '\0');
  for (auto& byte : content) byte = static_cast<char>(generator());
  WriteFile(file, content);
  std::string reason;
  const auto sha256 = FileSha256(file, reason);
  ASSERT_TRUE(sha256) << reason;
  const std::uint32_t crc = GetFileCrc(file).value();
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(content.data());
  struct Piece {
    std::int64_t offset;
    std::uint32_t size;
  };
  // Only rows whose pieces start at 0 and follow on to the end give sums. A gap, a repeated piece,
  // stopping short or no piece at all give none.
  struct Case {
    const char* name;
    std::vector<Piece> pieces;
    bool withCrc;
    bool sums;
  } cases[] = {
      {"in order", {{0, 100000}, {100000, 100000}, {200000, 100123}}, true, true},
      {"in order, SHA-256 alone", {{0, 300123}}, false, true},
      {"a gap", {{0, 100000}, {200000, 100123}}, true, false},
      {"a piece again", {{0, 100000}, {0, 100000}, {100000, 200123}}, true, false},
      {"short of the end", {{0, 100000}, {100000, 100000}}, true, false},
      {"none", {}, true, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh folder for each row; withCrc decides whether a CRC is folded beside the SHA-256.
    ContentSumFolder folder(file, c.withCrc);
    for (const Piece& piece : c.pieces) folder.Add(piece.offset, bytes + piece.offset, piece.size);
    const std::optional<ContentSums> sums = folder.Finish();
    ASSERT_EQ(sums.has_value(), c.sums);
    if (!sums) continue;
    EXPECT_EQ(sums->sha256, *sha256);
    EXPECT_EQ(sums->crc, c.withCrc ? std::optional<std::uint32_t>(crc) : std::nullopt);
    EXPECT_EQ(sums->size, content.size());
    // The sums must also match the file on disk when it is read again.
    EXPECT_TRUE(SumsStillHold(*sums, file));
  }
}

TEST(PackageSignature, BuiltInKeyIsAnEd25519PublicKey) {
  std::string reason;
  // A mismatch verdict is reached only after ReadKey has accepted the built-in key as an Ed25519
  // public key. A bad key would give a "not a PEM" or "not an Ed25519" reason instead.
  const Sha256Digest digest{};
  VerifyDigestSignature(digest, std::string(kSignatureBytes, '\0'), BuiltInSigningKey(), reason);
  EXPECT_EQ(reason, "the signature does not match the file");
}

TEST(WriteFileWhole, ReplacesInOneStepAndLeavesNothingBeside) {
  plat::testing::Sandbox sandbox;
  const std::string path = sandbox.path("folder/file");
  fs::create_directories(sandbox.path("folder"));
  WriteFile(path, "old");
  std::string reason;
  // After the write the file holds the new text, allows only owner read and write, and is the
  // folder's single entry, so nothing temporary is left.
  ASSERT_TRUE(WriteFileWhole(path, "new content", true, reason)) << reason;
  EXPECT_EQ(ReadFile(path), "new content");
  EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_EQ(std::distance(fs::directory_iterator(sandbox.path("folder")), fs::directory_iterator()), 1);
  // A missing parent folder makes the write fail.
  EXPECT_FALSE(WriteFileWhole(sandbox.path("missing/file"), "x", false, reason));
}

TEST(JobRunner, ShutdownStopsRunningJobsAndRefusesNewOnes) {
  JobRunner runner;
  std::atomic<int> ended{0};
  for (int i = 0; i < 3; ++i) {
    // Each job can end only through the shutdown flag, which Shutdown sets before joining.
    ASSERT_TRUE(runner.Start([&] {
      // A job whose only way out is the shutdown flag, as a transfer's wait.
      while (!runner.shutdown().load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ++ended;
    }));
  }
  runner.Shutdown();
  // Shutdown returns only after joining, so all three jobs have counted by now.
  EXPECT_EQ(ended, 3);
  EXPECT_EQ(runner.Running(), 0u);
  // A Start after Shutdown is refused, and its job never runs.
  EXPECT_FALSE(runner.Start([] {}));
}

}  // namespace
}  // namespace stubframework::jobs::testing
