/*
 * Narrows UTF-16 command text to ASCII bytes and passes them to the device link.
 */
#include "link/SendCommand.h"

#include "link/SocketManager.h"

void SendCommand(std::u16string_view text) {
    SendCommandCounted(text);
}

int SendCommandCounted(std::u16string_view text) {
    CSocketManager* link = g_pDeviceLink;
    if (link == nullptr || text.empty() || text.size() > 255) return 0;
    char buffer[256] = {};
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Checked while copying, before anything is sent, so no partial command goes out.
        if (text[i] > 0x7F) return 0;
        buffer[i] = static_cast<char>(text[i]);
    }
    return link->SendBytes(buffer, text.size(), kCommandSendTimeoutMs);
}
