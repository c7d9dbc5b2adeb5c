// The packer: what it packs, in which order, and what it refuses.
#include "setup/packer/packer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plat/process.h"
#include "sandbox.h"
#include "shared/ixa/datafilesys.h"
#include "shared/ixa/textconv.h"
#include "shared/ixa/win32diskfilesys.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Fixture with a per-test sandbox: files go under its "tree" folder, and the pack tool is run as a
// child process.
class PackerTest : public ::testing::Test {
 protected:
  // Writes content to tree/rel after creating its parent folders; ASSERT_TRUE here ends only this
  // helper, not the test.
  void Put(const std::string& rel, const std::string& content) {
    const std::string path = sandbox_.path("tree/" + rel);
    disk_.MakeDir(ixa::FromDiskPath(path.substr(0, path.rfind('/'))));
    IxaFilePtr file(disk_.OpenWrite(ixa::FromDiskPath(path)));
    ASSERT_TRUE(file);
    file->Write(content.data(), static_cast<std::uint32_t>(content.size()));
  }
  std::wstring Tree() { return ixa::FromDiskPath(sandbox_.path("tree")); }
  // Runs PAYLOADPACK with `args` and returns its exit code, which the command-line tests compare
  // with 0 or 1.
  int Run(std::vector<std::string> args) {
    args.insert(args.begin(), PAYLOADPACK);
    return plat::RunAndWait(args);
  }
  void WriteBlob(const std::string& name, const Bytes& blob) {
    // Goes through WriteWholeFile, so the tool's check command reads exactly these bytes.
    ASSERT_TRUE(packer::WriteWholeFile(ixa::FromDiskPath(sandbox_.path(name)), blob));
  }

  plat::testing::Sandbox sandbox_;
  Win32DiskFileSys disk_;
};

TEST_F(PackerTest, PacksTheFoldersInTheGivenOrder) {
  Put("Files/App/b.txt", "bee");
  Put("Files/App/a.txt", "ay");
  Put("Files/App/Help/index.html", "help");
  Put("Files/Internal/Eula.txt", "licence");
  packer::PackResult packed = packer::PackFolder(Tree(), {"Files\\Internal", "Files\\App"});
  ASSERT_EQ(packed.error, "");
  EXPECT_EQ(packed.fileCount, 4u);
  EXPECT_EQ(packer::CheckBlob(packed.blob), "");

  // Reading the blob through DataFileSys shows that the names and the contents survive packing.
  DataFileSys fs(packed.blob.data(), packed.blob.size());
  std::vector<std::wstring> names;
  fs.Find(names, L"*.*", FileSys::kFindRecursive | FileSys::kFindFullPaths);
  EXPECT_EQ(names, (std::vector<std::wstring>{L"Files\\Internal\\Eula.txt", L"Files\\App\\a.txt",
                                              L"Files\\App\\b.txt", L"Files\\App\\Help\\index.html"}));
  std::vector<std::string> lines;
  fs.ReadLines(L"Files\\App\\Help\\index.html", lines, 0);
  EXPECT_EQ(lines, std::vector<std::string>{"help"});
}

TEST_F(PackerTest, WithoutFoldersPacksTheWholeTree) {
  Put("top.txt", "t");
  Put("Files/x.txt", "x");
  packer::PackResult packed = packer::PackFolder(Tree(), {});
  ASSERT_EQ(packed.error, "");
  DataFileSys fs(packed.blob.data(), packed.blob.size());
  EXPECT_TRUE(fs.Exists(L"top.txt"));
  EXPECT_TRUE(fs.Exists(L"Files\\x.txt"));
}

// All three cases share one tree holding a stray folder and two spellings of a.txt; each must fail
// and leave an empty blob.
TEST_F(PackerTest, RefusesTreesThatWouldLoseOrHideFiles) {
  Put("Files/App/a.txt", "a");
  Put("Files/App/A.TXT", "shadowed");
  Put("Files/Stray/s.txt", "s");
  struct Case { const char* name; std::vector<std::string> folders; const char* says; };
  const Case cases[] = {
      {"a file outside the folders", {"Files\\App"}, "lies in none of the folders"},
      {"a folder that is missing", {"Files\\App", "Files\\Stray", "Files\\Nowhere"}, "does not exist"},
      {"two names that differ only in case", {"Files\\App", "Files\\Stray"}, "packed twice"},
  };
  for (const auto& c : cases) {
    packer::PackResult packed = packer::PackFolder(Tree(), c.folders);
    EXPECT_NE(packed.error.find(c.says), std::string::npos) << c.name << ": " << packed.error;
    EXPECT_TRUE(packed.blob.empty()) << c.name;
  }
  // A root that does not exist is refused as well.
  EXPECT_NE(packer::PackFolder(ixa::FromDiskPath(sandbox_.path("none")), {}).error, "");
}

TEST_F(PackerTest, CheckRefusesMalformedBlobs) {
  Put("f/one.txt", "1111");
  Put("f/two.txt", "22");
  const Bytes sound = packer::PackFolder(Tree(), {}).blob;
  ASSERT_FALSE(sound.empty());
  // Copy of the sound blob with a little-endian 32-bit value written at byte `at`.
  auto withU32 = [&](std::size_t at, std::uint32_t value) {
    Bytes blob = sound;
    for (int i = 0; i < 4; ++i) blob[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return blob;
  };
  // The first entry's numbers start after the 4-byte header, the 9 bytes of f\one.txt and one more
  // byte, that is at 14. Its offset lies at 14 and its size at 18.
  const std::size_t firstNumbers = 4 + std::string("f\\one.txt").size() + 1;
  struct Case { const char* name; Bytes blob; };
  const Case cases[] = {
      {"too short", Bytes(sound.begin(), sound.begin() + 2)},
      {"directory past the end", withU32(0, 0x10000)},
      {"offset past the end", withU32(firstNumbers, 0x10000)},
      {"size past the end", withU32(firstNumbers + 4, 0x10000)},
      {"data cut off", Bytes(sound.begin(), sound.end() - 1)},
      {"bytes that nobody owns", [&] { Bytes b = sound; b.push_back(0); return b; }()},
  };
  // Each broken blob must fail both CheckBlob and the tool's check command, which must exit with
  // 1.
  for (const auto& c : cases) {
    EXPECT_NE(packer::CheckBlob(c.blob), "") << c.name;
    WriteBlob("bad.bin", c.blob);
    EXPECT_EQ(Run({"check", sandbox_.path("bad.bin")}), 1) << c.name;
  }
  WriteBlob("good.bin", sound);
  // The sound blob passes both check and list with exit code 0.
  EXPECT_EQ(Run({"check", sandbox_.path("good.bin")}), 0);
  EXPECT_EQ(Run({"list", sandbox_.path("good.bin")}), 0);
}

// The tool's exit codes: 0 for help and for success, 1 for no arguments, no output name, a missing
// payload folder or an absent blob.
TEST_F(PackerTest, CommandLine) {
  Put("Files/App/a.txt", "a");
  EXPECT_EQ(Run({"--help"}), 0);
  EXPECT_EQ(Run({}), 1);
  EXPECT_EQ(Run({"pack", sandbox_.path("tree")}), 1);  // no output named
  EXPECT_EQ(Run({"pack", sandbox_.path("tree"), sandbox_.path("out.bin"), "Files\\Missing"}), 1);
  // A failed pack leaves no output file behind.
  EXPECT_FALSE(disk_.Exists(ixa::FromDiskPath(sandbox_.path("out.bin"))));
  EXPECT_EQ(Run({"pack", sandbox_.path("tree"), sandbox_.path("out.bin"), "Files\\App"}), 0);
  EXPECT_EQ(Run({"check", sandbox_.path("out.bin")}), 0);
  EXPECT_EQ(Run({"check", sandbox_.path("absent.bin")}), 1);
}

}  // namespace
