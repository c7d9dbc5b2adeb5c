/*
 * Checks the scan of the user's programs menu: only visible folders directly inside it are listed,
 * by name, each test in a fresh sandbox.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <vector>

#include <wx/filename.h>

#include "plat/folders.h"
#include "sandbox.h"
#include "setup/wizard/startmenufolders.h"

namespace {

// The scan's order is not what is checked, so both sides are compared sorted.
std::vector<wxString> Sorted(const wxArrayString& names) {
  std::vector<wxString> sorted(names.begin(), names.end());
  std::sort(sorted.begin(), sorted.end());
  return sorted;
}

TEST(StartMenuFolders, ListsVisibleFoldersWithoutDescending) {
  plat::testing::Sandbox sandbox;
  const wxString menu = wxString::FromUTF8(plat::GetFolder(plat::Folder::Programs));
  // Games/Arcade is made with its parent, so only Games should be listed; .hidden is expected to
  // be left out, and the .desktop file written next is not a folder.
  for (const char* folder : {"Quillmark", "Games/Arcade", ".hidden", "Office Tools"}) {
    ASSERT_TRUE(wxFileName::Mkdir(menu + "/" + folder, wxS_DIR_DEFAULT, wxPATH_MKDIR_FULL));
  }
  std::ofstream((menu + "/viewer.desktop").ToStdString()) << "[Desktop Entry]\n";

  EXPECT_EQ(Sorted(siCollectUserStartMenuFolders()),
            (std::vector<wxString>{"Games", "Office Tools", "Quillmark"}));
}

TEST(StartMenuFolders, MissingMenuFolderGivesEmptyList) {
  plat::testing::Sandbox sandbox;
  EXPECT_TRUE(siCollectUserStartMenuFolders().empty());
  // A path that does not exist also gives an empty list.
  EXPECT_TRUE(siCollectStartMenuFolders(sandbox.path("no/such")).empty());
}

}  // namespace
