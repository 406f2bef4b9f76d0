// Opening the device link for one vex640ctl run and writing its command strings through the
// panel's own DeviceLink.
#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace vex::ctl {

struct LinkTarget {
    std::string host;
    std::string port;
};

// Connects (name look-up and connect bounded by timeoutSeconds), writes each command with
// DeviceLink::sendCommand, and closes. Each string goes to out once it was handed to the
// network, unless quiet. 0 when every byte went out; 1, with the reason on err, when the
// connection failed or a send fell short (nothing after it is sent).
int sendCommands(const LinkTarget& target, double timeoutSeconds,
                 const std::vector<std::string>& commands, bool quiet, std::ostream& out,
                 std::ostream& err);

}  // namespace vex::ctl
