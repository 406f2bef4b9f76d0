// vex640ctl: the panel's commands on the command line, for scripts and control systems.
#pragma once

#include <iosfwd>

namespace vex::ctl {

enum ExitCode : int {
    kExitOk = 0,      // every byte was handed to the network (or nothing had to be sent)
    kExitFailed = 1,  // the connection failed or a send fell short
    kExitUsage = 2,   // bad arguments; nothing was sent and no connection was made
};

// Runs one vex640ctl command line. The device address comes from option.ini in the current
// folder (HostSettings::load) unless --host or --port give it. Each run that sends opens a
// DeviceLink of its own. Returns the exit code.
int runCtl(int argc, const char* const argv[], std::ostream& out, std::ostream& err);

}  // namespace vex::ctl
