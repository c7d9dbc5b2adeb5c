// The payload file system over a blob that the packer made at build time and the build compiled
// into this program's read-only data.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "shared/ixa/datafilesys.h"
#include "shared/ixa/textconv.h"
#include "shared/ixa/win32diskfilesys.h"

extern "C" {
// Symbols that the build generates from the packed fixture tree; the size is a 64-bit count.
extern const unsigned char fixture_payload[];
extern const std::uint64_t fixture_payload_size;
}

namespace {

using Names = std::vector<std::wstring>;

// A view over the compiled bytes, with nothing copied; DataFileSys reads from it directly.
std::span<const unsigned char> FixtureBlob() {
  return {fixture_payload, static_cast<std::size_t>(fixture_payload_size)};
}

// The string is sized from GetSize, then shrunk to the count Read reports, so a short read gives a
// shorter string and an empty file gives "".
std::string ReadAll(IxaFile& file) {
  std::string out(static_cast<std::size_t>(file.GetSize()), '\0');
  out.resize(file.Read(out.data(), static_cast<std::uint32_t>(out.size())));
  return out;
}

// Each test gets a fresh DataFileSys over the same compiled blob, so changes made in one test do
// not reach another.
class FixturePayload : public ::testing::Test {
 protected:
  DataFileSys fs_{FixtureBlob()};
};

// The expected order is the packer's order, not alphabetical. Each file is then compared byte for
// byte with its source in the fixture tree on disk.
TEST_F(FixturePayload, HoldsTheFixtureTreeInPackingOrder) {
  EXPECT_EQ(fs_.problem(), "");
  Names all;
  fs_.Find(all, L"*.*", FileSys::kFindRecursive | FileSys::kFindFullPaths);
  const Names expected = {
      L"Files\\App64\\Ampliora Zovadiz 7.exe", L"Files\\App32\\Ampliora Zovadiz 7.exe",
      L"Files\\App\\empty.txt",                L"Files\\App\\example.jpg",
      L"Files\\App\\Help\\index.html",         L"Files\\Internal\\Eula.txt",
      L"Files\\Internal\\Eula_JA.txt"};
  EXPECT_EQ(all, expected);

  Win32DiskFileSys disk;
  for (const auto& name : all) {
    // FIXTURE_DIR comes from the build; payload names use backslashes, which are turned into
    // slashes for the disk path.
    std::wstring diskPath = ixa::FromDiskPath(FIXTURE_DIR "/") + name;
    std::replace(diskPath.begin(), diskPath.end(), L'\\', L'/');
    IxaFilePtr original(disk.OpenRead(diskPath));
    IxaFilePtr packed(fs_.OpenRead(name));
    ASSERT_TRUE(original && packed) << ixa::ToDiskPath(name);
    EXPECT_EQ(ReadAll(*packed), ReadAll(*original)) << ixa::ToDiskPath(name);
  }
}

// Letter case is ignored, but otherwise a name must match exactly: no slash for backslash, no "."
// or doubled separator, no leading backslash, no trailing space, and no folder name.
TEST_F(FixturePayload, NameMatching) {
  struct Case { const wchar_t* path; bool found; };
  const Case cases[] = {
      {L"Files\\App\\example.jpg", true},
      {L"files\\app\\EXAMPLE.JPG", true},
      {L"FILES\\INTERNAL\\eula_ja.TXT", true},
      {L"Files/App/example.jpg", false},       // a slash is no backslash
      {L".\\Files\\App\\example.jpg", false},  // no normalisation
      {L"Files\\\\App\\example.jpg", false},
      {L"\\Files\\App\\example.jpg", false},
      {L"Files\\App\\example.jpg ", false},
      {L"Files\\App", false},                  // a folder is no file
      {L"", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(fs_.Exists(c.path), c.found) << ixa::ToDiskPath(c.path);
    IxaFilePtr file(fs_.OpenRead(c.path));
    EXPECT_EQ(file != nullptr, c.found) << ixa::ToDiskPath(c.path);
  }
  // A name in different case opens the same record; its first two bytes are checked.
  IxaFilePtr picture(fs_.OpenRead(L"files\\app\\EXAMPLE.JPG"));
  ASSERT_TRUE(picture);
  EXPECT_EQ(ReadAll(*picture).substr(0, 2), "\xff\xd8");
}

// A folder exists only where records lie below it, with or without a trailing backslash. "Files"
// has no record directly below it, and a prefix such as "Files\Ap" does not count.
TEST_F(FixturePayload, DirExists) {
  struct Case { const wchar_t* path; bool exists; };
  const Case cases[] = {
      {L"Files\\App", true},   {L"Files\\App\\", true},   {L"files\\app\\help", true},
      {L"Files\\Internal", true}, {L"Files", false},      {L"Files\\", false},
      {L"", false},            {L"Files/App", false},     {L"Files\\Ap", false},
  };
  for (const auto& c : cases) EXPECT_EQ(fs_.DirExists(c.path), c.exists) << ixa::ToDiskPath(c.path);
}

// As the expected lists show, 0 lists the bare names of files directly in the folder, 4 adds their
// folders, 1 descends into subfolders, and 2 lists folders instead of files. The mask part
// ("*.jpg") filters nothing.
TEST_F(FixturePayload, FindFlags) {
  struct Case { const wchar_t* pattern; int flags; Names expected; };
  const Case cases[] = {
      {L"Files\\App64\\*.*", 0, {L"Ampliora Zovadiz 7.exe"}},
      {L"Files\\App64\\*.*", 4, {L"Files\\App64\\Ampliora Zovadiz 7.exe"}},
      {L"files\\APP\\*.*", 0, {L"empty.txt", L"example.jpg"}},
      {L"Files\\Internal\\*.jpg", 0, {L"Eula.txt", L"Eula_JA.txt"}},  // the mask is no filter
      {L"Files\\App\\*.*", 1, {L"empty.txt", L"example.jpg", L"index.html"}},
      {L"Files\\App\\*.*", 5, {L"Files\\App\\empty.txt", L"Files\\App\\example.jpg", L"Files\\App\\Help\\index.html"}},
      {L"Files\\App\\*.*", 7, {L"Files\\App\\", L"Files\\App\\Help\\"}},
      {L"Files\\App\\*.*", 2, {L"Files\\App\\"}},
      {L"*.*", 7, {L"Files\\App64\\", L"Files\\App32\\", L"Files\\App\\", L"Files\\App\\Help\\", L"Files\\Internal\\"}},
      {L"*.*", 0, {}},  // no record lies at the top
      {L"Files\\*.*", 0, {}},
      {L"Files/App/*.*", 0, {}},
  };
  for (const auto& c : cases) {
    // The seeded entry proves that Find appends and returns only the count it added.
    Names list{L"earlier"};
    const int added = fs_.Find(list, c.pattern, c.flags);
    Names expected{L"earlier"};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(list, expected) << ixa::ToDiskPath(c.pattern) << " flags " << c.flags;
    EXPECT_EQ(added, static_cast<int>(c.expected.size()));
  }
}

// The caller's "Files\App\" entry is neither seen nor counted, so the call adds its own copy, five
// in all, and the list ends up holding it twice.
TEST_F(FixturePayload, FolderListingDeduplicatesOnlyWithinOneCall) {
  Names list{L"Files\\App\\"};
  EXPECT_EQ(fs_.Find(list, L"*.*", 7), 5);
  EXPECT_EQ(std::count(list.begin(), list.end(), L"Files\\App\\"), 2);
}

// The opened file is a MemFile pointing into the blob itself. Lock returns the same address, and
// Buffered returns the file itself.
TEST_F(FixturePayload, OpeningCopiesNothing) {
  IxaFilePtr file(fs_.OpenRead(L"Files\\App64\\Ampliora Zovadiz 7.exe"));
  ASSERT_TRUE(file);
  const auto* data = static_cast<MemFile&>(*file).Data();
  const std::span<const unsigned char> blob = FixtureBlob();
  EXPECT_GE(data, blob.data());
  EXPECT_LE(data + file->GetSize(), blob.data() + blob.size());
  EXPECT_EQ(file->Lock(IxaFile::kLockRead), data);
  EXPECT_EQ(file->Buffered(), file.get());
  EXPECT_EQ(file->openMode(), IxaFile::kReadOnly);
}

// Opening for update works on a private copy: the compiled bytes stay equal to the snapshot, while
// later opens through the same fs_ see the change. "Licence" is overwritten by "LICENCE", 7 bytes,
// so the text becomes "LICENCE, Eng...".
TEST_F(FixturePayload, WritingLeavesTheCompiledBlobAlone) {
  const std::span<const unsigned char> blob = FixtureBlob();
  const std::vector<unsigned char> before(blob.begin(), blob.end());
  {
    IxaFilePtr file(fs_.OpenUpdate(L"Files\\Internal\\Eula.txt"));
    ASSERT_TRUE(file);
    file->Write("LICENCE", 7);
  }
  EXPECT_TRUE(std::equal(blob.begin(), blob.end(), before.begin()));
  IxaFilePtr changed(fs_.OpenRead(L"Files\\Internal\\Eula.txt"));
  const auto* data = static_cast<MemFile&>(*changed).Data();
  EXPECT_TRUE(data < blob.data() || data >= blob.data() + blob.size());  // a private copy
  EXPECT_EQ(ReadAll(*changed).substr(0, 12), "LICENCE, Eng");
}

// An empty record reports size 0. ReadLines returns the line count and gives the lines without
// their line ends.
TEST_F(FixturePayload, EmptyFilesAndLineReading) {
  std::int64_t size = -1;
  EXPECT_TRUE(fs_.GetFileSize(L"Files\\App\\empty.txt", size));
  EXPECT_EQ(size, 0);
  std::vector<std::string> lines;
  EXPECT_EQ(fs_.ReadLines(L"Files\\Internal\\Eula.txt", lines, 0), 2);
  EXPECT_EQ(lines, (std::vector<std::string>{"Licence, English.", "Second line."}));
}

}  // namespace
