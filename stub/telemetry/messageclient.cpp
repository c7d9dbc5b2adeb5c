/*
 * Sends one telemetry request through the platform's HTTP message call, with the fixed user agent,
 * XML content type and time-out.
 */
#include "stub/telemetry/messageclient.h"

#include "plat/httpmessage.h"

namespace stubframework::core {

bool MessageClient::Send(std::string_view body, std::string_view path, std::string_view verb,
                         bool* answered) const {
  // Cleared first, so every early return reports that no answer came.
  if (answered) *answered = false;
  if (serviceBase_.empty()) return false;
  plat::http::MessageRequest request;
  request.url = serviceBase_ + std::string(path);
  request.verb = std::string(verb);
  request.userAgent = std::string(kMessageUserAgent);
  request.headers = {std::string(kMessageContentType)};
  request.body = body;
  request.timeout = kTelemetryTimeout;
  const plat::http::MessageResult result = plat::http::SendMessage(request);
  if (answered) *answered = result.answered;
  return result.sent;
}

}  // namespace stubframework::core
