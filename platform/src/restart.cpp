#include "plat/restart.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>

extern char** environ;

namespace plat {

namespace {

bool RecordInstead(const char* file) {
  std::ofstream out(file, std::ios::app);
  out << "reboot\n";
  return static_cast<bool>(out.flush());
}

// "systemctl reboot" passes the request to logind, which checks the user's right to it.
bool AskLogind() {
  char program[] = "systemctl";
  char verb[] = "reboot";
  char* argv[] = {program, verb, nullptr};
  pid_t pid = 0;
  if (posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0) return false;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

bool RequestRestart() {
  if (const char* file = std::getenv("STUB_RECORD_RESTART"); file && *file) {
    return RecordInstead(file);
  }
  return AskLogind();
}

}  // namespace plat
