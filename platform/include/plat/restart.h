// Restarting the machine.
#pragma once

namespace plat {

// Asks the system to restart now (logind's reboot request). When the environment variable
// STUB_RECORD_RESTART names a file, a line "reboot" is appended to it instead, so that tests
// and demonstrations never restart the machine. False when the request was refused.
bool RequestRestart();

}  // namespace plat
