// Real HTTP servers on 127.0.0.1 for the transfer tests: nginx for well-behaved answers, and a
// scripted server of our own for the misbehaving ones.
#pragma once

#include "loopback.h"

#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace downloader::testing {

// nginx serving a folder, started for the fixture's life; its files live in a temp folder.
class Nginx {
 public:
  struct Entry {
    std::string uri;
    int status = 0;
    long long bodyBytes = 0;
    std::string range;
    std::string ifRange;
  };

  static bool Available();
  // Serves `root`; config, logs and pid file go to `workDir`.
  Nginx(const std::string& root, const std::string& workDir);
  ~Nginx();
  Nginx(const Nginx&) = delete;
  Nginx& operator=(const Nginx&) = delete;

  bool running() const { return pid_ > 0 && port_ > 0; }
  std::string Url(const std::string& path) const;
  // The access log once it has at least `count` entries (nginx writes a line when a request
  // has ended, which may be a moment after the client saw the last byte).
  std::vector<Entry> AccessLog(std::size_t count = 0) const;

 private:
  std::string accessLog_;
  int pid_ = -1;
  int port_ = 0;
};

// A request as the scripted server received it.
struct SeenRequest {
  std::string target;
  std::map<std::string, std::string> headers;  // lower-case names
  std::string Header(const std::string& name) const;
  bool Has(const std::string& name) const { return headers.count(name) != 0; }
};

class ServerConnection {
 public:
  ServerConnection(int socket, const std::function<bool(std::chrono::milliseconds)>& pause)
      : socket_(socket), pause_(pause) {}
  bool Send(std::string_view bytes);
  // Ends the connection with a reset instead of an orderly close.
  void Reset();
  // Waits, unless the server is shutting down; false then.
  bool Pause(std::chrono::milliseconds time) { return pause_(time); }

 private:
  int socket_;
  const std::function<bool(std::chrono::milliseconds)>& pause_;
};

// Answers each connection's single request with a script. The index counts requests from 0.
class ScriptedServer {
 public:
  using Script = std::function<void(ServerConnection&, const SeenRequest&, int index)>;

  explicit ScriptedServer(Script script);
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  std::string Url(const std::string& path) const;
  std::vector<SeenRequest> Requests() const;

 private:
  void Accept();
  void Serve(int socket, int index);

  Script script_;
  int listener_ = -1;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::condition_variable stopping_;
  bool stop_ = false;
  std::vector<SeenRequest> requests_;
  std::vector<std::thread> connections_;
  std::function<bool(std::chrono::milliseconds)> pause_;
  std::thread acceptor_;
};

// "HTTP/1.1 <status>" with the given header lines (each without CRLF) and body; adds
// "Connection: close".
std::string Response(int status, const std::vector<std::string>& headers, std::string_view body = {});

using plat::testing::UnusedPort;

}  // namespace downloader::testing
