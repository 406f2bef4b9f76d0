/*
 * Turns received bytes and link event codes into UTF-8 text for a message window. Data passes
 * through FormatReceived and events through HandleEvent, and both end in AppendToMessageWindow.
 * The window pointer is loaded once per call, and a null pointer drops the text.
 */
#include "link/SocketManager.h"

#include <arpa/inet.h>

#include <cstdio>

#include "link/LinkMessages.h"

CSocketManager* g_pDeviceLink = nullptr;

CSocketManager::~CSocketManager() {
    // Stop the reader before this part of the object goes: it calls our overrides.
    CloseLink();
}

void CSocketManager::HandleData(const std::uint8_t* bytes, std::size_t length) {
    // The stream path carries no sender address.
    const sockaddr_in sender{};
    // The zeroed sender makes FormatReceived leave out the address prefix.
    FormatReceived(bytes, length, sender);
}

void CSocketManager::FormatReceived(const std::uint8_t* bytes, std::size_t length,
                                    const sockaddr_in& sender) {
    std::string text;
    const std::uint32_t address = ntohl(sender.sin_addr.s_addr);
    const unsigned port = ntohs(sender.sin_port);
    if (address != 0 || port != 0) {
        char prefix[32];
        std::snprintf(prefix, sizeof prefix, "%u.%u.%u.%u (%d)>", (address >> 24) & 0xFF,
                      (address >> 16) & 0xFF, (address >> 8) & 0xFF, address & 0xFF,
                      static_cast<int>(port));
        text = prefix;
    }
    // A byte grows to at most two in UTF-8, so the loop never reallocates.
    text.reserve(text.size() + 2 * length);
    for (std::size_t i = 0; i < length; ++i) {
        // Each byte is the character of the same value (Latin-1) in UTF-8.
        const std::uint8_t b = bytes[i];
        if (b < 0x80) {
            text.push_back(static_cast<char>(b));
        } else {
            // The top two bits go into the lead byte and the low six into the continuation byte:
            // 0xE9 becomes 0xC3 0xA9.
            text.push_back(static_cast<char>(0xC0 | (b >> 6)));
            text.push_back(static_cast<char>(0x80 | (b & 0x3F)));
        }
    }
    AppendToMessageWindow(text);
}

void CSocketManager::AppendToMessageWindow(const std::string& utf8Text) {
    IMessageWindow* window = m_messageWindow.load();
    if (window == nullptr) return;
    std::size_t length = 0;
    if (!window->GetTextLength(length)) return;
    // An empty selection at the end makes the replacement an insertion, so existing text stays.
    if (!window->SetSelection(length, length)) return;
    window->ReplaceSelection(utf8Text);
}

void CSocketManager::HandleEvent(int code, const sockaddr_in* /*peer*/) {
    IMessageWindow* window = m_messageWindow.load();
    if (window == nullptr || !window->HasParent()) return;
    // The range check keeps the index inside kEventTexts; other codes are still posted to the
    // parent.
    if (code >= 0 && code < 4) AppendToMessageWindow(kEventTexts[code]);
    window->PostToParent(WM_LINK_EVENT, code, this);
}
