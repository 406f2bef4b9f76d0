// vex640ctl: the panel's commands on the command line, for scripts and control systems.
#pragma once

#include <iosfwd>

namespace vex::ctl {

enum ExitCode : int {
    kExitOk = 0,      // every byte was handed to the network (or nothing had to be sent)
    kExitFailed = 1,  // the connection failed or a send fell short
    kExitUsage = 2,   // bad arguments; nothing was sent and no connection was made
};

}  // namespace vex::ctl

// Runs one vex640ctl command line. The device address comes from option.ini in the current
// folder (LoadHostSettings) unless --host or --port give it. Returns the exit code.
// While it sends, its own link is the process's g_pDeviceLink (the one before is put back), so
// no other thread may send through SendCommand meanwhile.
int RunCtl(int argc, const char* const argv[], std::ostream& out, std::ostream& err);
