/*
 * Tests writing and reading desktop-entry shell links inside a fresh Sandbox per test. It checks
 * the exact text and mode of a written file, and that every field survives a save and load even
 * with quotes, backslashes, spaces and line breaks. It also checks that documents and folders open
 * through xdg-open while programs run directly, that failures come back false or empty, and that
 * entries from other writers are parsed.
 */
#include "plat/shelllink.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "sandbox.h"

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Compares the six fields the RoundTrips cases set; it is found unqualified by the tests in this
// anonymous namespace.
bool operator==(const plat::ShellLink& a, const plat::ShellLink& b) {
  return a.target == b.target && a.arguments == b.arguments && a.workingDir == b.workingDir &&
         a.name == b.name && a.icon == b.icon && a.description == b.description;
}

class ShellLinkTest : public ::testing::Test {
 protected:
  // Makes a file with owner-only rwx permissions; DocumentsOpenWithTheDesktopHandler expects such
  // a target to appear in Exec as is.
  std::string Program(const std::string& rel) {
    std::string path = sandbox.path(rel);
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "#!/bin/sh\n";
    fs::permissions(path, fs::perms::owner_all);
    return path;
  }
  // A plain file without execute permission; the tests expect it to be opened through xdg-open.
  std::string Document(const std::string& rel) {
    std::string path = sandbox.path(rel);
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path) << "text\n";
    return path;
  }

  plat::testing::Sandbox sandbox;
  // sandbox is declared before linkFile, so it is constructed first and this initializer can
  // already call sandbox.path.
  std::string linkFile = sandbox.path("home/Desktop/App.desktop");
  // FailuresAreReported shows saving into a missing folder fails, so Desktop is created before
  // each test.
  void SetUp() override { fs::create_directories(sandbox.path("home/Desktop")); }
};

TEST_F(ShellLinkTest, ExtensionIsDesktop) { EXPECT_STREQ(plat::ShellLinkExtension(), "desktop"); }

TEST_F(ShellLinkTest, WritesAnExecutableDesktopEntry) {
  plat::ShellLink link;
  link.target = Program("opt/My App/app.exe");
  link.workingDir = sandbox.path("opt/My App");
  ASSERT_TRUE(plat::SaveShellLink(link, linkFile));
  // Name=App appears although link.name is empty, so it matches the link file's base name. The
  // target containing a space is quoted, and the empty arguments, icon and description leave no
  // line.
  EXPECT_EQ(ReadFile(linkFile), "[Desktop Entry]\n"
                                "Type=Application\n"
                                "Name=App\n"
                                "Exec=\"" + link.target + "\"\n"
                                "Path=" + link.workingDir + "\n");
  struct stat st {};
  ASSERT_EQ(stat(linkFile.c_str(), &st), 0);
  // Masking with 07777 keeps only the permission bits; the entry must come out as rwxr-xr-x.
  EXPECT_EQ(st.st_mode & 07777, 0755u);
}

TEST_F(ShellLinkTest, RoundTrips) {
  // The cases cover only a name set, spaces in every path, and shell and entry specials ($,
  // backtick, %, backslash, newline, tab, a leading blank). They also cover a document and a
  // target that does not exist yet.
  const plat::ShellLink cases[] = {
      {Program("opt/app/run"), "", "", "Run", "", ""},
      {Program("opt/My App/run"), "--flag \"two words\"", sandbox.path("opt/My App"),
       "My App", "/usr/share/icons/app.png", "Starts My App"},
      {Program("opt/odd $name`x`/100%\\run"), "a\\b \"c\\\"d\" %u", " leading blank",
       "Line\nbreak", "", "tab\there"},
      {Document("docs/read me.txt"), "", sandbox.path("docs"), "Read me", "", ""},
      {sandbox.path("opt/not yet there"), "", "", "Later", "", ""},
  };
  for (const auto& link : cases) {
    // Every case overwrites the same linkFile.
    ASSERT_TRUE(plat::SaveShellLink(link, linkFile)) << link.target;
    auto loaded = plat::LoadShellLink(linkFile);
    ASSERT_TRUE(loaded) << link.target;
    EXPECT_TRUE(*loaded == link) << ReadFile(linkFile);
  }
}

TEST_F(ShellLinkTest, DocumentsOpenWithTheDesktopHandler) {
  // A document or folder is expected behind xdg-open, while an executable or a not-yet-existing
  // path appears in Exec directly.
  const struct {
    std::string target;
    std::string exec;
  } cases[] = {
      {Document("docs/guide.pdf"), "xdg-open " + sandbox.path("docs/guide.pdf")},
      {sandbox.path("docs"), "xdg-open " + sandbox.path("docs")},
      {Program("opt/app/run"), sandbox.path("opt/app/run")},
      {sandbox.path("opt/app/later"), sandbox.path("opt/app/later")},
  };
  for (const auto& c : cases) {
    plat::ShellLink link;
    link.target = c.target;
    ASSERT_TRUE(plat::SaveShellLink(link, linkFile));
    // Searching with a newline on both sides makes the whole Exec line match, not just a prefix.
    EXPECT_NE(ReadFile(linkFile).find("\nExec=" + c.exec + "\n"), std::string::npos)
        << ReadFile(linkFile);
  }
}

TEST_F(ShellLinkTest, FailuresAreReported) {
  plat::ShellLink link;
  link.target = Program("opt/app/run");
  // The missing folder is never created, so saving and loading there both fail.
  EXPECT_FALSE(plat::SaveShellLink(link, sandbox.path("missing/App.desktop")));
  EXPECT_FALSE(plat::LoadShellLink(sandbox.path("missing/App.desktop")));
  // A file without a [Desktop Entry] group loads as empty.
  std::ofstream(linkFile) << "not a desktop entry\n";
  EXPECT_FALSE(plat::LoadShellLink(linkFile));
}

TEST_F(ShellLinkTest, ReadsEntriesOfOtherWriters) {
  // The text mixes a comment, a CRLF group header, blanks around '=', a localized Name key, the %F
  // field code and a later group with its own Exec.
  std::ofstream(linkFile) << "# a comment\n"
                             "[Desktop Entry]\r\n"
                             "Name = Editor\n"
                             "Name[de]=Bearbeiter\n"
                             "Exec=/usr/bin/editor --new-window %F\n"
                             "[Desktop Action New]\n"
                             "Exec=/usr/bin/other\n";
  auto link = plat::LoadShellLink(linkFile);
  ASSERT_TRUE(link);
  EXPECT_EQ(link->name, "Editor");
  // The expected values show target and arguments split out of Exec with %F dropped, and the Exec
  // of the later group ignored.
  EXPECT_EQ(link->target, "/usr/bin/editor");
  EXPECT_EQ(link->arguments, "--new-window");
}

}  // namespace
