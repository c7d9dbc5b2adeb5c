#include "stub/core/unpack.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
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

const std::string kExecutable = std::string("\x7f" "ELF", 4) + std::string(5000, '\x90');

std::vector<ZipEntry> PageEntries() {
  return {
      {"pages/", "", false, {}, {}},
      {"Load.html", "<html>loading</html>", false, {}, {}},
      {"pages/finish/finish.js", std::string(20000, 'f'), true, {}, {}},
      {"pages\\error\\error.css", "body{}", true, {}, {}},
  };
}

class RecordingSink : public IUnpackSink {
 public:
  void Progress(std::uint64_t index, std::uint64_t count) override {
    progress.emplace_back(index, count);
  }
  void Error(int systemError) override { errors.push_back(systemError); }
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
  std::vector<int> errors;
};

class Unpacking : public ::testing::Test {
 protected:
  Unpacking() {
    fs::create_directories(outside_);
    WriteFile((outside_ / "keep.txt").string(), "keep");
  }

  bool UnpackBytes(const std::string& bytes, IUnpackSink* sink = nullptr) {
    WriteFile(archive_.string(), bytes);
    return UnpackFile(archive_, destination_, sink);
  }

  // Every file, folder and link in the sandbox except the archive, the sentinel and what lies
  // below the destination.
  std::set<std::string> StrayPaths() const {
    std::set<std::string> stray;
    for (const auto& entry : fs::recursive_directory_iterator(sandbox_.root())) {
      const fs::path rel = fs::relative(entry.path(), sandbox_.root());
      const std::string text = rel.string();
      if (text.rfind("dest", 0) == 0 || text.rfind("outside", 0) == 0 || text == "archive.zip" ||
          entry.is_directory()) {
        continue;
      }
      stray.insert(text);
    }
    for (const auto& entry : fs::directory_iterator(outside_)) {
      if (entry.path().filename() != "keep.txt") stray.insert(entry.path().string());
    }
    if (ReadFile((outside_ / "keep.txt").string()) != "keep") stray.insert("outside/keep.txt changed");
    return stray;
  }

  std::string Unpacked(const std::string& rel) const { return ReadFile((destination_ / rel).string()); }

  plat::testing::Sandbox sandbox_;
  fs::path archive_ = sandbox_.path("archive.zip");
  fs::path destination_ = sandbox_.path("dest/ui");
  fs::path outside_ = sandbox_.path("outside");
};

TEST_F(Unpacking, OpensTheArchiveWhereverItsOffsetsCountFrom) {
  const auto entries = PageEntries();
  const std::pair<const char*, std::string> layouts[] = {
      {"ordinary zip", BuildZip(entries)},
      {"appended, offsets from the archive", kExecutable + BuildZip(entries)},
      {"appended, offsets from the file", kExecutable + BuildZip(entries, kExecutable.size())},
      {"appended, then a signature block",
       kExecutable + BuildZip(entries) + std::string(4000, '\x30')},
  };
  for (const auto& [layout, bytes] : layouts) {
    fs::remove_all(destination_);
    ASSERT_TRUE(UnpackBytes(bytes)) << layout;
    EXPECT_EQ(Unpacked("Load.html"), "<html>loading</html>") << layout;
    EXPECT_EQ(Unpacked("pages/finish/finish.js"), std::string(20000, 'f')) << layout;
    EXPECT_EQ(Unpacked("pages/error/error.css"), "body{}") << layout;
  }
}

TEST_F(Unpacking, AFileWithoutAnArchiveFailsAndCreatesNothing) {
  EXPECT_FALSE(UnpackBytes(kExecutable));
  EXPECT_FALSE(UnpackBytes(""));
  EXPECT_FALSE(fs::exists(destination_));
}

TEST_F(Unpacking, ReportsProgressPerEntryAndAtTheEnd) {
  RecordingSink sink;
  ASSERT_TRUE(UnpackBytes(BuildZip(PageEntries()), &sink));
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
  EXPECT_EQ(sink.progress.back(), std::make_pair(std::uint64_t{3}, std::uint64_t{3}));
}

TEST_F(Unpacking, KeepsTheExecutableBitOfUnixEntries) {
  ASSERT_TRUE(UnpackBytes(BuildZip({{"setup", "#!/bin/sh\n", false, 0100755, {}},
                                    {"readme", "text", false, 0100644, {}}})));
  EXPECT_NE(fs::status(destination_ / "setup").permissions() & fs::perms::owner_exec,
            fs::perms::none);
  EXPECT_EQ(fs::status(destination_ / "readme").permissions() & fs::perms::owner_exec,
            fs::perms::none);
}

struct HostileCase {
  const char* what;
  std::vector<ZipEntry> entries;
  bool unpacks;
};

TEST_F(Unpacking, HostileArchivesLeaveNothingOutsideTheDestination) {
  const std::string absolute = sandbox_.path("outside/abs.txt");
  const std::vector<HostileCase> cases = {
      {"dot-dot slash", {{"../evil.txt", "x", false, {}, {}}}, false},
      {"dot-dot backslash", {{"..\\evil.txt", "x", false, {}, {}}}, false},
      {"dot-dot deeper", {{"a/b/../../../evil.txt", "x", false, {}, {}}}, false},
      {"dot-dot folder", {{"../evildir/", "", false, {}, {}}}, false},
      {"absolute path", {{absolute, "x", false, {}, {}}}, false},
      {"drive letter", {{"C:\\evil.txt", "x", false, {}, {}}}, false},
      {"drive-relative", {{"C:evil.txt", "x", false, {}, {}}}, false},
      {"link then write through it",
       {{"link", "../../outside", false, 0120777, {}}, {"link/evil.txt", "x", false, {}, {}}},
       false},
      {"absolute link", {{"abslink", sandbox_.path("outside"), false, 0120777, {}}}, false},
      {"bad crc", {{"bad.txt", std::string(5000, 'b'), true, {}, 0x12345678u}}, false},
      {"duplicate names",
       {{"same.txt", "first", false, {}, {}}, {"same.txt", "second", false, {}, {}}},
       true},
      {"names differing in case",
       {{"Case.txt", "upper", false, {}, {}}, {"case.txt", "lower", false, {}, {}}},
       true},
  };
  for (const auto& c : cases) {
    fs::remove_all(sandbox_.path("dest"));
    EXPECT_EQ(UnpackBytes(BuildZip(c.entries)), c.unpacks) << c.what;
    EXPECT_EQ(StrayPaths(), std::set<std::string>{}) << c.what;
  }
}

TEST_F(Unpacking, DuplicateNamesKeepTheLastEntry) {
  ASSERT_TRUE(UnpackBytes(
      BuildZip({{"same.txt", "first", false, {}, {}}, {"same.txt", "second", false, {}, {}}})));
  EXPECT_EQ(Unpacked("same.txt"), "second");
}

TEST_F(Unpacking, ABadCrcLeavesNoPartialFile) {
  EXPECT_FALSE(UnpackBytes(BuildZip({{"bad.txt", std::string(5000, 'b'), true, {}, 1u}})));
  EXPECT_FALSE(fs::exists(destination_ / "bad.txt"));
}

TEST_F(Unpacking, TruncatedArchivesFail) {
  const std::string whole = kExecutable + BuildZip(PageEntries());
  for (std::size_t cut : {std::size_t{1}, std::size_t{30}, whole.size() / 2}) {
    fs::remove_all(sandbox_.path("dest"));
    EXPECT_FALSE(UnpackBytes(whole.substr(0, whole.size() - cut))) << cut;
    EXPECT_EQ(StrayPaths(), std::set<std::string>{}) << cut;
  }
}

TEST_F(Unpacking, EntryDataCutShortFails) {
  // The end record and directory are intact but claim more data than the file holds.
  std::string bytes = BuildZip({{"big.txt", std::string(10000, 'z'), false, {}, {}}});
  bytes.erase(100, 5000);
  EXPECT_FALSE(UnpackBytes(bytes));
  EXPECT_FALSE(fs::exists(destination_ / "big.txt"));
}

TEST_F(Unpacking, NeverFollowsLinksAlreadyInTheDestination) {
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
  ASSERT_TRUE(UnpackBytes(BuildZip({{"Load.html", "new", false, {}, {}}})));
  EXPECT_EQ(Unpacked("Load.html"), "new");
}

}  // namespace
}  // namespace stubframework::zip
