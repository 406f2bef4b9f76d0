#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

#include "link/SocketComm.h"

class CSocketManager;

// The text window that link texts could be appended to. Each call stands for a cross-thread
// request with a 1000 ms time-out and returns false when it failed or timed out.
struct IMessageWindow {
    virtual ~IMessageWindow() = default;
    virtual bool GetTextLength(std::size_t& length) = 0;
    virtual bool SetSelection(std::size_t start, std::size_t end) = 0;
    virtual bool ReplaceSelection(const std::string& utf8Text) = 0;
    // The window's parent, which is told of link events with WM_LINK_EVENT.
    virtual bool HasParent() const = 0;
    virtual void PostToParent(int message, int code, CSocketManager* link) = 0;
};

// The device link's concrete class: turns received bytes and link events into texts for a
// message window. The program never gives it a window, so both are dropped.
class CSocketManager : public CSocketComm {
public:
    static constexpr const char* kEventTexts[4] = {
        "Connection Established\r\n",
        "Connection Failed\r\n",
        "Connection Abandonned\r\n",
        "Zero Length Message\r\n",
    };

    CSocketManager() = default;
    ~CSocketManager() override;

    // Set before the reader starts; nothing in the program sets it.
    void SetMessageWindow(IMessageWindow* window) { m_messageWindow.store(window); }

    // Decodes bytes (one byte, one character) and appends them, with a "%u.%u.%u.%u (%d)>"
    // prefix when the sender's address or port is not 0.
    void FormatReceived(const std::uint8_t* bytes, std::size_t length, const sockaddr_in& sender);
    // Appends text at the end of the message window; without a window the text is dropped.
    void AppendToMessageWindow(const std::string& utf8Text);

protected:
    void HandleData(const std::uint8_t* bytes, std::size_t length) override;
    void HandleEvent(int code, const sockaddr_in* peer) override;

private:
    std::atomic<IMessageWindow*> m_messageWindow{nullptr};
};

// The one device link of the process; set by the main window.
extern CSocketManager* g_pDeviceLink;
