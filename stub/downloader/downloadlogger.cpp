/*
 * Formats a tagged trace message into a fixed stack buffer and hands it to the trace log. An
 * over-long message is cut back so that it never ends inside a UTF-8 sequence.
 */
#include <cstdarg>
#include <cstdio>

#include "stub/downloader/logger.h"

namespace stubframework::debug {

namespace {

// A cut message must not end inside a UTF-8 sequence.
std::size_t Utf8Boundary(const char* text, std::size_t length) {
  // Steps back over continuation bytes (10xxxxxx) to the byte that starts the last sequence.
  std::size_t end = length;
  while (end > 0 && (static_cast<unsigned char>(text[end - 1]) & 0xC0) == 0x80) --end;
  if (end > 0 && (static_cast<unsigned char>(text[end - 1]) & 0x80)) {
    const auto lead = static_cast<unsigned char>(text[end - 1]);
    const std::size_t needed = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    // For length 10 with a 3-byte lead 0xE2 at index 8, only 2 bytes fit, so the cut moves to 8; a
    // complete last sequence keeps length.
    if (length - (end - 1) < needed) return end - 1;
  }
  return length;
}

}  // namespace

void DownloadLogger::Log(const char* tag, const char* format, ...) {
  if (!log_) return;
  char message[kMaxMessage + 1];
  va_list args;
  va_start(args, format);
  // vsnprintf returns the full length the text would need, so written can exceed kMaxMessage while
  // the buffer holds kMaxMessage chars and the terminator.
  const int written = std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  if (written < 0) return;
  std::size_t length = static_cast<std::size_t>(written);
  if (length > kMaxMessage) length = Utf8Boundary(message, kMaxMessage);
  log_->Trace(std::string(tag) + "> " + std::string(message, length));
}

downloader::ILogger* DownloadLogger::Create(TraceLog* log) {
  return downloader::details::Object<DownloadLogger>::Create(log);
}

}  // namespace stubframework::debug
