/*
 * Runs the blockmeta and stubfetch programs from BIN_DIR as separate processes, against nginx or a
 * ScriptedServer, and checks exit codes, printed text and the files left behind. Run goes through
 * std::system with stdout and stderr redirected into out.txt, which Output and Printed read, so
 * each check applies to the latest run. Tests that interrupt a transfer start the same command
 * through plat::Process. They wait for a sign of progress, send SIGINT and then rerun to check
 * resumption. Plain downloads face scripts that cut answers short, change the entity or withhold
 * validators.
 */
#include <signal.h>
#include <sys/wait.h>

#include <cstdlib>
#include <regex>

#include "fixture.h"
#include "plat/diskfile.h"
#include "plat/process.h"
#include "rangescript.h"

namespace downloader::testing {
namespace {

class ToolsTest : public TransferTest {
 protected:
  // The skip sits in the shared SetUp, so a build with NO_STUBFETCH skips every test here,
  // blockmeta's included.
  void SetUp() override {
    TransferTest::SetUp();
#ifdef NO_STUBFETCH
    GTEST_SKIP() << "stubfetch is built with the stub's core, which this build leaves out";
#endif
  }

  // The command line that runs a tool with its output going to out.txt.
  std::string Command(const std::string& program, const std::string& arguments) const {
    // The shell applies the redirects, so both output streams land in out.txt, and each run
    // overwrites the file.
    return std::string(BIN_DIR) + "/" + program + " " + arguments + " > " + Path("out.txt") + " 2>&1";
  }
  // The program's exit code.
  int Run(const std::string& program, const std::string& arguments) {
    const int status = std::system(Command(program, arguments).c_str());
    // A program ended by a signal yields -1 instead of an exit code.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  std::string Output() const { return ReadFile(Path("out.txt")); }
  bool Printed(const std::string& text) const { return Output().find(text) != std::string::npos; }
};

TEST_F(ToolsTest, BlockmetaWritesTheMetaOfAFile) {
  // kBlockSize + 5 bytes give one full block and a 5-byte tail.
  const std::string content = RandomBytes(kBlockSize + 5, 40);
  WriteFile(Path("pkg.bin"), content);
  EXPECT_EQ(Run("blockmeta", Path("pkg.bin")), 0);
  EXPECT_TRUE(ReadFile(Path("pkg.bin.meta")) == MetaOf(content));
  // A second argument names the meta file instead of the default, which is the source name plus
  // .meta.
  EXPECT_EQ(Run("blockmeta", Path("pkg.bin") + " " + Path("other.meta")), 0);
  EXPECT_TRUE(ReadFile(Path("other.meta")) == MetaOf(content));

  // A source that does not exist exits with 1 and writes no meta.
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
  // Each case matches a substring of out.txt. Transfers print a Result line; the usage text
  // appears for --help with exit 0 and for a missing output path with exit 1. The empty case
  // checks that a 0-byte resource still creates its file.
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
  // The files are checked after the loop; each case writes its own target, so later cases do not
  // touch them.
  EXPECT_TRUE(ReadFile(Path("plain.bin")) == content);
  EXPECT_TRUE(ReadFile(Path("verified.bin")) == content);
  EXPECT_TRUE(std::filesystem::exists(Path("empty.bin")));
}

TEST_F(ToolsTest, StubfetchCutsAFailedPlainDownloadToWhatArrived) {
  const std::string content = RandomBytes(1000, 42);
  // Request 0 answers the one-byte probe naming a total of 1000. Request 1 is a 200 claiming 1000
  // bytes but sending 400, and later requests get 404, so the run fails and pkg.bin must hold
  // exactly the 400 bytes that arrived.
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


TEST_F(ToolsTest, StubfetchPlainNeedsTheSizeOfTheResource) {
  const std::string content = RandomBytes(1000, 43);
  struct Case {
    const char* name;
    std::string probeAnswer;  // to the first request, "Range: bytes=0-0"
  };
  const Case cases[] = {
      {"no Content-Range", Response(206, {"Content-Length: 1"}, content.substr(0, 1))},
      {"no total in the Content-Range",
       Response(206, {"Content-Range: bytes 0-0/*", "Content-Length: 1"}, content.substr(0, 1))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Only the probe answer is broken and later requests would be served properly, so the failure
    // can come only from the Content-Range check, and no file is created.
    ScriptedServer server([&](ServerConnection& connection, const SeenRequest& request, int index) {
      if (index == 0)
        connection.Send(c.probeAnswer);
      else
        AnswerRange(connection, request, {&content, "\"a\""});
    });

    EXPECT_EQ(Run("stubfetch", server.Url("/pkg.bin") + " " + Path("pkg.bin") + " --quiet"), 1);

    EXPECT_TRUE(Printed("answered a range request without a usable Content-Range")) << Output();
    EXPECT_FALSE(std::filesystem::exists(Path("pkg.bin")));
  }
}

TEST_F(ToolsTest, StubfetchPlainNeverSplicesTwoVersionsOfAFile) {
  const std::string first = RandomBytes(1000, 44);
  const std::string second = RandomBytes(1000, 45);
  // The file changes after the second request, which ends early.
  ScriptedServer server([&](ServerConnection& connection, const SeenRequest& request, int index) {
    // Requests 0 and 1 see version "a" and later ones see "b". ignoreRange is set when If-Range
    // names the other version, so a stale resume gets the whole new file as a 200.
    RangeAnswer answer = index < 2 ? RangeAnswer{&first, "\"a\""} : RangeAnswer{&second, "\"b\""};
    answer.ignoreRange = !IfRangeHolds(request, answer.entityTag);
    if (index == 1) answer.cutAfter = 400;
    AnswerRange(connection, request, answer);
  });
  const std::string arguments = server.Url("/pkg.bin") + " " + Path("pkg.bin") + " --quiet";

  EXPECT_EQ(Run("stubfetch", arguments), 1) << Output();
  // The run fails rather than joining version a's first 400 bytes to version b's rest, so the file
  // keeps only version a's bytes.
  EXPECT_TRUE(ReadFile(Path("pkg.bin")) == first.substr(0, 400));
  auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 3u);
  // The third request asked for the rest with If-Range "a", and the server answered with version b
  // whole, which ended the run with exit 1.
  EXPECT_EQ(requests[2].Header("range"), "bytes=400-999");
  EXPECT_EQ(requests[2].Header("if-range"), "\"a\"");

  // The next run finds the other version and starts again from its first byte.
  EXPECT_EQ(Run("stubfetch", arguments), 0) << Output();
  EXPECT_TRUE(ReadFile(Path("pkg.bin")) == second);
  requests = server.Requests();
  // The rerun's last request starts at byte 0, so it dropped version a's 400 bytes and fetched b
  // whole; no resume file is left after success.
  EXPECT_EQ(requests.back().Header("range"), "bytes=0-999");
  EXPECT_FALSE(std::filesystem::exists(Path("pkg.bin.resume")));
}

TEST_F(ToolsTest, StubfetchPlainResumesAcrossRunsWhileTheServerHasTheSameVersion) {
  const std::string content = RandomBytes(1000, 46);
  // The second case names the version only through Last-Modified, with an empty entity tag.
  const std::string date = "Tue, 15 Dec 2026 06:00:00 GMT";
  struct Case {
    const char* name;
    RangeAnswer answer;
    std::string validator;
  };
  const Case cases[] = {
      {"entity tag", {&content, "\"a\""}, "\"a\""},
      {"last modified date", {&content, "", false, std::string::npos, date}, date},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // failing is atomic because connection threads read it while the test thread clears it between
    // the two runs.
    std::atomic<bool> failing{true};
    ScriptedServer server([&](ServerConnection& connection, const SeenRequest& request, int index) {
      RangeAnswer answer = c.answer;
      // While failing, request 1 is cut at 400 bytes and every later request gets a 503, so the
      // first run ends with 400 bytes and the resume hint.
      if (failing && index == 1) answer.cutAfter = 400;
      if (failing && index >= 2)
        connection.Send(Response(503, {"Content-Length: 0"}));
      else
        AnswerRange(connection, request, answer);
    });
    // Removes the previous case's file, so each case starts with no partial download.
    std::filesystem::remove(Path("pkg.bin"));
    const std::string arguments = server.Url("/pkg.bin") + " " + Path("pkg.bin") + " --quiet";

    EXPECT_EQ(Run("stubfetch", arguments), 1);
    EXPECT_TRUE(Printed("failed: HTTP 503")) << Output();
    EXPECT_TRUE(Printed("the same command resumes the download")) << Output();
    EXPECT_TRUE(ReadFile(Path("pkg.bin")) == content.substr(0, 400));

    failing = false;
    EXPECT_EQ(Run("stubfetch", arguments), 0) << Output();
    EXPECT_TRUE(ReadFile(Path("pkg.bin")) == content);
    const auto requests = server.Requests();
    // The rerun resumes at 400 and sends the first run's validator as If-Range: the entity tag in
    // one case, the Last-Modified value in the other.
    EXPECT_EQ(requests.back().Header("range"), "bytes=400-999");
    EXPECT_EQ(requests.back().Header("if-range"), c.validator);
    EXPECT_FALSE(std::filesystem::exists(Path("pkg.bin.resume")));
  }
}

TEST_F(ToolsTest, StubfetchPlainGoesOnAfterCtrlCWhereTheLastRunStopped) {
  const std::string content = RandomBytes(1000, 52);
  std::atomic<bool> stalling{true};
  ScriptedServer server([&](ServerConnection& connection, const SeenRequest& request, int index) {
    RangeAnswer answer{&content, "\"a\""};
    // Request 1 sends 400 bytes and then holds the connection, so stubfetch waits with 400 bytes
    // written. Pause returns early once the server is destroyed.
    if (stalling && index == 1) {
      answer.cutAfter = 400;
      AnswerRange(connection, request, answer);
      connection.Pause(std::chrono::seconds(60));  // the rest never comes
      return;
    }
    AnswerRange(connection, request, answer);
  });
  const std::string arguments = server.Url("/pkg.bin") + " " + Path("pkg.bin") + " --quiet";
  // exec makes the shell replace itself with stubfetch, so the SIGINT sent to fetch.pid() reaches
  // stubfetch itself.
  plat::Process fetch = plat::Process::Start({"/bin/sh", "-c", "exec " + Command("stubfetch", arguments)});
  ASSERT_TRUE(fetch.valid());
  std::error_code error;
  // Waits up to 2000 times 5 ms for the file to reach 400 bytes. The error_code overload keeps a
  // file that does not exist yet from throwing.
  for (int i = 0; i < 2000 && std::filesystem::file_size(Path("pkg.bin"), error) != 400; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));

  ::kill(fetch.pid(), SIGINT);

  EXPECT_EQ(fetch.Wait(), 1);
  EXPECT_TRUE(Printed("the same command resumes the download")) << Output();
  EXPECT_TRUE(ReadFile(Path("pkg.bin")) == content.substr(0, 400));
  stalling = false;
  // With stalling cleared, the rerun is served in full, and its last request starts at byte 400,
  // where the interrupted run stopped.
  EXPECT_EQ(Run("stubfetch", arguments), 0) << Output();
  EXPECT_TRUE(ReadFile(Path("pkg.bin")) == content);
  EXPECT_EQ(server.Requests().back().Header("range"), "bytes=400-999");
}

TEST_F(ToolsTest, StubfetchCancelsWhileTheSizeProbeWaitsForAnAnswer) {
  ScriptedServer server([](ServerConnection& connection, const SeenRequest&, int) {
    // The script never answers, so the size probe is still waiting when SIGINT arrives.
    connection.Pause(std::chrono::seconds(60));  // never answers
  });
  plat::Process fetch = plat::Process::Start(
      {"/bin/sh", "-c",
       "exec " + Command("stubfetch", server.Url("/pkg.bin") + " " + Path("pkg.bin") +
                                          " --quiet --timeout 50")});
  ASSERT_TRUE(fetch.valid());
  // SIGINT is sent only after the server has recorded the probe, so the cancel hits a request that
  // is in flight.
  for (int i = 0; i < 2000 && server.Requests().empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_EQ(server.Requests().size(), 1u);

  ::kill(fetch.pid(), SIGINT);

  EXPECT_EQ(fetch.Wait(), 1);
  EXPECT_TRUE(Printed("Result: 0x80072EF1 (cancelled)")) << Output();
  // A cancel during the probe leaves no output file.
  EXPECT_FALSE(std::filesystem::exists(Path("pkg.bin")));
}

TEST_F(ToolsTest, StubfetchLeavesATargetThatAnotherTransferWritesAlone) {
  REQUIRE_NGINX(nginx);
  const std::string content = RandomBytes(kBlockSize + 3, 47);
  WriteFile(Path("www/pkg.bin"), content);
  WriteFile(Path("www/pkg.bin.meta"), MetaOf(content));
  WriteFile(Path("pkg.bin"), "another transfer's bytes");
  // pkg.bin stays open through plat::DiskFile for the whole test. In both modes stubfetch must
  // exit with 1 and leave the content untouched.
  plat::DiskFile other = plat::DiskFile::Open(Path("pkg.bin"), plat::DiskOpen::OpenAlways);
  ASSERT_TRUE(other.valid());
  for (const char* mode : {"", " --verified"}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(Run("stubfetch", nginx->Url("/pkg.bin") + " " + Path("pkg.bin") + " --quiet" + mode), 1);
    EXPECT_TRUE(Printed("stubfetch: " + Path("pkg.bin") + " is in use by another transfer")) << Output();
    EXPECT_EQ(ReadFile(Path("pkg.bin")), "another transfer's bytes");
  }
  // AccessLog with no count reads the log once; it must show that no request reached nginx in
  // either mode.
  EXPECT_TRUE(nginx->AccessLog().empty());
}

TEST_F(ToolsTest, StubfetchSaysWhatFailedInTheSystemsWords) {
  REQUIRE_NGINX(nginx);
  WriteFile(Path("www/pkg.bin"), RandomBytes(1000, 48));
  std::filesystem::create_directories(Path("folder"));
  // Every request gets a 302 back to /loop, so redirects never end and the client stops at its
  // limit.
  ScriptedServer loop([](ServerConnection& connection, const SeenRequest&, int) {
    connection.Send(Response(302, {"Location: /loop", "Content-Length: 0"}));
  });
  struct Case {
    const char* name;
    std::string arguments;
    std::string printed;
  };
  // The messages carry the system's own wording for each error. The first case uses --verified,
  // which fetches pkg.bin.meta first, a file nginx does not have.
  const Case cases[] = {
      {"no meta", nginx->Url("/pkg.bin") + " " + Path("a.bin") + " --verified",
       "stubfetch: The meta " + nginx->Url("/pkg.bin.meta") + " failed: HTTP 404"},
      {"not found", nginx->Url("/none.bin") + " " + Path("b.bin"),
       "stubfetch: " + nginx->Url("/none.bin") + " failed: HTTP 404"},
      {"a folder", nginx->Url("/pkg.bin") + " " + Path("folder"),
       "stubfetch: Cannot write " + Path("folder") + ": Is a directory"},
      {"a folder, verified", nginx->Url("/pkg.bin") + " " + Path("folder") + " --verified",
       "stubfetch: Cannot write " + Path("folder") + ": Is a directory"},
      {"in a missing folder", nginx->Url("/pkg.bin") + " " + Path("missing/pkg.bin"),
       "stubfetch: Cannot write " + Path("missing/pkg.bin") + ": No such file or directory"},
      {"redirect loop", loop.Url("/loop") + " " + Path("c.bin"), "Number of redirects hit maximum amount"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Run("stubfetch", c.arguments + " --quiet"), 1);
    EXPECT_TRUE(Printed(c.printed)) << Output();
  }
  // The failed downloads of a.bin and b.bin leave no file behind.
  EXPECT_FALSE(std::filesystem::exists(Path("a.bin")));
  EXPECT_FALSE(std::filesystem::exists(Path("b.bin")));
}

// A read-only file system of its own needs a mount namespace; skipped where none can be made.
TEST_F(ToolsTest, StubfetchSaysWhenTheTargetIsOnAReadOnlyFileSystem) {
  REQUIRE_NGINX(nginx);
  WriteFile(Path("www/pkg.bin"), RandomBytes(1000, 49));
  const std::string folder = Path("readonly");
  std::filesystem::create_directories(folder);
  const std::string fetch = std::string(BIN_DIR) + "/stubfetch " + nginx->Url("/pkg.bin") + " " +
                            folder + "/pkg.bin --quiet";
  // unshare --mount gives the shell its own mount namespace, where a read-only tmpfs covers the
  // folder. A failed mount exits with 99, which ends in the skip below.
  const std::string command = "unshare --mount sh -c 'mount -t tmpfs -o ro none " + folder +
                              " || exit 99; exec " + fetch + "' > " + Path("out.txt") + " 2>&1";
  const int status = std::system(command.c_str());
  const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  // Any code other than stubfetch's 0 or 1, such as 99 or a failure of unshare itself, means the
  // setup was not possible, so the test is skipped rather than failed.
  if (code != 0 && code != 1) GTEST_SKIP() << "no read-only mount at hand: " << Output();
  EXPECT_EQ(code, 1);
  EXPECT_TRUE(Printed("stubfetch: Cannot write " + folder + "/pkg.bin: Read-only file system")) << Output();
}

TEST_F(ToolsTest, StubfetchPromisesToResumeOnlyWhenARerunCan) {
  const std::string content = RandomBytes(2 * kBlockSize, 50);
  const std::string meta = MetaOf(content);
  struct Case {
    const char* name;
    std::string mode;
    std::function<void(ServerConnection&, const SeenRequest&, int)> script;
    std::string printed;
  };
  const Case cases[] = {
      {"verified, the file is gone", " --verified",
       [&](ServerConnection& connection, const SeenRequest& request, int) {
         // The verified case serves the meta but answers 404 for the file itself, so no rerun
         // could succeed.
         if (request.target == "/pkg.bin.meta")
           connection.Send(Response(200, {"Content-Length: " + std::to_string(meta.size())}, meta));
         else
           connection.Send(Response(404, {"Content-Length: 0"}));
       },
       "failed: HTTP 404"},
      {"plain, the server does not name the version", "",
       [&](ServerConnection& connection, const SeenRequest& request, int index) {
         // The plain case sends neither an entity tag nor Last-Modified and cuts request 1 at 400
         // bytes, so there is nothing a rerun could resume by.
         AnswerRange(connection, request, {&content, "", false, index == 1 ? 400 : std::string::npos});
       },
       "The download cannot be resumed: the server does not name the version; the same command "
       "starts again from the beginning."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptedServer server(c.script);
    std::filesystem::remove(Path("pkg.bin"));
    EXPECT_EQ(Run("stubfetch", server.Url("/pkg.bin") + " " + Path("pkg.bin") + " --quiet" + c.mode), 1);
    EXPECT_TRUE(Printed(c.printed)) << Output();
    // Neither output may contain "resumes", the word the resume hint uses.
    EXPECT_FALSE(Printed("resumes")) << Output();
  }
}

TEST_F(ToolsTest, StubfetchLogsTheStubLogsRecords) {
  REQUIRE_NGINX(nginx);
  WriteFile(Path("www/pkg.bin"), RandomBytes(1000, 51));
  EXPECT_EQ(Run("stubfetch", nginx->Url("/pkg.bin") + " " + Path("pkg.bin") + " --quiet --log " +
                                 Path("fetch.log")),
            0);
  std::istringstream log(ReadFile(Path("fetch.log")));
  // Each line must be one record: an 8-digit date and a time, a three-character right-aligned
  // number and TRACE in brackets, then Class::Method> and text.
  const std::regex record(R"(\[\d{8} \d{2}:\d{2}:\d{2} [ \d]{2}\d TRACE\] \w+::\w+> .+)");
  int lines = 0;
  // At least one line is required, so an empty log cannot pass.
  for (std::string line; std::getline(log, line); ++lines) EXPECT_TRUE(std::regex_match(line, record)) << line;
  EXPECT_GT(lines, 0);
}

}  // namespace
}  // namespace downloader::testing
