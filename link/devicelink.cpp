#include "link/devicelink.h"

#include <utility>

namespace vex {

DeviceLink::~DeviceLink() {
    closeLink();
}

int DeviceLink::sendCommand(std::string_view command) {
    if (command.empty() || command.size() > 255) return 0;
    for (const char c : command) {
        // A byte outside ASCII is no character of a command.
        if (static_cast<unsigned char>(c) > 0x7F) return 0;
    }
    // A lost connection takes nothing more: a press must not wait for a dead device.
    if (isDropped()) return 0;
    return sendBytes(command.data(), command.size(), kCommandSendTimeoutMs);
}

void DeviceLink::setLostHandler(LostHandler handler) {
    std::lock_guard<std::mutex> guard(m_lostLock);
    m_onLost = std::move(handler);
}

void DeviceLink::handleLinkLost(LinkError reason) {
    LostHandler handler;
    {
        std::lock_guard<std::mutex> guard(m_lostLock);
        handler = m_onLost;
    }
    if (handler) handler(reason);
}

}  // namespace vex
