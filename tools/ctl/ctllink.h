// Opening the device link for one vex640ctl run and writing its command strings through the
// panel's own DeviceLink.
#pragma once

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <string>
#include <vector>

#include "link/commandsink.h"

namespace vex::ctl {

struct LinkTarget {
    std::string host;
    std::string port;
};

// How many of the commands went out, for the message of a send that fell short:
// "0 of 1 command was sent", "2 of 3 commands were sent".
std::string sentCount(std::size_t sent, std::size_t total);

// Connects (name look-up and connect bounded by timeoutSeconds), writes each command with
// DeviceLink::sendCommand, and closes. Each string goes to out once it was handed to the
// network, unless quiet. 0 when every byte went out; 1, with the reason on err, when the
// connection failed or a send fell short (nothing after it is sent).
int sendCommands(const LinkTarget& target, double timeoutSeconds,
                 const std::vector<std::string>& commands, bool quiet, std::ostream& out,
                 std::ostream& err);

// Connects as sendCommands does and hands the link to use as a sink, each send bounded by the
// time-out; closes it after. 1 with the reason on err when the connection failed, else what use
// returns.
int withLink(const LinkTarget& target, double timeoutSeconds, std::ostream& err,
             const std::function<int(CommandSink& link)>& use);

}  // namespace vex::ctl
