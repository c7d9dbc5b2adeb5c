// The FileSys base operations, exercised on disk: the copy loop, line files and the file log.
#include "shared/ixa/filesys.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "sandbox.h"
#include "shared/ixa/memfile.h"
#include "shared/ixa/win32diskfilesys.h"
#include "test_util.h"

namespace {

using ixatest::ReadAll;
using ixatest::W;
using Lines = std::vector<std::string>;

class FileSysTest : public ::testing::Test {
 protected:
  std::wstring Path(const std::string& name) { return W(sandbox_.path(name)); }
  // Unlike the other fixtures, Put here does not check how many bytes were written.
  void Put(const std::string& name, const std::string& content) {
    IxaFilePtr file(disk_.OpenWrite(Path(name)));
    ASSERT_TRUE(file);
    file->Write(content.data(), static_cast<std::uint32_t>(content.size()));
  }
  std::string Get(const std::string& name) {
    IxaFilePtr file(disk_.OpenRead(Path(name)));
    return file ? ReadAll(*file) : "<missing>";
  }

  plat::testing::Sandbox sandbox_;
  Win32DiskFileSys disk_;
};

TEST_F(FileSysTest, CopyFromCopiesInChunksAndReportsThroughTheCells) {
  // Byte i is i % 253, so a misplaced or repeated chunk changes the content. 200000 bytes in
  // 0x10000 chunks is three full chunks plus 3392 bytes.
  std::string content(200000, '\0');
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i % 253);
  IxaFilePtr source = ixatest::ViewOf(content);
  std::atomic<std::int32_t> copied{0}, total{0};
  // A nullptr buffer leaves buffering to CopyFrom. copied and total receive the progress, and both
  // must reach 200000.
  EXPECT_TRUE(disk_.CopyFrom(source.get(), Path("copy.bin"), 0x10000, nullptr, &copied, &total));
  EXPECT_EQ(Get("copy.bin"), content);
  EXPECT_EQ(total.load(), 200000);
  EXPECT_EQ(copied.load(), 200000);
  // CopyFrom restores the source position it started from.
  EXPECT_EQ(source->Tell(), 0);
}

TEST_F(FileSysTest, CopyFromStartsAtTheSourcePositionAndGoesBackToIt) {
  const std::string content = "0123456789abcdefghij";
  IxaFilePtr source = ixatest::ViewOf(content);
  source->Seek(10, IxaFile::kFromStart);
  char buffer[4];
  // From position 10 with a caller-supplied 4-byte buffer, the 10 remaining bytes go as 4, 4 and
  // 2. The position then returns to 10.
  EXPECT_TRUE(disk_.CopyFrom(source.get(), Path("tail.bin"), 4, buffer));
  EXPECT_EQ(Get("tail.bin"), "abcdefghij");
  EXPECT_EQ(source->Tell(), 10);
}

TEST_F(FileSysTest, CopyFromEmptySourceAndCancelledCopy) {
  IxaFilePtr empty = ixatest::ViewOf("");
  EXPECT_TRUE(disk_.CopyFrom(empty.get(), Path("empty.bin"), 0x10000));
  EXPECT_EQ(Get("empty.bin"), "");

  IxaFilePtr source = ixatest::ViewOf("some content");
  // A total cell preset to kCancelled makes the copy fail, yet the target is still created, empty.
  std::atomic<std::int32_t> total{FileSys::kCancelled};
  EXPECT_FALSE(disk_.CopyFrom(source.get(), Path("cancelled.bin"), 0x10000, nullptr, nullptr, &total));
  EXPECT_TRUE(disk_.Exists(Path("cancelled.bin")));
  EXPECT_EQ(Get("cancelled.bin"), "");
}

TEST_F(FileSysTest, CopyFromEveryKindOfSourceKeepsTheLoopsRules) {
  // A disk file goes to the disk through the system's copy, everything else through the buffer.
  std::string content(300001, '\0');
  // 300001 bytes with byte i = i % 251, a size that is not a multiple of the chunk. The start of
  // 70000 lies past the first chunk, leaving 230001 bytes to copy.
  for (std::size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i % 251);
  Put("source.bin", content);
  const struct {
    const char* kind;
    std::function<IxaFilePtr()> open;
  } sources[] = {
      {"memory", [&] { return ixatest::ViewOf(content); }},
      {"disk", [&] { return IxaFilePtr(disk_.OpenRead(Path("source.bin"))); }},
      {"buffered disk", [&] { return IxaFilePtr(disk_.OpenRead(Path("source.bin"))->Buffered()); }},
  };
  for (const auto& s : sources) {
    SCOPED_TRACE(s.kind);
    IxaFilePtr source = s.open();
    ASSERT_TRUE(source);
    for (const std::int64_t start : {std::int64_t{0}, std::int64_t{70000}}) {
      source->Seek(start, IxaFile::kFromStart);
      std::atomic<std::int32_t> copied{0}, total{0};
      EXPECT_TRUE(disk_.CopyFrom(source.get(), Path("copy.bin"), 0x10000, nullptr, &copied, &total));
      EXPECT_EQ(Get("copy.bin"), content.substr(static_cast<std::size_t>(start)));
      EXPECT_EQ(total.load(), static_cast<std::int32_t>(content.size() - start));
      EXPECT_EQ(copied.load(), total.load());
      EXPECT_EQ(source->Tell(), start);
    }
    std::atomic<std::int32_t> cancelled{FileSys::kCancelled};
    EXPECT_FALSE(disk_.CopyFrom(source.get(), Path("cancelled.bin"), 0x10000, nullptr, nullptr, &cancelled));
    EXPECT_EQ(Get("cancelled.bin"), "");
  }
}

// A reader open on the target makes the copy fail because writers are refused. A missing folder,
// or a missing source for CopyFile, also fails. Once the reader closes, the same copy succeeds.
TEST_F(FileSysTest, CopyFailsWhenTheTargetCannotBeWritten) {
  Put("busy.bin", "in use");
  IxaFilePtr holder(disk_.OpenRead(Path("busy.bin")));
  IxaFilePtr source = ixatest::ViewOf("new");
  EXPECT_FALSE(disk_.CopyFrom(source.get(), Path("busy.bin"), 0x10000));
  EXPECT_FALSE(disk_.CopyFrom(source.get(), Path("no/such/folder/x.bin"), 0x10000));
  EXPECT_FALSE(disk_.CopyFile(Path("absent.bin"), Path("x.bin"), 0x10000));
  holder.reset();
  EXPECT_TRUE(disk_.CopyFile(Path("busy.bin"), Path("x.bin"), 0x10000));
  EXPECT_EQ(Get("x.bin"), "in use");
}

TEST_F(FileSysTest, WriteLinesLineEnds) {
  struct Case { int flags; int lineEnd; std::string expected; };
  // kNoEndAfterLast drops only the final line end. With flags 0, each call rewrites the file, so
  // it holds just the current case.
  const Case cases[] = {
      {FileSys::kNoEndAfterLast, FileSys::kLineEndCrLf, "one\r\ntwo"},
      {0, FileSys::kLineEndCrLf, "one\r\ntwo\r\n"},
      {0, FileSys::kLineEndLf, "one\ntwo\n"},
      {0, FileSys::kLineEndCr, "one\rtwo\r"},
      {0, FileSys::kLineEndNul, std::string("one\0two\0", 8)},
      {0, FileSys::kLineEndNone, "onetwo"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(disk_.WriteLines(Path("lines.txt"), {"one", "two"}, c.flags, c.lineEnd));
    EXPECT_EQ(Get("lines.txt"), c.expected) << "line end " << c.lineEnd;
  }
}

TEST_F(FileSysTest, WriteLinesAppendsAndReadLinesReadsBack) {
  ASSERT_TRUE(disk_.WriteLines(Path("log.txt"), {"first"}, 0, FileSys::kLineEndCrLf));
  // The appended lines use LF after a CRLF line, and ReadLines must split both kinds. A missing
  // file gives -1.
  ASSERT_TRUE(disk_.WriteLines(Path("log.txt"), {"second", "third"}, FileSys::kAppend, FileSys::kLineEndLf));
  Lines lines;
  EXPECT_EQ(disk_.ReadLines(Path("log.txt"), lines, 0), 3);
  EXPECT_EQ(lines, (Lines{"first", "second", "third"}));
  EXPECT_EQ(disk_.ReadLines(Path("absent.txt"), lines, 0), -1);
}

TEST_F(FileSysTest, TheFileLogRecordsEachOpenedPathOnce) {
  Put("a.txt", "a");
  disk_.StartLog(Path("opened.log"));
  EXPECT_EQ(Get("opened.log"), "");
  // Each temporary closes its file at the end of the statement. A path is logged even when it
  // fails to open, and a repeat that differs only in ASCII case is logged once.
  IxaFilePtr(disk_.OpenRead(Path("a.txt")));
  IxaFilePtr(disk_.OpenRead(Path("missing.txt")));  // logged although it does not open
  IxaFilePtr(disk_.OpenRead(Path("A.TXT")));        // the same path, by ASCII case
  const std::string expected = sandbox_.path("a.txt") + "\r\n" + sandbox_.path("missing.txt") + "\r\n";
  // Logging stops before Get opens the log, so the expected text holds only the two logged paths,
  // each followed by CRLF.
  disk_.SetLogName(L"");
  EXPECT_EQ(Get("opened.log"), expected);
}

TEST_F(FileSysTest, FindFirstAndOpenNextFoundSkipWhatDoesNotOpen) {
  ASSERT_TRUE(disk_.MakeDir(Path("d")));
  Put("d/one.txt", "1");
  Put("d/two.txt", "2");
  // The search finds two files. one.txt is deleted after the search, so OpenNextFound skips it,
  // returns two.txt, and then gives null.
  EXPECT_EQ(disk_.FindFirst(Path("d/*.txt"), FileSys::kFindFullPaths), 2);
  disk_.Delete(Path("d/one.txt"));
  IxaFilePtr next(disk_.OpenNextFound());
  ASSERT_TRUE(next);
  EXPECT_EQ(next->GetName(), Path("d/two.txt"));
  EXPECT_FALSE(IxaFilePtr(disk_.OpenNextFound()));
}

TEST_F(FileSysTest, GetFileSize) {
  Put("sized.bin", std::string(1234, 'x'));
  std::int64_t size = -1;
  EXPECT_TRUE(disk_.GetFileSize(Path("sized.bin"), size));
  EXPECT_EQ(size, 1234);
  EXPECT_FALSE(disk_.GetFileSize(Path("absent.bin"), size));
}

}  // namespace
