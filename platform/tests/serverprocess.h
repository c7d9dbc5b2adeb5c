// Helper servers that tests run as programs of their own (nginx, the openssl tool).
// Call from the thread that lives as long as the test process (the test's main thread): the
// child is killed when that thread ends, so a test that crashes or is stopped by a sanitizer
// leaves no server behind holding the test runner's output open.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace plat::testing {

// Starts `argv` (argv[0] looked up on PATH) with its standard input from /dev/null and its
// output appended to `consoleLog`; the child's id, or -1 when it could not be started.
pid_t StartServerProcess(const std::vector<std::string>& argv, const std::string& consoleLog);

// Ends a server started above (SIGTERM) and waits for it; nothing for -1.
void StopServerProcess(pid_t pid);

}  // namespace plat::testing
