/*
 * Tests MemFile in two forms: an owned buffer that grows as it is written, and a view over
 * borrowed bytes that takes a private copy before any write or writable lock, so the borrowed
 * bytes never change. Seek clamps to the content here, unlike the disk file's -1. Read stops at
 * the end and sets Eof, Truncate cuts at the current position, and Buffered returns the file
 * itself.
 */
#include "shared/ixa/memfile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "test_util.h"

namespace {

using ixatest::ReadAll;

IxaFilePtr NewMemFile() { return IxaFilePtr(new MemFile()); }
// The static_cast is valid only because each file here was created as a MemFile.
MemFile& AsMem(IxaFilePtr& file) { return static_cast<MemFile&>(*file); }

// 5000 single-byte writes outgrow the first 4096 bytes, and doubling gives 8192.
TEST(MemFile, GrowsFromFourKiBByDoubling) {
  IxaFilePtr file = NewMemFile();
  for (int i = 0; i < 5000; ++i) {
    char byte = static_cast<char>(i);
    ASSERT_EQ(file->Write(&byte, 1), 1u);
  }
  EXPECT_EQ(AsMem(file).Capacity(), 8192);
  EXPECT_EQ(file->GetSize(), 5000);
  file->Seek(4999, IxaFile::kFromStart);
  char last = 0;
  ASSERT_EQ(file->Read(&last, 1), 1u);
  EXPECT_EQ(last, static_cast<char>(4999));
}

TEST(MemFile, SeekClampsToTheContent) {
  IxaFilePtr file = NewMemFile();
  file->Write("0123456789", 10);
  struct Case { std::int64_t offset; int origin; std::int64_t expected; };
  // With 10 bytes, any target outside 0 to 10 clamps: -5 from the start gives 0, 50 gives 10, 5
  // from the end gives 10, and -100 from the end gives 0.
  const Case cases[] = {
      {3, IxaFile::kFromStart, 3},    {-5, IxaFile::kFromStart, 0}, {50, IxaFile::kFromStart, 10},
      {-2, IxaFile::kFromEnd, 8},     {5, IxaFile::kFromEnd, 10},   {-100, IxaFile::kFromEnd, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(file->Seek(c.offset, c.origin), c.expected) << c.offset << " from " << c.origin;
    EXPECT_EQ(file->Tell(), c.expected);
  }
  file->Seek(4, IxaFile::kFromStart);
  EXPECT_EQ(file->Seek(3, IxaFile::kFromCurrent), 7);
}

TEST(MemFile, ReadStopsAtTheEndAndTruncateCutsAtThePosition) {
  IxaFilePtr file = NewMemFile();
  file->Write("abcdef", 6);
  file->Seek(4, IxaFile::kFromStart);
  char buffer[10] = {};
  // From position 4 of 6 bytes only 2 can be read, which also sets Eof.
  EXPECT_EQ(file->Read(buffer, 10), 2u);
  EXPECT_TRUE(file->Eof());
  file->Seek(3, IxaFile::kFromStart);
  EXPECT_TRUE(file->Truncate());
  EXPECT_EQ(file->GetSize(), 3);
  file->Seek(0, IxaFile::kFromStart);
  EXPECT_EQ(ReadAll(*file), "abc");
}

TEST(MemFile, AViewNeverWritesIntoBorrowedBytes) {
  const std::string original = "borrowed bytes";
  std::string bytes = original;
  IxaFilePtr view(new MemFile(bytes.data(), static_cast<std::int64_t>(bytes.size())));
  EXPECT_EQ(AsMem(view).Data(), reinterpret_cast<const std::uint8_t*>(bytes.data()));
  EXPECT_FALSE(AsMem(view).OwnsData());

  view->Seek(0, IxaFile::kFromStart);
  // The first write moves the view into its own copy: OwnsData turns true while the borrowed
  // string stays unchanged.
  ASSERT_EQ(view->Write("B", 1), 1u);
  EXPECT_TRUE(AsMem(view).OwnsData());
  EXPECT_EQ(bytes, original);
  view->Seek(0, IxaFile::kFromStart);
  EXPECT_EQ(ReadAll(*view), "Borrowed bytes");
}

TEST(MemFile, LockingAViewForWritingTakesAPrivateCopy) {
  const std::string bytes = "read-only";
  IxaFilePtr view(new MemFile(bytes.data(), static_cast<std::int64_t>(bytes.size())));
  // A read lock returns the borrowed pointer itself, while a read-write lock returns a different,
  // writable copy.
  EXPECT_EQ(view->Lock(IxaFile::kLockRead), bytes.data());
  void* writable = view->Lock(IxaFile::kLockReadWrite);
  ASSERT_NE(writable, nullptr);
  EXPECT_NE(writable, bytes.data());
  std::memcpy(writable, "READ", 4);
  EXPECT_EQ(bytes, "read-only");
  view->Unlock();
}

TEST(MemFile, BufferedIsTheFileItself) {
  IxaFilePtr file = NewMemFile();
  EXPECT_EQ(file->Buffered(), file.get());
  EXPECT_EQ(file->GetName(), L"");
}

}  // namespace
