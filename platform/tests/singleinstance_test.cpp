// One instance per user: the lock, where it lives, and the activation socket, with real
// processes (flock(1)) and real sockets.
#include "plat/singleinstance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>

#include "../src/singleinstance_peer.h"
#include "plat/process.h"
#include "sandbox.h"

namespace plat {
namespace {

namespace fs = std::filesystem;

// The sandbox's run folder is XDG_RUNTIME_DIR. fallbackDir builds the name, a dash and the user id
// under TMPDIR; for uid 1000 that is <root>/tmp/StubMutex-1000.
class SingleInstanceTest : public ::testing::Test {
 public:  // the folder cases below prepare the fixture
  // Setting the runtime folder to 0700 makes it private by default, whatever mode
  // create_directories left it with.
  void SetUp() override { chmod(runtimeDir().c_str(), 0700); }
  std::string runtimeDir() const { return sandbox_.path("run"); }
  std::string fallbackDir(const std::string& name) const {
    return sandbox_.path("tmp") + "/" + name + "-" + std::to_string(getuid());
  }
  // Whether another process can take the lock file at `path` right now.
  static bool OtherProcessCanLock(const std::string& path) {
    // flock(1) exits nonzero with --nonblock when the file is already locked. A separate process
    // opens the file on its own, so a lock held through this process's open conflicts with it.
    return RunShell("flock --nonblock '" + path + "' true") == 0;
  }

  testing::Sandbox sandbox_;
};

TEST_F(SingleInstanceTest, SecondHolderIsToldTheLockExists) {
  const std::string lockFile = runtimeDir() + "/StubMutex.lock";
  // exists starts true so the next check shows that TryAcquire wrote false.
  bool exists = true;
  auto first = InstanceLock::TryAcquire("StubMutex", &exists);
  ASSERT_TRUE(first);
  EXPECT_FALSE(exists);
  EXPECT_FALSE(OtherProcessCanLock(lockFile));

  // A second acquire in the same process also fails and reports the lock as existing.
  auto second = InstanceLock::TryAcquire("StubMutex", &exists);
  EXPECT_FALSE(second);
  EXPECT_TRUE(exists);

  // The move must hand the held lock over, so resetting the moved-from optional may not release
  // it.
  InstanceLock moved = std::move(*first);
  first.reset();
  EXPECT_FALSE(OtherProcessCanLock(lockFile)) << "a moved-from lock released the lock";
  {
    // Destroying the last owner at the end of this block releases the lock, so both another
    // process and a new TryAcquire succeed.
    InstanceLock gone = std::move(moved);
  }
  EXPECT_TRUE(OtherProcessCanLock(lockFile));
  EXPECT_TRUE(InstanceLock::TryAcquire("StubMutex", &exists));
}

// Where the lock goes: the runtime folder when it is private, else a private folder of our own
// in the temporary folder; a folder someone else could have prepared is not used.
struct FolderCase {
  const char* name;
  // Runs after SetUp to change modes, links or variables; the sandbox restores the variables at
  // teardown.
  void (*prepare)(SingleInstanceTest&);
  // Where the lock must end up, or Refused when no lock may be given.
  enum { RuntimeDir, Fallback, Refused } where;
};

class LockFolderTest : public SingleInstanceTest, public ::testing::WithParamInterface<FolderCase> {};

TEST_P(LockFolderTest, IsPrivate) {
  GetParam().prepare(*this);
  bool exists = true;
  auto lock = InstanceLock::TryAcquire("StubMutex", &exists);
  // Every case, Refused included, must report no existing lock.
  EXPECT_FALSE(exists);
  switch (GetParam().where) {
    case FolderCase::RuntimeDir:
      ASSERT_TRUE(lock);
      EXPECT_TRUE(fs::exists(runtimeDir() + "/StubMutex.lock"));
      break;
    case FolderCase::Fallback: {
      ASSERT_TRUE(lock);
      EXPECT_TRUE(fs::exists(fallbackDir("StubMutex") + "/StubMutex.lock"));
      struct stat st {};
      // lstat does not follow a link, so the 0700 check applies to the folder itself.
      ASSERT_EQ(lstat(fallbackDir("StubMutex").c_str(), &st), 0);
      EXPECT_EQ(st.st_mode & 07777, 0700u);
      break;
    }
    case FolderCase::Refused:
      EXPECT_FALSE(lock);
      break;
  }
  // In the link cases elsewhere is the real target, so a lock file there would mean a link was
  // followed.
  EXPECT_FALSE(fs::exists(sandbox_.path("elsewhere/StubMutex.lock"))) << "the lock went through a link";
}

void MakePrivateFolder(const std::string& path) {
  fs::create_directories(path);
  chmod(path.c_str(), 0700);
}

const FolderCase kFolderCases[] = {
    {"PrivateRuntimeFolder", [](SingleInstanceTest&) {}, FolderCase::RuntimeDir},
    {"RuntimeFolderOpenToOthers", [](SingleInstanceTest& t) { chmod(t.runtimeDir().c_str(), 0755); },
     FolderCase::Fallback},
    {"NoRuntimeFolder", [](SingleInstanceTest&) { unsetenv("XDG_RUNTIME_DIR"); }, FolderCase::Fallback},
    {"RuntimeFolderIsALink",
     [](SingleInstanceTest& t) {
       MakePrivateFolder(t.sandbox_.path("elsewhere"));
       // The runtime variable then names a link to a private folder, and the expected result is
       // the fallback.
       fs::create_directory_symlink(t.sandbox_.path("elsewhere"), t.sandbox_.path("link-run"));
       setenv("XDG_RUNTIME_DIR", t.sandbox_.path("link-run").c_str(), 1);
     },
     FolderCase::Fallback},
    {"FallbackOpenToOthers",
     [](SingleInstanceTest& t) {
       unsetenv("XDG_RUNTIME_DIR");
       fs::create_directories(t.fallbackDir("StubMutex"));
       // A fallback folder open to everyone, as if prepared by another user, is refused.
       chmod(t.fallbackDir("StubMutex").c_str(), 0777);
     },
     FolderCase::Refused},
    {"FallbackIsALink",
     [](SingleInstanceTest& t) {
       unsetenv("XDG_RUNTIME_DIR");
       MakePrivateFolder(t.sandbox_.path("elsewhere"));
       fs::create_directory_symlink(t.sandbox_.path("elsewhere"), t.fallbackDir("StubMutex"));
     },
     FolderCase::Refused},
};
// The last argument names each test after FolderCase::name, for example
// Folders/LockFolderTest.IsPrivate/NoRuntimeFolder.
INSTANTIATE_TEST_SUITE_P(Folders, LockFolderTest, ::testing::ValuesIn(kFolderCases),
                         [](const ::testing::TestParamInfo<FolderCase>& param) { return param.param.name; });

TEST_F(SingleInstanceTest, ActivationRequestReachesTheListener) {
  // The counter is atomic, so increments from the callback and reads here need no other
  // synchronization.
  std::atomic<int> activations{0};
  auto listener = ActivationListener::Listen("StubWindow", [&] { ++activations; });
  ASSERT_TRUE(listener);
  EXPECT_TRUE(fs::exists(runtimeDir() + "/StubWindow.socket"));
  // The answer comes after the callback ran.
  EXPECT_TRUE(RequestActivation("StubWindow"));
  EXPECT_EQ(activations.load(), 1);
  EXPECT_TRUE(RequestActivation("StubWindow"));
  EXPECT_EQ(activations.load(), 2);
  // A name with no listener yields false instead of a wait.
  EXPECT_FALSE(RequestActivation("OtherWindow"));

  listener.reset();
  EXPECT_FALSE(fs::exists(runtimeDir() + "/StubWindow.socket"));
  // After the listener is gone its socket file is removed, and requests fail without reaching the
  // callback.
  EXPECT_FALSE(RequestActivation("StubWindow"));
  EXPECT_EQ(activations.load(), 2);
}

// A raw client on the listener's socket; -1 when it cannot connect.
int ConnectRaw(const std::string& path) {
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // At most size minus one bytes are copied, so the zeroed last byte stays as the terminator.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

TEST_F(SingleInstanceTest, OnlyTheActivationLineIsAnswered) {
  std::atomic<int> activations{0};
  auto listener = ActivationListener::Listen("StubWindow", [&] { ++activations; });
  ASSERT_TRUE(listener);
  // The requests are a wrong word, the right word with extra text, a 200-byte line and an
  // unfinished word without a newline.
  const std::string requests[] = {"hello\n", "activate now\n", std::string(200, 'a') + "\n", "activat"};
  for (const auto& request : requests) {
    const int fd = ConnectRaw(runtimeDir() + "/StubWindow.socket");
    ASSERT_GE(fd, 0);
    ASSERT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
    // Closing the write side gives the listener end of input instead of leaving it waiting for
    // more.
    shutdown(fd, SHUT_WR);
    char answer[8];
    EXPECT_LE(recv(fd, answer, sizeof answer, 0), 0) << "answered " << request;  // closed, maybe reset
    close(fd);
  }
  // None of the malformed requests ran the callback, and the listener still answers a correct
  // request afterwards.
  EXPECT_EQ(activations.load(), 0);
  EXPECT_TRUE(RequestActivation("StubWindow"));
  EXPECT_EQ(activations.load(), 1);
}

// A dead instance leaves its socket behind: requests fail at once, and the next instance's
// listener takes the name over.
TEST_F(SingleInstanceTest, StaleSocketIsReplaced) {
  const std::string path = runtimeDir() + "/StubWindow.socket";
  {
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
    // bind creates the socket file, and closing without listen leaves a file that refuses
    // connections.
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    close(fd);  // the file stays, nobody listens
  }
  EXPECT_FALSE(RequestActivation("StubWindow"));
  std::atomic<int> activations{0};
  // Listen must succeed even though a file already has this name.
  auto listener = ActivationListener::Listen("StubWindow", [&] { ++activations; });
  ASSERT_TRUE(listener);
  EXPECT_TRUE(RequestActivation("StubWindow"));
  EXPECT_EQ(activations.load(), 1);
}

// A client that connects and says nothing does not keep the listener from stopping.
TEST_F(SingleInstanceTest, SilentClientDoesNotHoldTheListener) {
  auto listener = ActivationListener::Listen("StubWindow", [] {});
  ASSERT_TRUE(listener);
  const int fd = ConnectRaw(runtimeDir() + "/StubWindow.socket");
  ASSERT_GE(fd, 0);
  listener.reset();  // returns: the wait for the request line is cancelled
  close(fd);
  // The socket file is removed even though a client was still connected.
  EXPECT_FALSE(fs::exists(runtimeDir() + "/StubWindow.socket"));
}

TEST(AnswersPeer, OnlyOurOwnUser) {
  struct Case {
    uid_t peer;
    uid_t self;
    bool answered;
  };
  // Only an exact match of peer and own uid is answered; root gets no exception in either
  // direction.
  const Case cases[] = {{1000, 1000, true}, {1001, 1000, false}, {0, 1000, false}, {0, 0, true}, {1000, 0, false}};
  // AnswersPeer takes plain uids, so the rule is tested without a second user account.
  for (const auto& c : cases) EXPECT_EQ(detail::AnswersPeer(c.peer, c.self), c.answered) << c.peer << " " << c.self;
}

}  // namespace
}  // namespace plat
