// TCP on 127.0.0.1 for test servers: a listening socket on a free port, a port that nobody
// listens on, and whether something accepts connections. Any thread.
#pragma once

namespace plat::testing {

// A listening socket on 127.0.0.1 at a port the system chose (written to `port`); -1 on failure.
int ListenOnLoopback(int& port);
// A port on 127.0.0.1 that was free a moment ago and has no listener: connections are refused.
int UnusedPort();
// Whether a connection to 127.0.0.1:`port` is accepted.
bool CanConnect(int port);

}  // namespace plat::testing
