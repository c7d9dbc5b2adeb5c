#include <sys/wait.h>

#include <cstdlib>

#include "fixture.h"

namespace downloader::testing {
namespace {

class ToolsTest : public TransferTest {
 protected:
  // The program's exit code.
  int Run(const std::string& program, const std::string& arguments) {
    const std::string command = std::string(BIN_DIR) + "/" + program + " " + arguments + " > " +
                                Path("out.txt") + " 2>&1";
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
};

TEST_F(ToolsTest, BlockmetaWritesTheMetaOfAFile) {
  const std::string content = RandomBytes(kBlockSize + 5, 40);
  WriteFile(Path("pkg.bin"), content);
  EXPECT_EQ(Run("blockmeta", Path("pkg.bin")), 0);
  EXPECT_TRUE(ReadFile(Path("pkg.bin.meta")) == MetaOf(content));
  EXPECT_EQ(Run("blockmeta", Path("pkg.bin") + " " + Path("other.meta")), 0);
  EXPECT_TRUE(ReadFile(Path("other.meta")) == MetaOf(content));

  EXPECT_EQ(Run("blockmeta", Path("missing.bin")), 1);
  EXPECT_FALSE(std::filesystem::exists(Path("missing.bin.meta")));
  EXPECT_EQ(Run("blockmeta", "--help"), 0);
  EXPECT_NE(ReadFile(Path("out.txt")).find("Usage: blockmeta"), std::string::npos);
}

TEST_F(ToolsTest, StubfetchRunsATransferAndSaysHowItEnded) {
  REQUIRE_NGINX(nginx);
  const std::string content = RandomBytes(2 * kBlockSize + 3, 41);
  WriteFile(Path("www/pkg.bin"), content);
  WriteFile(Path("www/pkg.bin.meta"), MetaOf(content));
  WriteFile(Path("www/empty.bin"), "");
  struct Case {
    const char* name;
    std::string arguments;
    int exitCode;
    std::string printed;
  };
  const Case cases[] = {
      {"plain", nginx->Url("/pkg.bin") + " " + Path("plain.bin"), 0, "Result: 0x00000000"},
      {"verified", nginx->Url("/pkg.bin") + " " + Path("verified.bin") + " --verified --quiet", 0,
       "Result: 0x00000000"},
      {"empty", nginx->Url("/empty.bin") + " " + Path("empty.bin") + " --quiet", 0, "Result: 0x00000000"},
      {"not found", nginx->Url("/none.bin") + " " + Path("none.bin") + " --verified", 1,
       "Result: 0x80072EFB"},
      {"other scheme", "ftp://127.0.0.1/pkg.bin " + Path("ftp.bin"), 1, "Result: 0x80072EE5"},
      {"help", "--help", 0, "Usage: stubfetch"},
      {"missing file argument", nginx->Url("/pkg.bin"), 1, "Usage: stubfetch"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Run("stubfetch", c.arguments), c.exitCode);
    EXPECT_NE(ReadFile(Path("out.txt")).find(c.printed), std::string::npos) << ReadFile(Path("out.txt"));
  }
  EXPECT_TRUE(ReadFile(Path("plain.bin")) == content);
  EXPECT_TRUE(ReadFile(Path("verified.bin")) == content);
  EXPECT_TRUE(std::filesystem::exists(Path("empty.bin")));
}

TEST_F(ToolsTest, StubfetchCutsAFailedPlainDownloadToWhatArrived) {
  const std::string content = RandomBytes(1000, 42);
  ScriptedServer server([&](ServerConnection& connection, const SeenRequest&, int index) {
    if (index == 0)
      connection.Send(Response(206, {"Content-Range: bytes 0-0/1000", "Content-Length: 1"}, content.substr(0, 1)));
    else if (index == 1)
      connection.Send(Response(200, {"Content-Length: 1000"}, content.substr(0, 400)));
    else
      connection.Send(Response(404, {"Content-Length: 0"}));
  });
  EXPECT_EQ(Run("stubfetch", server.Url("/pkg.bin") + " " + Path("pkg.bin") + " --quiet"), 1);
  EXPECT_TRUE(ReadFile(Path("pkg.bin")) == content.substr(0, 400));
}

}  // namespace
}  // namespace downloader::testing
