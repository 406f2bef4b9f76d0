#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <string_view>

#include "link/commandsink.h"
#include "link/devicesocket.h"
#include "link/linkerror.h"

namespace vex {

// How long a command waits for room in a full socket buffer before it is dropped: a device that
// stops reading must not freeze the panel.
constexpr std::uint32_t kCommandSendTimeoutMs = 200;

// The device link: the socket with its reader, and the sink the pages send their command
// strings to. The main window owns the one link of the panel; vex640ctl opens one of its own.
class DeviceLink : public DeviceSocket, public CommandSink {
public:
    // Told why the connection was lost, on the reader thread.
    using LostHandler = std::function<void(LinkError)>;

    DeviceLink() = default;
    ~DeviceLink() override;  // closes the link first

    // Writes one command string: its bytes as they are, with one send and nothing else on the
    // wire, within kCommandSendTimeoutMs. Dropped (0) at once when the link is closed or lost
    // (isDropped), for empty text, text over 255 bytes and text holding a byte outside ASCII.
    // Else what sendBytes gives: the bytes handed to the network, 0 at the time-out, -1 when the
    // send failed.
    int sendCommand(std::string_view command) override;

    // Called once per connection when the connection is lost (never for our own closeLink), on
    // the reader thread; it must not call closeLink itself. Set it before connecting.
    void setLostHandler(LostHandler handler);

protected:
    void handleLinkLost(LinkError reason) override;

private:
    std::mutex m_lostLock;
    LostHandler m_onLost;
};

}  // namespace vex
