/*
 * Runs HTTP servers on the loopback address for the transfer tests. Nginx writes its own config
 * into a work folder, starts nginx as a child process and polls until the port accepts
 * connections; afterwards it reads back the pipe-separated access log. ScriptedServer accepts on a
 * listening socket from an acceptor thread and starts one thread per connection. Each thread reads
 * a single request head, records it under the mutex and passes it to the script with its order
 * number. The destructor sets stop_, wakes pausing scripts and joins all threads. Response builds
 * the raw answer bytes the scripts send.
 */
#include "servers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <plat/ascii.h>

#include "loopback.h"
#include "serverprocess.h"

namespace downloader::testing {

namespace fs = std::filesystem;

using plat::testing::CanConnect;
using plat::testing::ListenOnLoopback;

namespace {

// Splits at each separator. getline drops an empty trailing field, so "a|" gives one field, while
// "a||b" keeps the empty middle field.
std::vector<std::string> Split(const std::string& line, char separator) {
  std::vector<std::string> fields;
  std::stringstream stream(line);
  std::string field;
  while (std::getline(stream, field, separator)) fields.push_back(field);
  return fields;
}

}  // namespace

// --- nginx ---

bool Nginx::Available() { return fs::exists("/usr/sbin/nginx"); }

Nginx::Nginx(const std::string& root, const std::string& workDir) {
  fs::create_directories(workDir + "/logs");
  fs::create_directories(workDir + "/tmp");
  accessLog_ = workDir + "/logs/access.log";
  const std::string errorLog = workDir + "/logs/error.log";
  const int port = UnusedPort();
  {
    std::ofstream config(workDir + "/nginx.conf");
    // daemon off and master_process off keep nginx as one foreground process, so the started pid
    // is the one that serves and the one stopped. The log format writes
    // uri|status|bytes|Range|If-Range, which AccessLog splits at '|'.
    config << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
           << "error_log " << errorLog << ";\npid " << workDir << "/logs/nginx.pid;\n"
           << "events { worker_connections 128; }\nhttp {\n"
           << "  log_format transfer escape=none '$request_uri|$status|$body_bytes_sent|$http_range|$http_if_range';\n"
           << "  access_log " << accessLog_ << " transfer;\n";
    // Every temp path points into the work folder, so nginx needs no write access to its default
    // folders.
    for (const char* kind : {"client_body", "proxy", "fastcgi", "uwsgi", "scgi"})
      config << "  " << kind << "_temp_path " << workDir << "/tmp;\n";
    config << "  server { listen 127.0.0.1:" << port << "; root " << root << "; }\n}\n";
  }
  const std::string configPath = workDir + "/nginx.conf";
  std::vector<std::string> args = {"/usr/sbin/nginx", "-p", workDir, "-c", configPath,
                                   "-e", errorLog};
  const pid_t pid = plat::testing::StartServerProcess(args, workDir + "/logs/console.log");
  // If the process cannot be started, pid_ and port_ keep their defaults and running() is false.
  if (pid < 0) return;
  pid_ = pid;
  // Polls up to 500 times at 10 ms, about 5 seconds, and sets port_ only once a connection
  // succeeds. If nginx has exited, waitpid reaps it and pid_ becomes -1. If the loop runs out,
  // port_ stays 0, so running() is false while pid_ still names the process to stop.
  for (int attempt = 0; attempt < 500; ++attempt) {
    if (CanConnect(port)) {
      port_ = port;
      return;
    }
    if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
      pid_ = -1;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

Nginx::~Nginx() { plat::testing::StopServerProcess(pid_); }

std::string Nginx::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

// Rereads the whole file on each attempt, up to 200 times at 10 ms. It returns what it holds at
// the end even if that is fewer than count entries; count 0 returns after the first read.
std::vector<Nginx::Entry> Nginx::AccessLog(std::size_t count) const {
  std::vector<Entry> entries;
  for (int attempt = 0; attempt < 200; ++attempt) {
    entries.clear();
    std::ifstream log(accessLog_);
    std::string line;
    while (std::getline(log, line)) {
      const auto fields = Split(line, '|');
      // Lines with fewer than three fields are skipped, and an absent or '-' Range or If-Range
      // becomes empty.
      if (fields.size() < 3) continue;
      Entry entry;
      entry.uri = fields[0];
      entry.status = std::atoi(fields[1].c_str());
      entry.bodyBytes = std::atoll(fields[2].c_str());
      entry.range = fields.size() > 3 && fields[3] != "-" ? fields[3] : "";
      entry.ifRange = fields.size() > 4 && fields[4] != "-" ? fields[4] : "";
      entries.push_back(entry);
    }
    if (entries.size() >= count) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return entries;
}

// --- the scripted server ---

std::string SeenRequest::Header(const std::string& name) const {
  // Serve stores the names in lower case, so the lookup lower-cases too. An absent header gives an
  // empty string, the same as an empty value.
  const auto found = headers.find(plat::ascii::Lower(name));
  return found == headers.end() ? std::string() : found->second;
}

bool ServerConnection::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    // send may write only part of the bytes, so the loop moves past what was sent. MSG_NOSIGNAL
    // turns a write to a closed peer into an error instead of a SIGPIPE that would end the test
    // process.
    const ssize_t sent = send(socket_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return true;
}

void ServerConnection::Reset() {
  // SO_LINGER on with a zero timeout makes the later close send a reset instead of a FIN, so the
  // client sees the connection aborted.
  const linger abort{1, 0};
  setsockopt(socket_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
}

ScriptedServer::ScriptedServer(Script script) : script_(std::move(script)) {
  // Returns true when the full time passed and false once stop_ is set, so a script pausing for a
  // minute ends as soon as the server is destroyed.
  pause_ = [this](std::chrono::milliseconds time) {
    std::unique_lock lock(mutex_);
    return !stopping_.wait_for(lock, time, [this] { return stop_; });
  };
  listener_ = ListenOnLoopback(port_);
  acceptor_ = std::thread([this] { Accept(); });
}

// The order matters. Setting stop_ wakes pausing scripts, and shutdown makes the blocked accept4
// fail so Accept returns. Only after the acceptor is joined does connections_ stop growing and can
// be joined.
ScriptedServer::~ScriptedServer() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  stopping_.notify_all();
  shutdown(listener_, SHUT_RDWR);
  acceptor_.join();
  close(listener_);
  for (auto& connection : connections_) connection.join();
}

std::string ScriptedServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<SeenRequest> ScriptedServer::Requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

void ScriptedServer::Accept() {
  for (int index = 0;; ++index) {
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    // stop_ is read under the mutex the destructor writes it under, so a connection accepted after
    // stop is closed without being served.
    std::lock_guard lock(mutex_);
    if (fd < 0 || stop_) {
      if (fd >= 0) close(fd);
      return;
    }
    connections_.emplace_back([this, fd, index] { Serve(fd, index); });
  }
}

void ScriptedServer::Serve(int fd, int index) {
  std::string received;
  char chunk[4096];
  // Reads until the blank line that ends the head; any body bytes are ignored. A peer that closes
  // first gets no script call and no entry in requests_.
  while (received.find("\r\n\r\n") == std::string::npos) {
    const ssize_t got = recv(fd, chunk, sizeof chunk, 0);
    if (got <= 0) {
      close(fd);
      return;
    }
    received.append(chunk, static_cast<std::size_t>(got));
  }
  SeenRequest request;
  std::istringstream lines(received.substr(0, received.find("\r\n\r\n")));
  std::string line;
  std::getline(lines, line);
  // Only the target of the request line is kept. Each header keeps the trimmed text after its
  // first colon, and a later duplicate replaces an earlier one.
  const auto fields = Split(plat::ascii::Trim(line), ' ');
  if (fields.size() >= 2) request.target = fields[1];
  while (std::getline(lines, line)) {
    const auto colon = line.find(':');
    if (colon != std::string::npos)
      request.headers[plat::ascii::Lower(plat::ascii::Trim(line.substr(0, colon)))] =
          plat::ascii::Trim(line.substr(colon + 1));
  }
  int requestIndex = 0;
  {
    std::lock_guard lock(mutex_);
    // The index is the request's position in requests_, taken under the lock. Scripts therefore
    // see indices in the order heads were fully read, which can differ from accept order when
    // connections overlap.
    requestIndex = static_cast<int>(requests_.size());
    requests_.push_back(request);
  }
  (void)index;
  ServerConnection connection(fd, pause_);
  // The fd is closed as soon as the script returns. With Connection: close in every Response, this
  // close is what ends a body that has no length for the client.
  script_(connection, request, requestIndex);
  close(fd);
}

// Builds the exact bytes sent: a status line with the reason "Scripted", each header plus CRLF,
// then Connection: close and the blank line. No Content-Length is added, so callers must pass it
// themselves.
std::string Response(int status, const std::vector<std::string>& headers, std::string_view body) {
  std::string text = "HTTP/1.1 " + std::to_string(status) + " Scripted\r\n";
  for (const auto& header : headers) text += header + "\r\n";
  text += "Connection: close\r\n\r\n";
  text += body;
  return text;
}

}  // namespace downloader::testing
