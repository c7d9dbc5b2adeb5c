// One installation's voice: the messages to the external handler (through its filter) and the
// lines of the verbose log, in the Windows Installer's own formats.
//
// Threads: used by the installing thread only.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "plat/msiinstall.h"

namespace plat::msi {

class Session {
 public:
  Session(const ExternalUi& ui, const LogSettings& log);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Sends a message to the handler (when its filter lets it through) and logs it (when the log
  // mode does). True when the handler answered cancel.
  bool Send(std::uint32_t type, const std::string& text);
  // A line of the verbose log only.
  void Verbose(const std::string& text);

  bool ActionStart(const std::string& action, const std::string& description);
  void ActionEnd(const std::string& action, int returnValue);
  // An error message ("Error NNNN. text") with the flags of an error box.
  void Error(int number, const std::string& text);
  void End(unsigned exitCode, const std::string& product);

 private:
  void WriteLine(const std::string& line);

  ExternalUi ui_;
  std::uint32_t logMode_ = 0;
  std::FILE* log_ = nullptr;
};

}  // namespace plat::msi
