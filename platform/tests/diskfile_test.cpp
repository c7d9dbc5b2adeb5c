// Disk files: copies between open files and of whole files, removing empty folders and the
// executable bit.
#include "plat/diskfile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sandbox.h"
#include "smallfs.h"

namespace {

namespace fs = std::filesystem;
using plat::DiskFile;
using plat::DiskOpen;

// The mode is set explicitly after writing, so the umask does not decide it. The temporary stream
// is closed before chmod runs.
void Put(const std::string& path, const std::string& content, mode_t mode = 0644) {
  std::ofstream(path, std::ios::binary) << content;
  ::chmod(path.c_str(), mode);
}

// Returns the whole file as bytes. A missing file gives an empty string.
std::string Get(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  // Keeps the permission and special bits only (07777). A failed stat gives 0.
  return ::stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

// Bytes that show a piece in the wrong place.
std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  // Byte i is (7i + i/251) mod 256. Since 7 is coprime to 256, any 256 neighbouring bytes differ.
  // The i/251 term shifts the cycle, so bytes 256 apart differ too: i=5 gives 35, while i=261
  // gives 36.
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 7 + i / 251) % 256);
  return bytes;
}

// Each test gets its own sandbox folder, and sandbox.path names files inside it.
class DiskFileTest : public ::testing::Test {
 protected:
  plat::testing::Sandbox sandbox;
};

// The source holds 3 MiB plus 17 bytes. The "past the end" case starts at 3 MiB and asks for 100
// bytes but gets the 17 that remain. The pieces-of-1-MiB case makes the copy cross piece
// boundaries inside the file.
TEST_F(DiskFileTest, CopyDiskDataMakesAnIndependentCopyFromThePosition) {
  const std::string content = Pattern(3 * 1024 * 1024 + 17);
  const std::string source = sandbox.path("source.bin");
  Put(source, content, 0755);
  const struct {
    const char* name;
    std::int64_t start;
    std::uint64_t count;
    std::size_t piece;
    std::uint64_t copied;  // what arrives
  } cases[] = {
      {"whole file", 0, content.size(), plat::kCopyPiece, content.size()},
      {"whole file in pieces", 0, content.size(), 1024 * 1024, content.size()},
      {"from the middle", 1000001, 2000000, 65536, 2000000},
      {"past the end", 3 * 1024 * 1024, 100, plat::kCopyPiece, 17},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string target = sandbox.path(std::string(c.name) + ".bin");
    DiskFile from = DiskFile::Open(source, DiskOpen::OpenExisting);
    DiskFile to = DiskFile::Open(target, DiskOpen::CreateAlways);
    ASSERT_TRUE(from.valid() && to.valid());
    ASSERT_EQ(from.Seek(c.start, plat::SeekFrom::Begin), c.start);
    // The arguments are the count, no progress callback ({}), and the piece size.
    EXPECT_EQ(plat::CopyDiskData(from, to, c.count, {}, c.piece), c.copied);
    // Both positions move on as with reading and writing.
    EXPECT_EQ(from.Seek(0, plat::SeekFrom::Current), c.start + static_cast<std::int64_t>(c.copied));
    EXPECT_EQ(to.Seek(0, plat::SeekFrom::Current), static_cast<std::int64_t>(c.copied));
    to.Close();
    EXPECT_EQ(Get(target), content.substr(static_cast<std::size_t>(c.start), c.copied));
    // A file of its own: its own mode, and writing to it leaves the source alone.
    EXPECT_EQ(ModeOf(target) & 0111, 0u);
    EXPECT_FALSE(fs::equivalent(source, target));
    // Each target is overwritten in place. The check after the loop shows the writes never reached
    // the source through shared storage.
    std::ofstream(target, std::ios::binary | std::ios::in) << "changed";
  }
  EXPECT_EQ(Get(source), content);
}

// 40964 bytes are copied from offset 1 in pieces of 16384, and progress reports running totals of
// 16384, 32768 and 40964. Returning false stops the copy after that piece. With stopAfter 2 the
// second call returns false, so the copy returns 32768.
TEST_F(DiskFileTest, CopyDiskDataReportsEachPieceAndStopsWhenAsked) {
  const std::string content = Pattern(10 * 4096 + 5);
  Put(sandbox.path("source.bin"), content);
  const struct {
    int stopAfter;  // pieces; 0 = never stop
    std::vector<std::uint64_t> heard;
  } cases[] = {
      {0, {16384, 32768, 40964}},
      {2, {16384, 32768}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stopAfter);
    DiskFile from = DiskFile::Open(sandbox.path("source.bin"), DiskOpen::OpenExisting);
    DiskFile to = DiskFile::Open(sandbox.path("target.bin"), DiskOpen::CreateAlways);
    // Not from the start, so that no clone takes the whole file at once.
    ASSERT_EQ(from.Seek(1, plat::SeekFrom::Begin), 1);
    std::vector<std::uint64_t> heard;
    const std::uint64_t copied = plat::CopyDiskData(
        from, to, content.size() - 1,
        [&](std::uint64_t done) {
          heard.push_back(done);
          return c.stopAfter == 0 || static_cast<int>(heard.size()) < c.stopAfter;
        },
        16384);
    EXPECT_EQ(heard, c.heard);
    EXPECT_EQ(copied, heard.back());
  }
}

TEST_F(DiskFileTest, CopyDiskDataCrossesFileSystems) {
  // Shared memory is another file system, between which the kernel copies nothing itself.
  struct statfs shm {}, here {};
  // The test is skipped when /dev/shm is missing or has the same file system type as the sandbox,
  // since the copy would then not cross anything.
  if (::statfs("/dev/shm", &shm) != 0 || ::statfs(sandbox.root().c_str(), &here) != 0 ||
      shm.f_type == here.f_type)
    GTEST_SKIP() << "no second kind of file system at hand";
  std::string name = "/dev/shm/diskfile-test-XXXXXX";
  // mkstemp fills in the XXXXXX in place. The descriptor is closed so Put can reopen the file by
  // name.
  const int fd = ::mkstemp(name.data());
  ASSERT_GE(fd, 0);
  ::close(fd);
  const std::string content = Pattern(300000);
  Put(name, content);
  DiskFile from = DiskFile::Open(name, DiskOpen::OpenExisting);
  DiskFile to = DiskFile::Open(sandbox.path("copy.bin"), DiskOpen::CreateAlways);
  EXPECT_EQ(plat::CopyDiskData(from, to, content.size()), content.size());
  ::unlink(name.c_str());
  to.Close();
  EXPECT_EQ(Get(sandbox.path("copy.bin")), content);
}

// A target opened with OpenExisting here is not writable, and a closed source fails too. Both
// calls copy 0 bytes and leave b.bin empty.
TEST_F(DiskFileTest, CopyDiskDataNeedsATargetOpenForWriting) {
  Put(sandbox.path("a.bin"), "abc");
  Put(sandbox.path("b.bin"), "");
  DiskFile from = DiskFile::Open(sandbox.path("a.bin"), DiskOpen::OpenExisting);
  DiskFile readOnly = DiskFile::Open(sandbox.path("b.bin"), DiskOpen::OpenExisting);
  DiskFile closed;
  EXPECT_EQ(plat::CopyDiskData(from, readOnly, 3), 0u);
  EXPECT_EQ(plat::CopyDiskData(closed, readOnly, 3), 0u);
  EXPECT_EQ(Get(sandbox.path("b.bin")), "");
}

// True only when an empty folder was actually removed. False for a missing path, a folder with
// content and a plain file. A trailing slash is accepted.
TEST_F(DiskFileTest, RemoveEmptyFolderNeverTakesContent) {
  const std::string empty = sandbox.path("empty");
  const std::string full = sandbox.path("full");
  fs::create_directories(empty);
  fs::create_directories(full + "/inner");
  Put(full + "/file.txt", "keep");
  EXPECT_TRUE(plat::RemoveEmptyFolder(empty));
  EXPECT_FALSE(fs::exists(empty));
  EXPECT_FALSE(plat::RemoveEmptyFolder(empty));
  EXPECT_FALSE(plat::RemoveEmptyFolder(full));
  EXPECT_FALSE(plat::RemoveEmptyFolder(full + "/file.txt"));
  EXPECT_EQ(Get(full + "/file.txt"), "keep");
  EXPECT_TRUE(plat::RemoveEmptyFolder(full + "/inner/"));
}

// An execute bit is added wherever the matching read bit is set: 0640 becomes 0750. 0200 has no
// read bits and stays 0200, yet SetExecutable still succeeds. The setuid bit in 04644 survives.
TEST_F(DiskFileTest, SetExecutableFollowsTheReadBits) {
  const struct {
    mode_t before;
    mode_t after;
  } cases[] = {
      {0644, 0755}, {0600, 0700}, {0640, 0750}, {0755, 0755}, {0200, 0200}, {04644, 04755},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::oct << c.before);
    const std::string path = sandbox.path("program");
    Put(path, "#!/bin/sh\n", c.before);
    ASSERT_EQ(ModeOf(path), c.before);
    EXPECT_EQ(plat::IsExecutable(path), (c.before & 0111) != 0);
    EXPECT_TRUE(plat::SetExecutable(path));
    EXPECT_EQ(ModeOf(path), c.after);
    EXPECT_EQ(plat::IsExecutable(path), (c.after & 0111) != 0);
  }
  EXPECT_FALSE(plat::SetExecutable(sandbox.path("missing")));
  // A folder is neither made executable nor counted as an executable file.
  EXPECT_FALSE(plat::SetExecutable(sandbox.root()));
  EXPECT_FALSE(plat::IsExecutable(sandbox.root()));
}

}  // namespace

namespace plat_copy {

using plat::CopyDiskFile;
using plat::CopyTarget;

using plat::testing::SmallFileSystem;

// Sorted file names, so tests can compare the exact folder content, including any leftover
// temporary files.
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(FileNameTest, OneNameInsideAFolder) {
  const struct {
    std::string name;
    bool valid;
  } cases[] = {
      {"Ampliora Zovadiz 7", true}, {"AZ (32-bit).desktop", true}, {"back\\slash", true},
      {"...", true},                {"", false},                   {".", false},
      {"..", false},                {"a/b", false},                {"/", false},
      {std::string("nul\0byte", 8), false},
  };
  // The nul case is built with an explicit length of 8, so the embedded byte reaches
  // IsValidFileName.
  for (const auto& c : cases) EXPECT_EQ(plat::IsValidFileName(c.name), c.valid) << c.name;
}

class CopyDiskFileTest : public DiskFileTest {};

// With CopyTarget::New, any existing entry refuses the copy: a link to a file, a dangling link and
// a plain file. Nothing is written through a link, and the dangling link's target is not created.
// A fresh name succeeds and keeps the source's execute bits.
TEST_F(CopyDiskFileTest, NewTargetRefusesWhatAnyoneElsePutThere) {
  const std::string source = sandbox.path("program");
  Put(source, "#!/bin/sh\n", 0755);
  const std::string victim = sandbox.path("victim");
  Put(victim, "precious");
  fs::create_directories(sandbox.path("drop"));
  ::symlink(victim.c_str(), sandbox.path("drop/link").c_str());
  ::symlink(sandbox.path("nowhere").c_str(), sandbox.path("drop/dangling").c_str());
  Put(sandbox.path("drop/file"), "planted");
  for (const char* name : {"link", "dangling", "file"})
    EXPECT_FALSE(CopyDiskFile(source, sandbox.path("drop/") + name, CopyTarget::New)) << name;
  EXPECT_EQ(Get(victim), "precious");
  EXPECT_FALSE(fs::exists(sandbox.path("nowhere")));
  EXPECT_EQ(Get(sandbox.path("drop/file")), "planted");

  ASSERT_TRUE(CopyDiskFile(source, sandbox.path("drop/fresh"), CopyTarget::New));
  EXPECT_EQ(Get(sandbox.path("drop/fresh")), "#!/bin/sh\n");
  EXPECT_TRUE(plat::IsExecutable(sandbox.path("drop/fresh")));
}

// Replace swaps in the whole new content, takes the 0644 source's lack of execute bits, and leaves
// no temporary file beside the target.
TEST_F(CopyDiskFileTest, ReplacedTargetIsWholeAndNothingIsLeftBeside) {
  const std::string source = sandbox.path("new.log");
  Put(source, Pattern(100000));
  fs::create_directories(sandbox.path("dest"));
  Put(sandbox.path("dest/Uninstall.log"), "old");
  ASSERT_TRUE(CopyDiskFile(source, sandbox.path("dest/Uninstall.log"), CopyTarget::Replace));
  EXPECT_EQ(Get(sandbox.path("dest/Uninstall.log")), Pattern(100000));
  EXPECT_FALSE(plat::IsExecutable(sandbox.path("dest/Uninstall.log")));
  EXPECT_EQ(Names(sandbox.path("dest")), std::vector<std::string>{"Uninstall.log"});
  // A folder in the target's place is never replaced.
  fs::create_directories(sandbox.path("dest/folder"));
  EXPECT_FALSE(CopyDiskFile(source, sandbox.path("dest/folder"), CopyTarget::Replace));
  EXPECT_TRUE(fs::is_directory(sandbox.path("dest/folder")));
  EXPECT_EQ(Names(sandbox.path("dest")), (std::vector<std::string>{"Uninstall.log", "folder"}));
}

// 64 << 10 is a 65536-byte file system, too small for the 200000-byte source, so both modes must
// fail. The old file stays intact and no partial file remains.
TEST_F(CopyDiskFileTest, FullDiskLeavesTheTargetAsItWas) {
  const std::string full = sandbox.path("full");
  SmallFileSystem small(full, 64 << 10);
  if (!small.mounted()) GTEST_SKIP() << "mounting a small file system needs root";
  Put(full + "/Uninstall.exe", "old program", 0755);
  const std::string source = sandbox.path("big");
  Put(source, Pattern(200000), 0755);
  for (CopyTarget how : {CopyTarget::Replace, CopyTarget::New}) {
    const std::string target = full + (how == CopyTarget::New ? "/fresh" : "/Uninstall.exe");
    EXPECT_FALSE(CopyDiskFile(source, target, how));
  }
  EXPECT_EQ(Get(full + "/Uninstall.exe"), "old program");
  EXPECT_EQ(Names(full), std::vector<std::string>{"Uninstall.exe"});
}

}  // namespace plat_copy
// The holder keeps held.bin open, so a second open, for writing or for reading, fails with
// EWOULDBLOCK and inUse set. Failures unrelated to another open report their errno with inUse
// false.
TEST_F(DiskFileTest, OpenSaysWhyItFailed) {
  Put(sandbox.path("held.bin"), "held");
  fs::create_directories(sandbox.path("folder"));
  DiskFile holder = DiskFile::Open(sandbox.path("held.bin"), DiskOpen::OpenAlways);
  ASSERT_TRUE(holder.valid());
  const struct {
    const char* name;
    std::string path;
    DiskOpen how;
    int code;
    bool inUse;
  } cases[] = {
      {"written by another open", sandbox.path("held.bin"), DiskOpen::OpenAlways, EWOULDBLOCK, true},
      {"read while another writes", sandbox.path("held.bin"), DiskOpen::OpenExisting, EWOULDBLOCK, true},
      {"a folder", sandbox.path("folder"), DiskOpen::OpenAlways, EISDIR, false},
      {"in a missing folder", sandbox.path("missing/file.bin"), DiskOpen::OpenAlways, ENOENT, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    plat::DiskError error;
    EXPECT_FALSE(DiskFile::Open(c.path, c.how, error).valid());
    EXPECT_EQ(error.code, c.code);
    EXPECT_EQ(error.inUse, c.inUse);
  }
  EXPECT_EQ(Get(sandbox.path("held.bin")), "held");
}
