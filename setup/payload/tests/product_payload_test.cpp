// The product's own payload as the setup program carries it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "setup/payload/payload.h"
#include "shared/ixa/datafilesys.h"
#include "shared/ixa/textconv.h"
#include "shared/ixa/win32diskfilesys.h"

namespace {

// The string is sized from GetSize, then shrunk to the bytes actually read.
std::string ReadAll(IxaFile& file) {
  std::string out(static_cast<std::size_t>(file.GetSize()), '\0');
  out.resize(file.Read(out.data(), static_cast<std::uint32_t>(out.size())));
  return out;
}

// The product payload holds four files in packing order, with no help page or Japanese licence,
// and the folder listing holds the four folders that contain them.
TEST(ProductPayload, LayoutOfTheFourFiles) {
  DataFileSys fs(PayloadBlob());
  EXPECT_EQ(fs.problem(), "");
  std::vector<std::wstring> files;
  fs.Find(files, L"*.*", FileSys::kFindRecursive | FileSys::kFindFullPaths);
  EXPECT_EQ(files, (std::vector<std::wstring>{
                       L"Files\\App64\\Ampliora Zovadiz 7.exe", L"Files\\App32\\Ampliora Zovadiz 7.exe",
                       L"Files\\App\\example.jpg", L"Files\\Internal\\Eula.txt"}));
  std::vector<std::wstring> folders;
  fs.Find(folders, L"*.*", 7);
  EXPECT_EQ(folders, (std::vector<std::wstring>{L"Files\\App64\\", L"Files\\App32\\", L"Files\\App\\",
                                                L"Files\\Internal\\"}));
}

// Both packed builds must equal the viewer found at VIEWER_PATH byte for byte. The picture is
// checked by its first three and last two bytes. The licence, opened by a lower-case name, must
// have more than ten lines and open with the product's title.
TEST(ProductPayload, CarriesTheBuiltViewerThePictureAndTheLicence) {
  DataFileSys fs(PayloadBlob());
  Win32DiskFileSys disk;
  IxaFilePtr viewer(disk.OpenRead(ixa::FromDiskPath(VIEWER_PATH)));
  ASSERT_TRUE(viewer);
  const std::string program = ReadAll(*viewer);
  for (const wchar_t* build : {L"Files\\App64\\Ampliora Zovadiz 7.exe", L"Files\\App32\\Ampliora Zovadiz 7.exe"}) {
    IxaFilePtr packed(fs.OpenRead(build));
    ASSERT_TRUE(packed);
    EXPECT_TRUE(ReadAll(*packed) == program) << ixa::ToDiskPath(build);
  }
  IxaFilePtr picture(fs.OpenRead(L"Files\\App\\example.jpg"));
  ASSERT_TRUE(picture);
  const std::string jpeg = ReadAll(*picture);
  EXPECT_EQ(jpeg.substr(0, 3), "\xff\xd8\xff");
  EXPECT_EQ(jpeg.substr(jpeg.size() - 2), "\xff\xd9");

  std::vector<std::string> licence;
  EXPECT_GT(fs.ReadLines(L"files\\internal\\eula.txt", licence, 0), 10);
  EXPECT_EQ(licence.front(), "AMPLIORA ZOVADIZ 7");
}

}  // namespace
