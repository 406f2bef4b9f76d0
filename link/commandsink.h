// Where the pages' command strings go. The main window hands its device link to the pages as
// their sink; tests and tools give one of their own. The page logic knows nothing of sockets.
#pragma once

#include <string_view>

namespace vex {

class CommandSink {
public:
    virtual ~CommandSink() = default;

    // Writes one command string (ASCII bytes, e.g. "01*08!"). Returns the bytes handed to the
    // network: 0 when nothing could be sent, -1 when the send failed. Never blocks for long.
    virtual int sendCommand(std::string_view command) = 0;
};

}  // namespace vex
