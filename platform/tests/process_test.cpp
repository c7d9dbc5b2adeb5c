/*
 * Exercises the plat process functions: starting children from an argument list or a command line,
 * exit codes and signals, the working folder, inherited descriptors and signal masks, waiting on
 * processes that are not children, and Windows-style command-line splitting and joining. The
 * ProcessTest fixture saves PATH at construction and puts it back on destruction, because the
 * document-opening and elevation tests point PATH at the sandbox's own bin folder. FakeTool places
 * recording scripts in that folder, and AppearsSoon polls for their output file, since those
 * programs are started without being waited for.
 */
#include "plat/process.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "sandbox.h"
#include "testfiles.h"

namespace {

namespace fs = std::filesystem;

using plat::testing::ReadFile;

// For programs that run on without us: waits (boundedly) until they have left their trace.
bool AppearsSoon(const std::string& path) {
  // Polls 200 times at 50 ms, so it gives up after about ten seconds and then reports whether the
  // file exists.
  for (int i = 0; i < 200 && !fs::exists(path); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  return fs::exists(path);
}

class ProcessTest : public ::testing::Test {
 protected:
  // Restores PATH even when a test failed after setting it to the sandbox bin folder.
  ~ProcessTest() override { setenv("PATH", savedPath.c_str(), 1); }

  // A script on its own PATH folder that records its arguments, standing in for a system tool.
  std::string FakeTool(const std::string& name) {
    fs::create_directories(sandbox.path("bin"));
    std::string tool = sandbox.path("bin/" + name);
    // The script writes to a .tmp file and then renames it, so AppearsSoon sees the .out file only
    // once it is complete; mv is given as /bin/mv because PATH may hold nothing but the sandbox
    // bin folder.
    std::ofstream(tool) << "#!/bin/sh\nprintf '%s\\n' \"$@\" > \"" << sandbox.path(name + ".out")
                        << ".tmp\" && /bin/mv \"" << sandbox.path(name + ".out") << ".tmp\" \""
                        << sandbox.path(name + ".out") << "\"\n";
    fs::permissions(tool, fs::perms::owner_all);
    return tool;
  }

  // Read before any test changes PATH, with a fallback when PATH is unset.
  const std::string savedPath = std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin:/bin";
  plat::testing::Sandbox sandbox;
};

TEST_F(ProcessTest, ExitCodesAndSignals) {
  const struct {
    const char* script;
    int expected;
  } cases[] = {
      {"exit 0", 0},
      {"exit 3", 3},
      {"exit 255", 255},
      {"kill -TERM $$", 128 + SIGTERM},
      {"kill -KILL $$", 128 + SIGKILL},
  };
  // A signal death is reported shell-style as 128 plus the signal number: SIGTERM (15) gives 143
  // and SIGKILL (9) gives 137.
  for (const auto& c : cases) {
    auto process = plat::Process::Start({"sh", "-c", c.script});
    ASSERT_TRUE(process.valid()) << c.script;
    EXPECT_EQ(process.Wait(), c.expected) << c.script;
    EXPECT_EQ(process.Wait(), c.expected) << "a second wait gives the same code";
  }
}

TEST_F(ProcessTest, StartsInTheWorkingFolder) {
  // The space in the folder name checks that the working folder is not split into words.
  std::string work = sandbox.path("work dir");
  fs::create_directory(work);
  EXPECT_EQ(plat::RunAndWait({"sh", "-c", "pwd > where.txt"}, work), 0);
  EXPECT_EQ(ReadFile(work + "/where.txt"), work + "\n");
}

TEST_F(ProcessTest, ArgumentsArriveUnchanged) {
  std::string out = sandbox.path("args.txt");
  std::vector<std::string> args = {"two words", "\"quoted\"", "$HOME", "", "back\\slash"};
  // With sh -c, the first argument after the script becomes $0, so the output path sits there and
  // "$@" holds exactly the test arguments, including the empty one.
  std::vector<std::string> argv = {"sh", "-c", "printf '%s\\n' \"$@\" > \"$0\"", out};
  argv.insert(argv.end(), args.begin(), args.end());
  EXPECT_EQ(plat::RunAndWait(argv), 0);
  EXPECT_EQ(ReadFile(out), "two words\n\"quoted\"\n$HOME\n\nback\\slash\n");
}

TEST_F(ProcessTest, ChildInheritsNoHandlesAndNoBlockedSignals) {
  int fd = open("/dev/null", O_RDONLY);  // deliberately without close-on-exec
  ASSERT_GE(fd, 0);
  sigset_t term;
  sigset_t old;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  // SIGTERM stays blocked here while the children start, so the second child dies with 143 only if
  // its signal mask was cleared.
  pthread_sigmask(SIG_BLOCK, &term, &old);
  std::string fdPath = "/proc/self/fd/" + std::to_string(fd);
  // /proc/self refers to the shell, so this succeeds only if the descriptor number is not open in
  // the child.
  EXPECT_EQ(plat::RunAndWait({"sh", "-c", "test ! -e " + fdPath}), 0);
  EXPECT_EQ(plat::RunAndWait({"sh", "-c", "kill -TERM $$; exit 0"}), 128 + SIGTERM);
  // Restores the mask and closes the descriptor so that later tests start from the usual state.
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  close(fd);
}

TEST_F(ProcessTest, FailedStarts) {
  EXPECT_FALSE(plat::Process::Start({}).valid());
  // Each of these fails to start: an empty argument list, a program not on PATH, and a working
  // folder that does not exist.
  EXPECT_FALSE(plat::Process::Start({"no-such-program-here"}).valid());
  EXPECT_FALSE(plat::Process::Start({"sh", "-c", "exit 0"}, sandbox.path("missing")).valid());
  EXPECT_EQ(plat::RunAndWait({"/no/such/program"}), -1);
  plat::Process none;
  EXPECT_EQ(none.Wait(), std::nullopt);
}

TEST_F(ProcessTest, TryWaitSeesARunningThenAnEndedProcess) {
  auto process = plat::Process::Start({"sleep", "60"});
  ASSERT_TRUE(process.valid());
  EXPECT_EQ(process.TryWait(), std::nullopt);
  ASSERT_EQ(kill(process.pid(), SIGKILL), 0);
  EXPECT_EQ(process.Wait(), 128 + SIGKILL);
  // After Wait has reaped the child, TryWait returns the same stored code instead of nullopt.
  EXPECT_EQ(process.TryWait(), 128 + SIGKILL);
}

TEST_F(ProcessTest, MovedProcessKeepsTheChild) {
  auto first = plat::Process::Start({"sh", "-c", "exit 9"});
  plat::Process second = std::move(first);
  EXPECT_FALSE(first.valid());
  EXPECT_EQ(second.Wait(), 9);
}

TEST_F(ProcessTest, WaitsForAProcessThatIsNotItsChild) {
  // The shell starts a grandchild, reports its id and ends; the grandchild ends after a file
  // appears, so the wait can only return after the test made that file.
  const std::string go = sandbox.path("go");
  const std::string pidFile = sandbox.path("pid");
  // The background subshell's id is written from $!, and the outer shell ends at once, so by the
  // time it is read the grandchild is no longer a child of this process.
  ASSERT_EQ(plat::RunShell("(while [ ! -e '" + go + "' ]; do sleep 0.05; done) >/dev/null 2>&1 & "
                           "echo $! > '" + pidFile + "'"),
            0);
  ASSERT_TRUE(AppearsSoon(pidFile));
  const int pid = std::stoi(ReadFile(pidFile));
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    std::ofstream(go) << "";
  });
  // Returns only after the release thread has created the go file and the grandchild's loop has
  // seen it.
  plat::WaitForProcessExit(pid);
  EXPECT_TRUE(fs::exists(go)) << "the wait returned before the process ended";
  release.join();
}

TEST_F(ProcessTest, WaitingForNoProcessReturnsAtOnce) {
  auto ended = plat::Process::Start({"sh", "-c", "exit 0"});
  ASSERT_TRUE(ended.valid());
  const int pid = ended.pid();
  ended.Wait();
  // Each id here is either already reaped or not a process; if any of them blocked, the test would
  // hang.
  for (int gone : {pid, 0, -1, -pid}) plat::WaitForProcessExit(gone);
  EXPECT_EQ(plat::CurrentProcessId(), getpid());
}

TEST_F(ProcessTest, AProgramStartedWithACommandLineGetsItsTokensAndTheText) {
  const std::string out = sandbox.path("seen");
  // The program token of the text is not an argument; the text travels as it is.
  const std::string line = R"(ignored -c "printf '%s|%s' \"$0\" \"$PLAT_COMMAND_LINE\" > )" + out + "\"";
  // The expected output shows that $0 is the given program path rather than the line's first
  // token, and that the whole line is handed over unchanged in PLAT_COMMAND_LINE.
  auto process = plat::Process::StartWithCommandLine("/bin/sh", line, sandbox.root());
  ASSERT_TRUE(process.valid());
  EXPECT_EQ(process.Wait(), 0);
  EXPECT_EQ(ReadFile(out), "/bin/sh|" + line);
}

TEST_F(ProcessTest, OwnCommandLine) {
  const struct {
    const char* given;  // PLAT_COMMAND_LINE, nullptr: not set
    std::vector<std::string> argv;
    std::string line;
  } cases[] = {
      {nullptr, {"/opt/stub"}, "/opt/stub"},
      {nullptr, {"/my files/stub", "a b", ""}, R"("/my files/stub" "a b" "")"},
      {nullptr, {"stub", R"(passthrough="/a /b")", R"(k="")"}, R"(stub passthrough="/a /b" k="")"},
      {nullptr, {"stub", R"(x="y"z")", R"(="v")", R"(a1="v")"},
       R"(stub "x=\"y\"z\"" "=\"v\"" "a1=\"v\"")"},
      {R"( run=1 shortcut="/a b/stub")", {"/tmp/1a/stub", "run=1", "shortcut=/a b/stub"},
       R"( run=1 shortcut="/a b/stub")"},
      {R"( run=1 other)", {"/tmp/1a/stub", "run=1"}, "/tmp/1a/stub run=1"},  // not its split
  };
  for (const auto& c : cases) {
    // Set only for cases that give it; because the call removes the variable, the nullptr cases
    // see none.
    if (c.given) setenv("PLAT_COMMAND_LINE", c.given, 1);
    std::vector<char*> argv;
    for (const auto& a : c.argv) argv.push_back(const_cast<char*>(a.c_str()));
    // Going by the cases, a given line is used only when it splits into the same arguments after
    // the program; " run=1 other" splits to other than {"run=1"}, so the line is rebuilt by
    // joining argv.
    EXPECT_EQ(plat::OwnCommandLine(static_cast<int>(argv.size()), argv.data()), c.line) << c.line;
    EXPECT_EQ(std::getenv("PLAT_COMMAND_LINE"), nullptr) << "later programs do not see it";
  }
}

TEST_F(ProcessTest, RunShellUsesTheShell) {
  EXPECT_EQ(plat::RunShell("test \"$(echo a b | wc -w)\" -eq 2"), 0);
  EXPECT_EQ(plat::RunShell("exit 42"), 42);
}

TEST_F(ProcessTest, OpenDocumentHandsTheAddressToXdgOpen) {
  setenv("PATH", sandbox.path("bin").c_str(), 1);
  // PATH now holds only the empty sandbox bin folder, so xdg-open cannot be found and the call
  // fails.
  EXPECT_FALSE(plat::OpenDocument("https://example.invalid/"));

  FakeTool("xdg-open");
  EXPECT_TRUE(plat::OpenDocument("/some/read me.txt"));
  // OpenDocument does not wait for xdg-open, hence the polling.
  ASSERT_TRUE(AppearsSoon(sandbox.path("xdg-open.out")));
  EXPECT_EQ(ReadFile(sandbox.path("xdg-open.out")), "/some/read me.txt\n");
}

TEST_F(ProcessTest, StartElevatedGoesThroughPkexec) {
  std::string program = FakeTool("program");
  if (geteuid() == 0) {
    // An administrator already: the program runs directly.
    EXPECT_TRUE(plat::StartElevated({program, "a b"}));
    ASSERT_TRUE(AppearsSoon(sandbox.path("program.out")));
    EXPECT_EQ(ReadFile(sandbox.path("program.out")), "a b\n");
  } else {
    FakeTool("pkexec");
    setenv("PATH", sandbox.path("bin").c_str(), 1);
    EXPECT_TRUE(plat::StartElevated({"program", "a b"}));
    ASSERT_TRUE(AppearsSoon(sandbox.path("pkexec.out")));
    // pkexec receives the program's absolute path, found through PATH, followed by the arguments.
    EXPECT_EQ(ReadFile(sandbox.path("pkexec.out")), program + "\na b\n");
  }
}

struct SplitCase {
  const char* line;
  std::vector<std::string> args;
};

TEST(CommandLineTest, SplitsLikeWindows) {
  const SplitCase cases[] = {
      {"", {}},
      {"prog", {"prog"}},
      {"prog a b  c ", {"prog", "a", "b", "c"}},
      {"prog\ta\t\tb", {"prog", "a", "b"}},
      // The classic examples.
      {R"(prog "abc" d e)", {"prog", "abc", "d", "e"}},
      {R"(prog a\\\b d"e f"g h)", {"prog", R"(a\\\b)", "de fg", "h"}},
      {R"(prog a\\\"b c d)", {"prog", R"(a\"b)", "c", "d"}},
      {R"(prog a\\\\"b c" d e)", {"prog", R"(a\\b c)", "d", "e"}},
      {R"(prog a"b"" c d)", {"prog", R"(ab")", "c", "d"}},
      // "" inside quotes gives a quote and ends the quoted part; alone it is an empty argument.
      {R"(prog "a""b c")", {"prog", R"(a"b)", "c"}},
      {R"(prog "" x)", {"prog", "", "x"}},
      {R"(prog a\)", {"prog", R"(a\)"}},
      // The program name: up to the next quote, backslashes literal; what follows starts anew.
      {R"("C:\Program Files\App\app.exe" /S)", {R"(C:\Program Files\App\app.exe)", "/S"}},
      {R"("C:\dir\"x y)", {R"(C:\dir\)", "x", "y"}},
      {R"(C:\a\"b c)", {R"(C:\a\"b)", "c"}},
      {R"("unterminated name)", {"unterminated name"}},
      {" prog a", {"", "prog", "a"}},
  };
  // For example, a\\\"b: three backslashes before a quote give one backslash and a literal quote,
  // hence a\"b.
  for (const auto& c : cases) EXPECT_EQ(plat::SplitCommandLine(c.line), c.args) << c.line;
}

TEST(CommandLineTest, JoinIsTheInverseOfSplit) {
  const std::vector<std::vector<std::string>> cases = {
      {"prog"},
      {"C:\\Program Files\\App\\app.exe", "/S", "/D=C:\\Target Dir"},
      {"prog", "", "two words", "tab\there"},
      {"prog", "say \"hi\"", "\"", "\"\""},
      {"prog", "trailing\\", "trailing dir\\", "a\\\\\"b", "\\\\server\\share"},
      {"", "x"},
  };
  for (const auto& args : cases) {
    std::string line = plat::JoinCommandLine(args);
    // Each case checks the round trip, including an empty program name, trailing backslashes and
    // quote-only arguments.
    EXPECT_EQ(plat::SplitCommandLine(line), args) << line;
  }
  // Only the argument containing a space is quoted here.
  EXPECT_EQ(plat::JoinCommandLine({"app.exe", "a b", "c"}), R"(app.exe "a b" c)");
}

}  // namespace
