/*
 * Formats and routes one installation's messages. Send passes each message to the external handler
 * when the handler's filter bit for its kind is set, and writes it to the log when the log mode's
 * bit for that kind is set. Verbose, ActionStart and ActionEnd add log-only lines stamped with
 * local time. The constructor opens the log and writes its start line, and the destructor writes
 * the stop line and closes it; without a log path every write is skipped.
 */
#include "msi_session.h"

#include <fcntl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <ctime>

namespace plat::msi {
namespace {

std::tm LocalNow(int* millis = nullptr) {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  // Milliseconds come from the same time point as the seconds, so the parts of the stamp agree.
  if (millis) {
    *millis = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000);
  }
  std::tm local{};
  localtime_r(&seconds, &local);
  return local;
}

std::string Format(const char* pattern, const std::tm& t) {
  char text[64];
  std::strftime(text, sizeof text, pattern, &t);
  return text;
}

// The log bit that decides whether a message of this type is written to the log.
std::uint32_t LogBit(std::uint32_t type) { return FilterBit(type & 0xFF000000u); }

}  // namespace

Session::Session(const ExternalUi& ui, const LogSettings& log) : ui_(ui), logMode_(log.mode) {
  if (log.path.empty()) return;
  // O_NOFOLLOW refuses a log path that is a symbolic link, and O_APPEND or O_TRUNC matches the
  // fdopen mode chosen below.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | (log.append ? O_APPEND : O_TRUNC);
  int fd = ::open(log.path.c_str(), flags, 0644);
  if (fd < 0) return;  // the installation goes on without its log, as on Windows
  log_ = ::fdopen(fd, log.append ? "a" : "w");
  if (!log_) {
    ::close(fd);
    return;
  }
  std::tm now = LocalNow();
  WriteLine("=== Verbose logging started: " + Format("%m/%d/%Y  %H:%M:%S", now) +
            "  Calling process: " + std::to_string(::getpid()) + " ===");
}

Session::~Session() {
  if (!log_) return;
  WriteLine("=== Logging stopped: " + Format("%m/%d/%Y  %H:%M:%S", LocalNow()) + " ===");
  std::fclose(log_);
}

void Session::WriteLine(const std::string& line) {
  if (!log_) return;
  std::fputs(line.c_str(), log_);
  std::fputc('\n', log_);
}

void Session::Verbose(const std::string& text) {
  if (!log_ || !(logMode_ & logmode::kVerbose)) return;
  int millis = 0;
  std::tm now = LocalNow(&millis);
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%s:%03d", Format("%H:%M:%S", now).c_str(), millis);
  char ids[48];
  // Only the low byte of the process and thread ids is shown; for example, pid 4660 (0x1234) gives
  // 34.
  std::snprintf(ids, sizeof ids, "(%02X:%02X)", static_cast<unsigned>(::getpid()) & 0xFF,
                static_cast<unsigned>(::syscall(SYS_gettid)) & 0xFF);
  WriteLine(std::string("MSI (s) ") + ids + " [" + stamp + "]: " + text);
}

bool Session::Send(std::uint32_t type, const std::string& text) {
  std::uint32_t kind = type & 0xFF000000u;
  // Progress and action-start messages are not copied into the log; ActionStart writes its own log
  // line instead.
  if (log_ && (logMode_ & LogBit(type)) && kind != message::kProgress &&
      kind != message::kActionStart) {
    WriteLine(text);
  }
  if (!ui_.handler || !(ui_.filter & FilterBit(kind))) return false;
  // Only the cancel answer counts; any other answer, a missing handler or a filtered-out message
  // means the installation goes on.
  return ui_.handler(type, text) == kAnswerCancel;
}

bool Session::ActionStart(const std::string& action, const std::string& description) {
  std::string time = Format("%H:%M:%S", LocalNow());
  if (log_ && (logMode_ & logmode::kActionStart)) WriteLine("Action start " + time + ": " + action + ".");
  return Send(message::kActionStart, "Action " + time + ": " + action + ". " + description);
}

void Session::ActionEnd(const std::string& action, int returnValue) {
  if (log_ && (logMode_ & logmode::kActionStart)) {
    WriteLine("Action ended " + Format("%H:%M:%S", LocalNow()) + ": " + action +
              ". Return value " + std::to_string(returnValue) + ".");
  }
}

void Session::Error(int number, const std::string& text) {
  constexpr std::uint32_t kErrorBoxFlags = 0x10;  // an OK button and the error icon
  Send(message::kError | kErrorBoxFlags, "Error " + std::to_string(number) + ". " + text);
}

void Session::End(unsigned exitCode, const std::string& product) {
  std::string outcome = exitCode == kSuccess ? "Installation completed successfully."
                        : exitCode == kUserExit ? "Installation cancelled by the user."
                                                : "Installation failed.";
  Send(message::kInfo, "Product: " + product + " -- " + outcome);
  // Written after the final message, so the exit code is the last verbose line before the
  // destructor's stop line.
  Verbose("MainEngineThread is returning " + std::to_string(exitCode));
}

}  // namespace plat::msi
