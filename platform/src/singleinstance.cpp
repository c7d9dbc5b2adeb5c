// One instance per user: an advisory lock on a file, and a local socket on which the running
// instance takes activation requests.
//
// Both live in a folder only we can enter: $XDG_RUNTIME_DIR when it is such a folder, otherwise
// "<temporary folder>/<name>-<uid>", made with mode 0700 and checked (a real folder, ours, 0700)
// before use, so that nobody else can put a lock, a socket or a link there first.
#include "plat/singleinstance.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>
#include <utility>

#include "singleinstance_peer.h"

namespace plat {

namespace {

constexpr std::string_view kRequest = "activate\n";
constexpr std::string_view kAnswer = "ok\n";
constexpr int kAnswerWaitMs = 2000;    // a requester gives up after this
constexpr int kRequestWaitMs = 2000;   // the listener waits this long for a request line
constexpr std::size_t kMaxRequest = 64;

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Fd& operator=(Fd&& other) noexcept {
    std::swap(fd_, other.fd_);
    return *this;
  }
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

bool IsPrivateFolder(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == getuid() &&
         (st.st_mode & 07777) == 0700;
}

// The folder of the lock and the socket; "" when no private folder can be had.
std::string PrivateFolder(const std::string& name) {
  if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime && IsPrivateFolder(runtime))
    return runtime;
  const char* tmp = std::getenv("TMPDIR");
  const std::string folder = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + name + "-" + std::to_string(getuid());
  if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return {};
  return IsPrivateFolder(folder) ? folder : std::string();
}

std::optional<sockaddr_un> SocketAddress(const std::string& windowClass) {
  const std::string folder = PrivateFolder(windowClass);
  if (folder.empty()) return std::nullopt;
  const std::string path = folder + "/" + windowClass + ".socket";
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) return std::nullopt;
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  return address;
}

// Waits until `fd` is ready for `events` or `stopFd` (when given) is readable, at most
// `timeoutMs` (-1: no limit). True when `fd` is ready and no stop came.
bool WaitFor(int fd, short events, int stopFd, int timeoutMs) {
  pollfd fds[2] = {{fd, events, 0}, {stopFd, POLLIN, 0}};
  for (;;) {
    const int n = poll(fds, stopFd >= 0 ? 2 : 1, timeoutMs);
    if (n < 0 && errno == EINTR) continue;  // timeouts here are short; a restart may wait again
    if (n <= 0) return false;
    if (stopFd >= 0 && fds[1].revents) return false;
    return fds[0].revents & events;
  }
}

bool SendAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = send(fd, text.data(), text.size(), MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

// Reads one line of at most kMaxRequest bytes before `deadline`, or until stopped.
std::string ReadLine(int fd, int stopFd, std::chrono::steady_clock::time_point deadline) {
  std::string line;
  while (line.size() < kMaxRequest && (line.empty() || line.back() != '\n')) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0 || !WaitFor(fd, POLLIN, stopFd, static_cast<int>(left.count()))) break;
    char buffer[kMaxRequest];
    const ssize_t n = recv(fd, buffer, kMaxRequest - line.size(), 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    line.append(buffer, static_cast<std::size_t>(n));
  }
  return line;
}

class SocketListener final : public ActivationListener {
 public:
  SocketListener(Fd socket, Fd stopRead, Fd stopWrite, std::string path, std::function<void()> onActivate)
      : socket_(std::move(socket)),
        stopRead_(std::move(stopRead)),
        stopWrite_(std::move(stopWrite)),
        path_(std::move(path)),
        onActivate_(std::move(onActivate)) {
    struct stat st {};
    if (stat(path_.c_str(), &st) == 0) socketInode_ = st.st_ino;
    thread_ = std::thread([this] { Serve(); });
  }

  ~SocketListener() override {
    const char stop = 1;
    [[maybe_unused]] ssize_t written = write(stopWrite_.get(), &stop, 1);
    thread_.join();
    // Remove the socket only while it is still ours.
    struct stat st {};
    if (stat(path_.c_str(), &st) == 0 && st.st_ino == socketInode_) unlink(path_.c_str());
  }

 private:
  // The listener's thread: one client at a time, each bounded in time and size.
  void Serve() {
    while (WaitFor(socket_.get(), POLLIN, stopRead_.get(), -1)) {
      Fd client(accept4(socket_.get(), nullptr, nullptr, SOCK_CLOEXEC));
      if (client.valid()) Answer(client.get());
    }
  }

  void Answer(int client) {
    ucred peer{};
    socklen_t length = sizeof peer;
    if (getsockopt(client, SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0 || !detail::AnswersPeer(peer.uid, getuid()))
      return;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRequestWaitMs);
    if (ReadLine(client, stopRead_.get(), deadline) != kRequest) return;
    if (onActivate_) onActivate_();
    SendAll(client, kAnswer);
  }

  Fd socket_;
  Fd stopRead_;   // readable once the destructor asks the thread to end
  Fd stopWrite_;
  std::string path_;
  ino_t socketInode_ = 0;
  std::function<void()> onActivate_;  // called on thread_ only
  std::thread thread_;
};

}  // namespace

std::optional<InstanceLock> InstanceLock::TryAcquire(const std::string& mutexName, bool* exists) {
  if (exists) *exists = false;
  const std::string folder = PrivateFolder(mutexName);
  if (folder.empty()) return std::nullopt;
  const std::string path = folder + "/" + mutexName + ".lock";
  Fd fd(open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd.valid()) return std::nullopt;
  if (flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    if (exists) *exists = errno == EWOULDBLOCK;
    return std::nullopt;
  }
  return InstanceLock(fd.release());
}

InstanceLock::InstanceLock(InstanceLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

InstanceLock& InstanceLock::operator=(InstanceLock&& other) noexcept {
  std::swap(fd_, other.fd_);
  return *this;
}

InstanceLock::~InstanceLock() {
  if (fd_ >= 0) close(fd_);  // closing the last descriptor releases the lock
}

std::unique_ptr<ActivationListener> ActivationListener::Listen(const std::string& windowClass,
                                                               std::function<void()> onActivate) {
  auto address = SocketAddress(windowClass);
  if (!address) return nullptr;
  Fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return nullptr;
  // Only the holder of the instance lock listens, so a socket left here is a dead instance's.
  struct stat st {};
  if (lstat(address->sun_path, &st) == 0 && S_ISSOCK(st.st_mode)) unlink(address->sun_path);
  if (bind(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0 ||
      listen(socket.get(), 8) != 0)
    return nullptr;
  int stop[2];
  if (pipe2(stop, O_CLOEXEC) != 0) {
    unlink(address->sun_path);
    return nullptr;
  }
  return std::make_unique<SocketListener>(std::move(socket), Fd(stop[0]), Fd(stop[1]), address->sun_path,
                                          std::move(onActivate));
}

bool RequestActivation(const std::string& windowClass) {
  auto address = SocketAddress(windowClass);
  if (!address) return false;
  Fd socket(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket.valid()) return false;
  // Non-blocking: a listener with a full queue is refused at once instead of waited for.
  if (connect(socket.get(), reinterpret_cast<const sockaddr*>(&*address), sizeof *address) != 0) return false;
  if (!SendAll(socket.get(), kRequest)) return false;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
  return ReadLine(socket.get(), -1, deadline) == kAnswer;
}

}  // namespace plat
