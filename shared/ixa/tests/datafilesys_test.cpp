// The payload file system over blobs built in memory: writing, updating, renaming, deleting,
// and blobs that are damaged.
#include "shared/ixa/datafilesys.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "shared/ixa/payloadformat.h"
#include "test_util.h"

namespace {

using ixatest::ReadAll;
using Bytes = std::vector<std::uint8_t>;

// Builds a payload blob from name and content pairs through ixa::BuildPayload. A non-empty problem
// text fails the calling test, but the blob is still returned so the test can go on.
Bytes Blob(const std::vector<std::pair<std::string, std::string>>& files) {
  std::vector<ixa::PayloadSource> sources;
  for (const auto& [name, content] : files) sources.push_back({name, Bytes(content.begin(), content.end())});
  std::string problem;
  Bytes blob = ixa::BuildPayload(sources, problem);
  EXPECT_EQ(problem, "");
  return blob;
}

// Returns "<missing>" when OpenRead gives null, so a failed lookup shows up as a readable mismatch
// instead of a null dereference.
std::string Content(FileSys& fs, const std::wstring& path) {
  IxaFilePtr file(fs.OpenRead(path));
  return file ? ReadAll(*file) : "<missing>";
}

// Stores the value little-endian in the four bytes from at onward, with no bounds check, so at + 4
// must not exceed the blob size. For example, 0x7FFFFFFF becomes FF FF FF 7F.
void PutU32(Bytes& blob, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) blob[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Members are initialised in declaration order. blob_ is built first, pristine_ copies it, and
// then fs_ is constructed over blob_'s buffer, so blob_ must never be resized while fs_ lives.
class DataFileSysTest : public ::testing::Test {
 protected:
  Bytes blob_ = Blob({{"Files\\App\\readme.txt", "original text"}, {"Files\\App\\b.bin", "bbb"}});
  const Bytes pristine_ = blob_;
  DataFileSys fs_{blob_.data(), blob_.size()};

  // Every change made through fs_ has to live outside the blob it was built over, and this check
  // enforces that.
  void TearDown() override { EXPECT_EQ(blob_, pristine_) << "the blob itself was changed"; }
};

// Written bytes become visible only after the handle closes. The lookup by "files\\new\\MADE.txt"
// shows that names match regardless of case, and the new parent folder is reported as existing.
TEST_F(DataFileSysTest, WrittenFilesAppearOnlyWhenClosed) {
  IxaFilePtr file(fs_.OpenWrite(L"Files\\New\\made.txt"));
  ASSERT_TRUE(file);
  file->Write("made here", 9);
  EXPECT_FALSE(fs_.Exists(L"Files\\New\\made.txt"));
  EXPECT_EQ(file->GetName(), L"Files\\New\\made.txt");
  file.reset();
  EXPECT_EQ(Content(fs_, L"files\\new\\MADE.txt"), "made here");
  EXPECT_TRUE(fs_.DirExists(L"Files\\New"));
}

// The 13 bytes "original text" first have their head overwritten to "ORIGINAL text", then get 12
// more bytes at the end: 25 bytes in total. Closing replaces the existing record, so the count
// stays 2.
TEST_F(DataFileSysTest, UpdatingCopiesOnFirstWriteAndStoresOnClose) {
  IxaFilePtr file(fs_.OpenUpdate(L"files\\app\\README.TXT"));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->openMode(), IxaFile::kPayloadUpdate);
  char head[8] = {};
  EXPECT_EQ(file->Read(head, 8), 8u);
  EXPECT_EQ(std::string(head, 8), "original");
  file->Seek(0, IxaFile::kFromStart);
  file->Write("ORIGINAL", 8);
  file->Seek(0, IxaFile::kFromEnd);
  file->Write(", longer now", 12);
  file.reset();
  EXPECT_EQ(Content(fs_, L"Files\\App\\readme.txt"), "ORIGINAL text, longer now");
  EXPECT_EQ(fs_.recordCount(), 2u);  // replaced, not added
}

TEST_F(DataFileSysTest, UpdatingWithoutWritingKeepsTheBlobBytes) {
  IxaFilePtr file(fs_.OpenUpdate(L"Files\\App\\b.bin"));
  file.reset();
  IxaFilePtr again(fs_.OpenRead(L"Files\\App\\b.bin"));
  // The static_cast assumes OpenRead hands back a MemFile. A data pointer inside blob_ shows that
  // an update with no write stored no copy.
  const auto* data = static_cast<MemFile&>(*again).Data();
  EXPECT_GE(data, blob_.data());
  EXPECT_LT(data, blob_.data() + blob_.size());
}

// Opening a missing name for update gives an empty file, which is stored under that name when it
// closes.
TEST_F(DataFileSysTest, UpdatingAMissingFileCreatesIt) {
  IxaFilePtr file(fs_.OpenUpdate(L"Files\\Other\\x.txt"));
  ASSERT_TRUE(file);
  EXPECT_EQ(file->GetSize(), 0);
  file->Write("x", 1);
  file.reset();
  EXPECT_EQ(Content(fs_, L"Files\\Other\\x.txt"), "x");
}

// Sequence: store "private", open a reader, replace the record, then delete the name. The reader
// still returns its own bytes, so an open handle keeps the stored copy alive past its record.
TEST_F(DataFileSysTest, StoredCopiesOutliveTheirRecord) {
  IxaFilePtr writer(fs_.OpenWrite(L"Files\\App\\temp.txt"));
  writer->Write("private", 7);
  writer.reset();
  IxaFilePtr reader(fs_.OpenRead(L"Files\\App\\temp.txt"));
  IxaFilePtr overwriter(fs_.OpenWrite(L"Files\\App\\temp.txt"));
  overwriter->Write("replaced", 8);
  overwriter.reset();
  EXPECT_TRUE(fs_.Delete(L"Files\\App\\temp.txt"));
  EXPECT_EQ(ReadAll(*reader), "private");  // an open file keeps its bytes
}

TEST_F(DataFileSysTest, RenameAndDelete) {
  // The source name matches regardless of case. A second rename from the now-gone name fails.
  EXPECT_TRUE(fs_.Rename(L"FILES\\APP\\B.BIN", L"Files\\Moved\\b2.bin"));
  EXPECT_FALSE(fs_.Exists(L"Files\\App\\b.bin"));
  EXPECT_EQ(Content(fs_, L"Files\\Moved\\b2.bin"), "bbb");
  EXPECT_FALSE(fs_.Rename(L"Files\\App\\b.bin", L"x"));

  EXPECT_TRUE(fs_.Delete(L"files\\app\\readme.txt"));
  EXPECT_FALSE(fs_.Exists(L"Files\\App\\readme.txt"));
  // Deleting a name that was never there still reports success. MakeDir reports success without
  // making any folder appear, and payload entries give no times.
  EXPECT_TRUE(fs_.Delete(L"not there"));
  EXPECT_TRUE(fs_.MakeDir(L"Anything\\At\\All"));
  EXPECT_FALSE(fs_.DirExists(L"Anything\\At\\All"));
  DateTimeParts parts;
  EXPECT_FALSE(fs_.GetTimes(L"Files\\Moved\\b2.bin", &parts, nullptr, nullptr));
}

TEST_F(DataFileSysTest, LinesAndSizesThroughTheBaseOperations) {
  std::int64_t size = 0;
  EXPECT_TRUE(fs_.GetFileSize(L"Files\\App\\readme.txt", size));
  // 13 is the length of "original text".
  EXPECT_EQ(size, 13);
  ASSERT_TRUE(fs_.WriteLines(L"Files\\Internal\\Eula.txt", {"line one", "line two"}, 0, FileSys::kLineEndCrLf));
  std::vector<std::string> lines;
  EXPECT_EQ(fs_.ReadLines(L"files\\internal\\eula.txt", lines, 0), 2);
  EXPECT_EQ(lines, (std::vector<std::string>{"line one", "line two"}));
  EXPECT_EQ(fs_.ReadLines(L"Files\\Internal\\none.txt", lines, 0), -1);
}

// Damaged blobs: the sound entries stay usable and nothing past the end is read. Each blob is
// copied to a buffer of exactly its size, so a read past the end would leave the allocation.
TEST(DataFileSysDamage, BlobsThatRunPastTheirEnd) {
  // A sound two-file blob that each case below damages in a copy.
  const Bytes sound = Blob({{"a.txt", "AAAA"}, {"b.txt", "BBBB"}});
  // Reads only the low byte of the little-endian directory size field, which is enough while the
  // directory stays under 256 bytes.
  const std::size_t dirSize = sound[0];
  // 4 bytes of directory size field, "a.txt" with its NUL, then 12 bytes: 22. Inside this entry,
  // "b.txt" and its NUL take 6 bytes, so the cases write the offset at bEntry + 6 and the size at
  // bEntry + 10.
  const std::size_t bEntry = 4 + std::strlen("a.txt") + 1 + 12;  // where "b.txt" begins
  struct Case {
    const char* name;
    std::function<void(Bytes&)> damage;
    // Names Find is expected to list, in order, and whose contents must still read correctly.
    std::vector<std::wstring> readable;
  };
  // "offset plus size wraps": 0xFFFFFFFF + 2 overflows 32 bits to 1, so a sum-based bound would
  // pass. "entry cut short": the directory is declared 3 bytes smaller than it is, cutting into
  // the last entry. "size past the end" claims 5 bytes for the 4-byte "BBBB".
  const Case cases[] = {
      {"shorter than the size field", [](Bytes& b) { b.resize(3); }, {}},
      {"directory size past the end", [](Bytes& b) { PutU32(b, 0, 0xFFFFFFF0u); }, {}},
      {"offset past the end", [&](Bytes& b) { PutU32(b, bEntry + 6, 0x7FFFFFFFu); }, {L"a.txt"}},
      {"size past the end", [&](Bytes& b) { PutU32(b, bEntry + 10, 5); }, {L"a.txt"}},
      {"offset plus size wraps", [&](Bytes& b) { PutU32(b, bEntry + 6, 0xFFFFFFFFu); PutU32(b, bEntry + 10, 2); },
       {L"a.txt"}},
      {"entry cut short", [&](Bytes& b) { PutU32(b, 0, static_cast<std::uint32_t>(dirSize - 3)); }, {L"a.txt"}},
      {"blob cut inside the data", [](Bytes& b) { b.resize(b.size() - 1); }, {L"a.txt"}},
  };
  for (const auto& c : cases) {
    Bytes damaged = sound;
    c.damage(damaged);
    // A heap block of exactly the damaged size, unlike the vector, which may hold spare capacity.
    // Any read past the end then leaves the allocation.
    auto exact = std::make_unique<std::uint8_t[]>(damaged.size());
    std::memcpy(exact.get(), damaged.data(), damaged.size());
    DataFileSys fs(exact.get(), damaged.size());
    // Each damaged blob must report a problem while still serving its intact entries.
    EXPECT_FALSE(fs.problem().empty()) << c.name;
    std::vector<std::wstring> listed;
    fs.Find(listed, L"*.*", FileSys::kFindRecursive | FileSys::kFindFullPaths);
    EXPECT_EQ(listed, c.readable) << c.name;
    for (const auto& name : c.readable) EXPECT_EQ(Content(fs, name), name == L"a.txt" ? "AAAA" : "BBBB");
  }
}

TEST(DataFileSysDamage, AnEmptyDirectoryHasNoFiles) {
  // With no files the blob is only its 4-byte directory size field, which this test treats as
  // sound.
  const Bytes empty = Blob({});
  ASSERT_EQ(empty.size(), 4u);
  DataFileSys fs(empty.data(), empty.size());
  EXPECT_TRUE(fs.problem().empty());
  std::vector<std::wstring> listed;
  // Flags 7 are passed raw; with no entries, Find must return 0 whatever they select.
  EXPECT_EQ(fs.Find(listed, L"*.*", 7), 0);
  EXPECT_FALSE(fs.Exists(L"a.txt"));
  EXPECT_FALSE(fs.DirExists(L""));
  EXPECT_FALSE(IxaFilePtr(fs.OpenRead(L"a.txt")));
}

}  // namespace
