// The sender of every telemetry report: one request to the analytics service, the answer not
// read. Holds only constants; any thread may call Send, and calls share nothing.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace stubframework::core {

inline constexpr std::string_view kMessageUserAgent = "Brenwick Message Client/1.0";
inline constexpr std::string_view kMessageContentType = "Content-Type:application/xml";
// An unreachable or silent service holds its caller no longer than this per request.
inline constexpr std::chrono::milliseconds kTelemetryTimeout{2000};

class MessageClient {
 public:
  // `serviceBase`: scheme, host and optional port, without a trailing "/".
  explicit MessageClient(std::string serviceBase) : serviceBase_(std::move(serviceBase)) {}

  // Sends `body` with `verb` to `path` (which starts with "/"); true when the whole request went
  // out, whatever the service answered. `answered`, when given, tells whether an answer came
  // back within the time-out.
  bool Send(std::string_view body, std::string_view path, std::string_view verb,
            bool* answered = nullptr) const;

 private:
  const std::string serviceBase_;
};

}  // namespace stubframework::core
