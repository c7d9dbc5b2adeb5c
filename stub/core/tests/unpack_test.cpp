/*
 * Tests UnpackFile end to end. Each test builds an archive in memory with BuildZip, writes it to
 * archive.zip in a fresh sandbox and unpacks it into dest/ui. Most tests run over kDataPaths, once
 * with the default whole-entry limit and once with a limit of 0 so that every entry streams, and
 * expect the same results from both. RecordingSink captures progress, system errors and refusals,
 * so tests can check which entry failed and why. StrayPaths shows whether a hostile entry left
 * anything beside the destination or touched the outside/keep.txt sentinel.
 */
#include "stub/core/unpack.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <utility>

#include "sandbox.h"
#include "zipwriter.h"

namespace stubframework::zip {
namespace {

namespace fs = std::filesystem;
using stubtest::BuildZip;
using stubtest::ReadFile;
using stubtest::WriteFile;
using stubtest::ZipEntry;

// A folder name of 300 bytes in 30 parts: cut at the limit, its last part lost the separator.
const std::string kLongFolderName = [] {
  std::string name;
  while (name.size() < 300) name += "folder123/";
  return name;
}();

// The 4-byte ELF magic followed by 5000 filler bytes, so an archive appended to it starts at a
// nonzero offset inside a larger file.
const std::string kExecutable = std::string("\x7f" "ELF", 4) + std::string(5000, '\x90');

// A folder record, a stored file, a deflated file in a subfolder, and a deflated file whose name
// uses backslashes; the tests expect that last one at pages/error/error.css, so backslashes act as
// separators.
std::vector<ZipEntry> PageEntries() {
  return {
      {"pages/", "", false, {}, {}},
      {"Load.html", "<html>loading</html>", false, {}, {}},
      {"pages/finish/finish.js", std::string(20000, 'f'), true, {}, {}},
      {"pages\\error\\error.css", "body{}", true, {}, {}},
  };
}

// The two ways an entry's data goes: whole, in memory (small entries), and streamed through
// the ZIP reader (large ones; every entry with a limit of 0).
const std::pair<const char*, std::uint64_t> kDataPaths[] = {{"whole", kWholeEntryLimit},
                                                            {"streamed", 0}};

// Keeps every callback in the order it arrives, with nothing filtered, so a test can compare the
// whole sequence afterwards.
class RecordingSink : public IUnpackSink {
 public:
  void Progress(std::uint64_t index, std::uint64_t count) override {
    progress.emplace_back(index, count);
  }
  void Error(int systemError) override { errors.push_back(systemError); }
  void Refused(std::uint64_t index, std::string_view name, EntryProblem problem) override {
    refusals.push_back({index, std::string(name), problem});
  }
  struct Refusal {
    std::uint64_t index;
    std::string name;
    EntryProblem problem;
  };
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
  std::vector<int> errors;
  std::vector<Refusal> refusals;
};

// Each test gets a new sandbox whose outside folder holds keep.txt with the content "keep";
// StrayPaths reports any change to it.
class Unpacking : public ::testing::Test {
 protected:
  Unpacking() {
    fs::create_directories(outside_);
    WriteFile((outside_ / "keep.txt").string(), "keep");
  }

  // Overwrites archive.zip on each call, so one test can unpack several archives in turn into the
  // same destination.
  bool UnpackBytes(const std::string& bytes, IUnpackSink* sink = nullptr,
                   std::uint64_t wholeEntryLimit = kWholeEntryLimit) {
    WriteFile(archive_.string(), bytes);
    return UnpackFile(archive_, destination_, sink, wholeEntryLimit);
  }

  // Every file, folder and link in the sandbox except the archive, the sentinel and what lies
  // below the destination.
  std::set<std::string> StrayPaths() const {
    std::set<std::string> stray;
    for (const auto& entry : fs::recursive_directory_iterator(sandbox_.root())) {
      const fs::path rel = fs::relative(entry.path(), sandbox_.root());
      const std::string text = rel.string();
      // Skips everything under dest and outside (outside is checked below), the archive itself,
      // and all directories, so only stray files and links elsewhere in the sandbox count.
      if (text.rfind("dest", 0) == 0 || text.rfind("outside", 0) == 0 || text == "archive.zip" ||
          entry.is_directory()) {
        continue;
      }
      stray.insert(text);
    }
    // Only the top level of outside is listed: any new entry there besides keep.txt is stray and
    // is recorded with its full path.
    for (const auto& entry : fs::directory_iterator(outside_)) {
      if (entry.path().filename() != "keep.txt") stray.insert(entry.path().string());
    }
    // A write through a link into keep.txt adds no new path, so its content is compared as well.
    if (ReadFile((outside_ / "keep.txt").string()) != "keep") stray.insert("outside/keep.txt changed");
    return stray;
  }

  std::string Unpacked(const std::string& rel) const { return ReadFile((destination_ / rel).string()); }

  plat::testing::Sandbox sandbox_;
  // Declared after sandbox_, so the sandbox already exists when these paths are computed from it
  // (members initialize in declaration order).
  fs::path archive_ = sandbox_.path("archive.zip");
  fs::path destination_ = sandbox_.path("dest/ui");
  fs::path outside_ = sandbox_.path("outside");
};

// Four layouts: a plain archive; one appended to the executable with offsets counted from the
// archive's start; one with offsets counted from the file's start (bias = executable size); and
// one followed by 4000 trailing bytes after the end record.
TEST_F(Unpacking, OpensTheArchiveWhereverItsOffsetsCountFrom) {
  const auto entries = PageEntries();
  const std::pair<const char*, std::string> layouts[] = {
      {"ordinary zip", BuildZip(entries)},
      {"appended, offsets from the archive", kExecutable + BuildZip(entries)},
      {"appended, offsets from the file", kExecutable + BuildZip(entries, kExecutable.size())},
      {"appended, then a signature block",
       kExecutable + BuildZip(entries) + std::string(4000, '\x30')},
  };
  for (const auto& [path, limit] : kDataPaths) {
    for (const auto& [layout, bytes] : layouts) {
      // Cleared on each pass so that a file left by an earlier layout cannot satisfy the checks.
      fs::remove_all(destination_);
      ASSERT_TRUE(UnpackBytes(bytes, nullptr, limit)) << layout << ", " << path;
      EXPECT_EQ(Unpacked("Load.html"), "<html>loading</html>") << layout << ", " << path;
      EXPECT_EQ(Unpacked("pages/finish/finish.js"), std::string(20000, 'f')) << layout;
      EXPECT_EQ(Unpacked("pages/error/error.css"), "body{}") << layout << ", " << path;
    }
  }
}

// What archivers write besides the plain records: the reading must not depend on the sizes in
// the local header, nor on the central record holding the sizes itself.
TEST_F(Unpacking, ReadsDataDescriptorsAndZip64ExtraFields) {
  const std::string text(30000, 't');
  const std::vector<ZipEntry> entries = {
      ZipEntry("described.txt", text, true).WithDataDescriptor(),
      ZipEntry("described-stored.txt", "stored").WithDataDescriptor(),
      ZipEntry("zip64.txt", text, true).WithZip64Extra(),
      ZipEntry("both.txt", "both").WithDataDescriptor().WithZip64Extra(),
  };
  for (const auto& [path, limit] : kDataPaths) {
    fs::remove_all(destination_);
    ASSERT_TRUE(UnpackBytes(kExecutable + BuildZip(entries), nullptr, limit)) << path;
    EXPECT_EQ(Unpacked("described.txt"), text) << path;
    EXPECT_EQ(Unpacked("described-stored.txt"), "stored") << path;
    EXPECT_EQ(Unpacked("zip64.txt"), text) << path;
    EXPECT_EQ(Unpacked("both.txt"), "both") << path;
  }
}

// Entries larger than the reader's block of 1 MiB, between small ones: the block grows and
// what it holds of the next entry is kept.
TEST_F(Unpacking, EntriesLargerThanTheReadBlockUnpack) {
  // A fixed seed gives the same 3 MiB of noise on every run, so a failure reproduces.
  std::mt19937 random(20180605);
  std::string noise(3 << 20, '\0');
  for (auto& c : noise) c = static_cast<char>(random());
  // 2 MiB of one repeated byte plus 1000 noise bytes: it compresses well yet still inflates past
  // the 1 MiB block.
  const std::string text = std::string(2 << 20, 'x') + noise.substr(0, 1000);
  const std::vector<ZipEntry> entries = {
      {"small1", "1"}, {"noise.bin", noise}, {"small2", "2", true},
      {"text.txt", text, true}, {"small3", "3"}};
  for (const auto& [path, limit] : kDataPaths) {
    fs::remove_all(destination_);
    ASSERT_TRUE(UnpackBytes(BuildZip(entries), nullptr, limit)) << path;
    EXPECT_EQ(Unpacked("noise.bin"), noise) << path;
    EXPECT_EQ(Unpacked("text.txt"), text) << path;
    EXPECT_EQ(Unpacked("small1") + Unpacked("small2") + Unpacked("small3"), "123") << path;
  }
}

// Unpack creates the destination only after the archive and its directory are found, so neither an
// executable without an archive nor an empty file may create it.
TEST_F(Unpacking, AFileWithoutAnArchiveFailsAndCreatesNothing) {
  EXPECT_FALSE(UnpackBytes(kExecutable));
  EXPECT_FALSE(UnpackBytes(""));
  EXPECT_FALSE(fs::exists(destination_));
}

TEST_F(Unpacking, ReportsProgressPerEntryAndAtTheEnd) {
  RecordingSink sink;
  ASSERT_TRUE(UnpackBytes(BuildZip(PageEntries()), &sink));
  // Progress(i, 4) comes before each of the four entries, then a final (4, 4) after the loop: five
  // calls in all.
  const std::vector<std::pair<std::uint64_t, std::uint64_t>> expected = {
      {0, 4}, {1, 4}, {2, 4}, {3, 4}, {4, 4}};
  EXPECT_EQ(sink.progress, expected);
  EXPECT_TRUE(sink.errors.empty());
}

TEST_F(Unpacking, StopsAtTheFirstFailingEntry) {
  RecordingSink sink;
  EXPECT_FALSE(UnpackBytes(BuildZip({{"first.txt", "1", false, {}, {}},
                                     {"../evil.txt", "evil", false, {}, {}},
                                     {"third.txt", "3", false, {}, {}}}),
                           &sink));
  EXPECT_EQ(Unpacked("first.txt"), "1");
  EXPECT_FALSE(fs::exists(destination_ / "third.txt"));
  // The second entry is refused and the loop breaks before third.txt, yet the final
  // Progress(count, count) is still sent.
  EXPECT_EQ(sink.progress.back(), std::make_pair(std::uint64_t{3}, std::uint64_t{3}));
}

TEST_F(Unpacking, KeepsTheExecutableBitOfUnixEntries) {
  // Modes are stored with a Unix host in the central record; only the execute bits are added after
  // the write, so setup gains owner_exec and readme does not.
  ASSERT_TRUE(UnpackBytes(BuildZip({{"setup", "#!/bin/sh\n", false, 0100755, {}},
                                    {"readme", "text", false, 0100644, {}}})));
  EXPECT_NE(fs::status(destination_ / "setup").permissions() & fs::perms::owner_exec,
            fs::perms::none);
  EXPECT_EQ(fs::status(destination_ / "readme").permissions() & fs::perms::owner_exec,
            fs::perms::none);
}

// One hostile archive, its entries, and the single refusal expected from it.
struct HostileCase {
  const char* what;
  std::vector<ZipEntry> entries;
  std::optional<EntryProblem> refusal;  // nullopt: the archive unpacks
};

TEST_F(Unpacking, HostileArchivesLeaveNothingOutsideTheDestination) {
  using enum EntryProblem;
  // An absolute name pointing into outside, so that an entry written there would show up in
  // StrayPaths.
  const std::string absolute = sandbox_.path("outside/abs.txt");
  // Duplicate and case-differing names expect no refusal: they unpack and stay inside the
  // destination. A link entry (mode 0120777) is refused before a later entry could write through
  // it.
  const std::vector<HostileCase> cases = {
      {"dot-dot slash", {{"../evil.txt", "x", false, {}, {}}}, kUnsafeName},
      {"dot-dot backslash", {{"..\\evil.txt", "x", false, {}, {}}}, kUnsafeName},
      {"dot-dot deeper", {{"a/b/../../../evil.txt", "x", false, {}, {}}}, kUnsafeName},
      {"dot-dot folder", {{"../evildir/", "", false, {}, {}}}, kUnsafeName},
      {"absolute path", {{absolute, "x", false, {}, {}}}, kUnsafeName},
      {"drive letter", {{"C:\\evil.txt", "x", false, {}, {}}}, kUnsafeName},
      {"drive-relative", {{"C:evil.txt", "x", false, {}, {}}}, kUnsafeName},
      {"link then write through it",
       {{"link", "../../outside", false, 0120777, {}}, {"link/evil.txt", "x", false, {}, {}}},
       kLink},
      {"absolute link", {{"abslink", sandbox_.path("outside"), false, 0120777, {}}}, kLink},
      {"bad crc", {{"bad.txt", std::string(5000, 'b'), true, {}, 0x12345678u}}, kDamagedData},
      {"duplicate names",
       {{"same.txt", "first", false, {}, {}}, {"same.txt", "second", false, {}, {}}},
       {}},
      {"names differing in case",
       {{"Case.txt", "upper", false, {}, {}}, {"case.txt", "lower", false, {}, {}}},
       {}},
      {"folder name over the length limit", {{kLongFolderName, ""}}, kNameTooLong},
      {"file name over the length limit", {{kLongFolderName + "file.txt", "x"}}, kNameTooLong},
      {"two names for one local record",
       {{"a.bin", std::string(5000, 'a'), true}, ZipEntry("b.bin", "").SharingLocalRecordOf(0)},
       kOverlappingData},
      {"stored data running over the next local record",
       {ZipEntry("a.bin", std::string(100, 'a')).RunningOverNext(),
        {"b.bin", std::string(100, 'b')}},
       kOverlappingData},
      {"local extra field reaching into the next entry",
       {ZipEntry("a.bin", std::string(200, 'a')).ReadingNextEntrysData(),
        {"b.bin", std::string(100, 'b')}},
       kOverlappingData},
      {"deflated data larger than declared",
       {ZipEntry("big.bin", std::string(100000, 'z'), true).DeclaringSize(1000)},
       kLargerThanDeclared},
      {"stored data larger than declared",
       {ZipEntry("big.bin", std::string(5000, 'z')).DeclaringSize(1000)},
       kLargerThanDeclared},
  };
  for (const auto& [path, limit] : kDataPaths) {
    for (const auto& c : cases) {
      // The whole dest folder is removed, so each case starts without a destination and with
      // nothing left by an earlier case.
      fs::remove_all(sandbox_.path("dest"));
      RecordingSink sink;
      EXPECT_EQ(UnpackBytes(BuildZip(c.entries), &sink, limit), !c.refusal)
          << c.what << ", " << path;
      EXPECT_EQ(StrayPaths(), std::set<std::string>{}) << c.what << ", " << path;
      if (!c.refusal) continue;
      // Unpacking stops at the first refused entry, so exactly one refusal is expected even in
      // cases with two entries.
      ASSERT_EQ(sink.refusals.size(), 1u) << c.what << ", " << path;
      EXPECT_EQ(sink.refusals[0].problem, *c.refusal) << c.what << ", " << path;
    }
  }
}

// The "zip bomb" by overlapping entries: many central records reuse one piece of compressed
// data, so that a small archive unpacks into far more than it holds.
TEST_F(Unpacking, OverlappingEntriesAreRefusedBeforeAnythingIsWritten) {
  // bomb0 is 1 MiB of zeros, deflated, and bomb1 to bomb20 all point at its local record; the
  // overlap is found before the destination is created, and the first sharer, bomb1, is the entry
  // named.
  std::vector<ZipEntry> entries = {{"first.txt", "1"}, {"bomb0", std::string(1 << 20, 0), true}};
  for (std::size_t i = 1; i <= 20; ++i) {
    entries.push_back(ZipEntry("bomb" + std::to_string(i), "").SharingLocalRecordOf(1));
  }
  RecordingSink sink;
  EXPECT_FALSE(UnpackBytes(BuildZip(entries), &sink));
  EXPECT_FALSE(fs::exists(destination_));
  ASSERT_EQ(sink.refusals.size(), 1u);
  EXPECT_EQ(sink.refusals[0].problem, EntryProblem::kOverlappingData);
  EXPECT_EQ(sink.refusals[0].name, "bomb1");
}

TEST_F(Unpacking, ALongFolderNameIsNotTurnedIntoAFile) {
  RecordingSink sink;
  // The 300-byte name ends in '/', but cut at the limit it would lose that slash and turn into a
  // file; it must be refused for its length instead, which leaves the already created destination
  // empty.
  EXPECT_FALSE(UnpackBytes(BuildZip({{kLongFolderName, ""}}), &sink));
  EXPECT_TRUE(fs::is_empty(destination_));
  ASSERT_EQ(sink.refusals.size(), 1u);
  EXPECT_EQ(sink.refusals[0].name, kLongFolderName);
  EXPECT_EQ(sink.refusals[0].problem, EntryProblem::kNameTooLong);
}

TEST_F(Unpacking, DuplicateNamesKeepTheLastEntry) {
  // Duplicate names are not refused: the second entry replaces the file written by the first.
  ASSERT_TRUE(UnpackBytes(
      BuildZip({{"same.txt", "first", false, {}, {}}, {"same.txt", "second", false, {}, {}}})));
  EXPECT_EQ(Unpacked("same.txt"), "second");
}

// The disk is small here (a file-size limit of 64 KiB, in a child process): an entry that
// declares 1,000 bytes but inflates to 4 MiB must be stopped before it reaches the limit.
using UnpackingDeathTest = Unpacking;
// Each data path runs in a forked child. RLIMIT_FSIZE caps files at 64 KiB, and SIGXFSZ is ignored
// so that an oversized write fails with EFBIG instead of killing the process.
TEST_F(UnpackingDeathTest, AnEntryLargerThanDeclaredIsStoppedBeforeItFillsTheDisk) {
  WriteFile(archive_.string(),
            BuildZip({ZipEntry("big.bin", std::string(4 << 20, 'z'), true).DeclaringSize(1000)}));
  const auto unpackOnSmallDisk = [&](std::uint64_t wholeEntryLimit) {
    const rlimit limit{64 * 1024, 64 * 1024};
    setrlimit(RLIMIT_FSIZE, &limit);
    std::signal(SIGXFSZ, SIG_IGN);
    RecordingSink sink;
    const bool unpacked = UnpackFile(archive_, destination_, &sink, wholeEntryLimit);
    const bool diskFilled = std::find(sink.errors.begin(), sink.errors.end(), EFBIG) !=
                            sink.errors.end();
    // Exits with 0 only when unpacking failed, no EFBIG was reported and big.bin is gone; codes 1,
    // 2 and 3 tell which of these checks broke.
    std::_Exit(unpacked ? 1 : diskFilled ? 2 : fs::exists(destination_ / "big.bin") ? 3 : 0);
  };
  for (const auto& [path, limit] : kDataPaths) {
    EXPECT_EXIT(unpackOnSmallDisk(limit), ::testing::ExitedWithCode(0), "") << path;
  }
}

TEST_F(Unpacking, ABadCrcLeavesNoPartialFile) {
  // A CRC of 1 replaces the true one; the data must be refused with no partial file left behind.
  EXPECT_FALSE(UnpackBytes(BuildZip({{"bad.txt", std::string(5000, 'b'), true, {}, 1u}})));
  EXPECT_FALSE(fs::exists(destination_ / "bad.txt"));
}

TEST_F(Unpacking, TruncatedArchivesFail) {
  const std::string whole = kExecutable + BuildZip(PageEntries());
  // Cutting 1 byte clips the 22-byte end record, cutting 30 removes it entirely, and cutting half
  // loses the central directory as well; in every case no path may be left behind.
  for (std::size_t cut : {std::size_t{1}, std::size_t{30}, whole.size() / 2}) {
    fs::remove_all(sandbox_.path("dest"));
    EXPECT_FALSE(UnpackBytes(whole.substr(0, whole.size() - cut))) << cut;
    EXPECT_EQ(StrayPaths(), std::set<std::string>{}) << cut;
  }
}

TEST_F(Unpacking, EntryDataCutShortFails) {
  // The end record and directory are intact but claim more data than the file holds.
  std::string bytes = BuildZip({{"big.txt", std::string(10000, 'z'), false, {}, {}}});
  // The cut starts at byte 100, inside the data that follows the 37-byte local header (30 fixed
  // bytes plus the 7-byte name).
  bytes.erase(100, 5000);
  EXPECT_FALSE(UnpackBytes(bytes));
  EXPECT_FALSE(fs::exists(destination_ / "big.txt"));
}

TEST_F(Unpacking, NeverFollowsLinksAlreadyInTheDestination) {
  // Links are planted in the destination beforehand: a folder link named pages and a file link
  // named Load.html, both into outside. All three archives must fail and nothing under outside may
  // change.
  fs::create_directories(destination_);
  fs::create_directory_symlink(outside_, destination_ / "pages");
  fs::create_symlink(outside_ / "keep.txt", destination_ / "Load.html");

  EXPECT_FALSE(UnpackBytes(BuildZip({{"pages/evil.txt", "x", false, {}, {}}})));
  EXPECT_FALSE(UnpackBytes(BuildZip({{"pages/sub/", "", false, {}, {}}})));
  EXPECT_FALSE(UnpackBytes(BuildZip({{"Load.html", "overwritten", false, {}, {}}})));
  EXPECT_EQ(StrayPaths(), std::set<std::string>{});
}

TEST_F(Unpacking, ReplacesExistingFiles) {
  fs::create_directories(destination_);
  WriteFile((destination_ / "Load.html").string(), "old content that is longer");
  // The existing file is longer, so replacing it must not leave its tail after "new".
  ASSERT_TRUE(UnpackBytes(BuildZip({{"Load.html", "new", false, {}, {}}})));
  EXPECT_EQ(Unpacked("Load.html"), "new");
}

}  // namespace
}  // namespace stubframework::zip
