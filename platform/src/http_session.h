// The session and connection handles: they only keep the settings that their requests copy.
// Used by the thread that owns them.
#pragma once

#include <cstdint>
#include <string>

#include "plat/http.h"

namespace plat::http::detail {

// Keeps only the user-agent text and the timeouts. A CurlConnection copies both when it is built,
// so a later SetTimeouts call does not reach connections made before it.
class CurlSession final : public Session {
 public:
  explicit CurlSession(std::string agent) : agent_(std::move(agent)) {}
  void SetTimeouts(const Timeouts& timeouts) override { timeouts_ = timeouts; }
  const std::string& agent() const { return agent_; }
  const Timeouts& timeouts() const { return timeouts_; }

 private:
  std::string agent_;
  Timeouts timeouts_;
};

class CurlConnection final : public Connection {
 public:
  // Copies the session's agent and timeouts by value, so the connection does not depend on the
  // session staying alive or unchanged.
  CurlConnection(const CurlSession& session, std::string host, std::uint16_t port,
                 std::string user, std::string password)
      : agent_(session.agent()),
        timeouts_(session.timeouts()),
        host_(std::move(host)),
        port_(port),
        user_(std::move(user)),
        password_(std::move(password)) {}

  std::string Origin(bool secure) const {
    const bool ipv6 = host_.find(':') != std::string::npos;
    return std::string(secure ? "https://" : "http://") + (ipv6 ? "[" + host_ + "]" : host_) +
           ":" + std::to_string(port_);
  }
  const std::string& agent() const { return agent_; }
  const Timeouts& timeouts() const { return timeouts_; }
  const std::string& host() const { return host_; }
  const std::string& user() const { return user_; }
  const std::string& password() const { return password_; }

 private:
  std::string agent_;
  Timeouts timeouts_;
  std::string host_;
  std::uint16_t port_;
  std::string user_;
  std::string password_;
};

}  // namespace plat::http::detail
