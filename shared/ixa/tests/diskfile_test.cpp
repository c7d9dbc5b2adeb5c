// Disk files: open modes, sharing, mapping.
#include "shared/ixa/win32diskfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sandbox.h"
#include "shared/ixa/win32diskfilesys.h"
#include "test_util.h"

namespace {

using ixatest::ReadAll;
using ixatest::W;

class DiskFileTest : public ::testing::Test {
 protected:
  // Maps a name inside the sandbox to the wide path the file system takes.
  std::wstring Path(const std::string& name) { return W(sandbox_.path(name)); }
  // The ASSERTs here return only from this helper, not from the calling test.
  void Put(const std::string& name, const std::string& content) {
    IxaFilePtr file(disk_.OpenWrite(Path(name)));
    ASSERT_TRUE(file);
    ASSERT_EQ(file->Write(content.data(), static_cast<std::uint32_t>(content.size())), content.size());
  }
  std::string Get(const std::string& name) {
    IxaFilePtr file(disk_.OpenRead(Path(name)));
    return file ? ReadAll(*file) : "<missing>";
  }

  plat::testing::Sandbox sandbox_;
  Win32DiskFileSys disk_;
};

// OpenWrite truncates even when nothing is written. OpenUpdate keeps the 11 bytes and overwrites
// the first 3 in place. OpenUpdate also creates a missing file. OpenRead fails on a missing file,
// and its Write returns 0.
TEST_F(DiskFileTest, OpenModes) {
  Put("kept.txt", "old content");
  {  // mode 0 truncates
    IxaFilePtr file(disk_.OpenWrite(Path("kept.txt")));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->GetSize(), 0);
  }
  EXPECT_EQ(Get("kept.txt"), "");

  Put("kept.txt", "old content");
  {  // mode 2 keeps the content and writes in place
    IxaFilePtr file(disk_.OpenUpdate(Path("kept.txt")));
    ASSERT_TRUE(file);
    EXPECT_EQ(file->GetSize(), 11);
    file->Write("OLD", 3);
  }
  EXPECT_EQ(Get("kept.txt"), "OLD content");
  {  // mode 2 creates
    IxaFilePtr file(disk_.OpenUpdate(Path("new.txt")));
    EXPECT_TRUE(file);
  }
  EXPECT_TRUE(disk_.Exists(Path("new.txt")));
  // mode 1 needs the file and cannot write
  EXPECT_FALSE(IxaFilePtr(disk_.OpenRead(Path("absent.txt"))));
  IxaFilePtr reader(disk_.OpenRead(Path("kept.txt")));
  ASSERT_TRUE(reader);
  EXPECT_EQ(reader->Write("x", 1), 0u);
  EXPECT_EQ(reader->GetName(), Path("kept.txt"));
}

// Several readers may share a file. While a reader is open, both write modes are refused, and a
// refused OpenWrite must not truncate. An open updater refuses readers until it closes.
TEST_F(DiskFileTest, ReadersShareAndWritersExcludeEveryone) {
  Put("shared.txt", "data");
  {
    IxaFilePtr reader(disk_.OpenRead(Path("shared.txt")));
    ASSERT_TRUE(reader);
    EXPECT_TRUE(IxaFilePtr(disk_.OpenRead(Path("shared.txt"))));
    EXPECT_FALSE(IxaFilePtr(disk_.OpenWrite(Path("shared.txt"))));
    EXPECT_FALSE(IxaFilePtr(disk_.OpenUpdate(Path("shared.txt"))));
  }
  EXPECT_EQ(Get("shared.txt"), "data");  // the refused truncation did not happen
  IxaFilePtr writer(disk_.OpenUpdate(Path("shared.txt")));
  ASSERT_TRUE(writer);
  EXPECT_FALSE(IxaFilePtr(disk_.OpenRead(Path("shared.txt"))));
  writer.reset();
  EXPECT_TRUE(IxaFilePtr(disk_.OpenRead(Path("shared.txt"))));
}

// Seek returns the new position. 7 - 20 = -13 lies before the start and gives -1. Truncate cuts
// the file at position 4.
TEST_F(DiskFileTest, SeekTellAndTruncate) {
  Put("f.bin", "0123456789");
  IxaFilePtr file(disk_.OpenUpdate(Path("f.bin")));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Seek(-3, IxaFile::kFromEnd), 7);
  EXPECT_EQ(file->Tell(), 7);
  EXPECT_EQ(file->Seek(-20, IxaFile::kFromCurrent), -1);
  EXPECT_EQ(file->Seek(4, IxaFile::kFromStart), 4);
  EXPECT_TRUE(file->Truncate());
  EXPECT_EQ(file->GetSize(), 4);
  // Eof may be either value, but if it is set the position must be 4.
  EXPECT_FALSE(file->Eof() && file->Tell() != 4);
}

// A second Lock returns the same view and raises the count to 2. The mapping stays usable until
// the count drops to 0, and an extra Unlock at 0 does nothing. Bytes written through the view
// reach the file after close.
TEST_F(DiskFileTest, NestedLocksShareOneMapping) {
  Put("map.bin", "mapped content");
  IxaFilePtr file(disk_.OpenUpdate(Path("map.bin")));
  ASSERT_TRUE(file);
  auto* first = static_cast<char*>(file->Lock(IxaFile::kLockReadWrite));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(file->Lock(IxaFile::kLockReadWrite), first);
  EXPECT_EQ(file->lockCount(), 2);
  file->Unlock();
  EXPECT_EQ(file->lockCount(), 1);
  std::memcpy(first, "MAPPED", 6);  // still mapped after the first Unlock
  file->Unlock();
  EXPECT_EQ(file->lockCount(), 0);
  file->Unlock();  // at count 0: nothing
  EXPECT_EQ(file->lockCount(), 0);
  file.reset();
  EXPECT_EQ(Get("map.bin"), "MAPPED content");
}

// A read-only handle refuses a read-write lock with nullptr but grants a read lock over the file's
// bytes.
TEST_F(DiskFileTest, ReadOnlyFilesMapOnlyForReading) {
  Put("ro.bin", "abc");
  IxaFilePtr file(disk_.OpenRead(Path("ro.bin")));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Lock(IxaFile::kLockReadWrite), nullptr);
  const auto* view = static_cast<const char*>(file->Lock(IxaFile::kLockRead));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(std::string(view, 3), "abc");
  // Closing with a lock held releases it.
}

}  // namespace
