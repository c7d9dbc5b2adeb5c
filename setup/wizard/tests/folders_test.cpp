/*
 * Tests the folder helpers: siNormaliseFolder against a table of DOS and Unix paths, and
 * siIsFolderWritable on existing, missing and uncreatable folders inside a sandbox. It also tests
 * siCleanFileName on names with forbidden characters and outer blanks. The writability tests also
 * check that the probe leaves nothing behind.
 */
#include <gtest/gtest.h>

#include <fstream>

#include <wx/dir.h>
#include <wx/filename.h>

#include "sandbox.h"
#include "setup/wizard/folders.h"

namespace {

struct NormaliseCase {
  const char* name;
  wxPathFormat format;
  const char* text;
  const char* expected;
};

class NormaliseFolder : public ::testing::TestWithParam<NormaliseCase> {};

TEST_P(NormaliseFolder, CleansTypedFolder) {
  const NormaliseCase& c = GetParam();
  EXPECT_EQ(siNormaliseFolder(c.text, c.format), wxString(c.expected));
}

// Each row traces one rule: forbidden characters are dropped, blanks before a separator or at the
// end go, and blank-only components vanish. A colon survives only right after the drive letter,
// and on Unix a component's leading blanks stay.
const NormaliseCase kNormalise[] = {
    {"DosForbiddenCharacters", wxPATH_DOS, "C:\\Program Files\\Quill?mark\\A*Z 7",
     "C:\\Program Files\\Quillmark\\AZ 7"},
    {"DosAllForbidden", wxPATH_DOS, "C:\\x<y>|\"z", "C:\\xyz"},
    {"DosTrailingBlanks", wxPATH_DOS, "C:\\Program Files \\Ampliora  \\",
     "C:\\Program Files\\Ampliora"},
    {"DosBlankComponentDropped", wxPATH_DOS, "C:\\a\\   \\b", "C:\\a\\b"},
    {"DosBlanksAfterDrive", wxPATH_DOS, "C:  \\Apps", "C:\\Apps"},
    {"DosBlanksBeforeLateSeparator", wxPATH_DOS, "C  :\\Apps", "C:\\Apps"},
    {"DosSecondColonRemoved", wxPATH_DOS, "D:\\a:b\\c", "D:\\ab\\c"},
    {"UnixForbiddenCharacters", wxPATH_UNIX, "/opt/Quill*mark/<Ampliora>", "/opt/Quillmark/Ampliora"},
    {"UnixTrailingBlanks", wxPATH_UNIX, "/home/u/My Apps   /Ampliora ? ", "/home/u/My Apps/Ampliora"},
    {"UnixLeadingBlanksKept", wxPATH_UNIX, "/opt/ Zovadiz 7 /", "/opt/ Zovadiz 7"},
    {"UnixRoot", wxPATH_UNIX, "/", "/"},
    {"Empty", wxPATH_UNIX, "", ""},
    {"OnlyBlanks", wxPATH_UNIX, "   ", ""},
};

INSTANTIATE_TEST_SUITE_P(Table, NormaliseFolder, ::testing::ValuesIn(kNormalise),
                         [](const auto& tp) { return std::string(tp.param.name); });

bool IsEmptyFolder(const wxString& path) {
  wxDir dir(path);
  return dir.IsOpened() && !dir.HasFiles() && !dir.HasSubDirs();
}

TEST(FolderWritable, ExistingFolderIsWritableAndKeptClean) {
  plat::testing::Sandbox sandbox;
  const wxString folder = sandbox.path("target");
  ASSERT_TRUE(wxFileName::Mkdir(folder));
  EXPECT_TRUE(siIsFolderWritable(folder));
  // The check must not leave its probe behind in an existing folder.
  EXPECT_TRUE(IsEmptyFolder(folder));
}

TEST(FolderWritable, MissingFoldersAreCreatedThenRemoved) {
  plat::testing::Sandbox sandbox;
  ASSERT_TRUE(wxFileName::Mkdir(sandbox.path("work")));
  EXPECT_TRUE(siIsFolderWritable(sandbox.path("work/new/deeper/Ampliora Zovadiz 7")));
  // All three missing levels are created for the check and removed again, leaving "work" empty.
  EXPECT_TRUE(IsEmptyFolder(sandbox.path("work")));
}

TEST(FolderWritable, FolderThatCannotBeCreatedIsNotWritable) {
  plat::testing::Sandbox sandbox;
  std::ofstream(sandbox.path("a-file")) << "x";
  // A path through a regular file cannot be created, and the last check confirms the attempt left
  // no partial folder behind.
  EXPECT_FALSE(siIsFolderWritable(sandbox.path("a-file/sub/folder")));
  EXPECT_FALSE(siIsFolderWritable("/proc/no-such-folder/x"));
  EXPECT_FALSE(wxFileName::DirExists(sandbox.path("a-file/sub")));
}

struct CleanCase {
  const char* text;
  const char* expected;
};

TEST(CleanFileName, RemovesForbiddenCharactersAndOuterBlanks) {
  const CleanCase cases[] = {
      {" Ampliora: Zovadiz? 7 ", "Ampliora Zovadiz 7"},
      {"a/b\\c", "abc"},
      {"<*>", ""},
      {"Plain", "Plain"},
  };
  for (const CleanCase& c : cases) EXPECT_EQ(siCleanFileName(c.text), wxString(c.expected)) << c.text;
}

}  // namespace
