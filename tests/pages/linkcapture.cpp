#include "tests/pages/linkcapture.h"

#include <algorithm>

#include "tests/support/commandstream.h"

namespace {

constexpr char kMarker = '#';  // never part of a command string

}  // namespace

LinkCapture::~LinkCapture() {
    close();
}

bool LinkCapture::open() {
    close();
    if (!m_listener.isListening()) return false;
    if (!m_link.openClient("127.0.0.1", m_listener.portText()) || !m_link.startReader()) {
        close();
        return false;
    }
    return m_listener.waitForAccepted(1);
}

void LinkCapture::close() {
    m_link.closeLink();
}

std::string LinkCapture::takeBytes() {
    if (!m_link.isOpen()) return {};
    // Same socket, after everything the caller sent: the marker bounds what was sent so far.
    if (m_link.sendBytes(&kMarker, 1, vex::DeviceSocket::kNoTimeout) != 1) return {};
    std::size_t want = m_seen + 1;
    for (;;) {
        const std::string all = m_listener.waitForBytes(want);
        const std::size_t at = all.find(kMarker, m_seen);
        if (at != std::string::npos) {
            std::string out = all.substr(m_seen, at - m_seen);
            m_seen = at + 1;
            return out;
        }
        if (all.size() < want) {
            // Nothing more within the wait: the link broke; return what came.
            std::string out = all.substr(std::min(m_seen, all.size()));
            m_seen = all.size();
            return out;
        }
        want = all.size() + 1;
    }
}

std::vector<std::string> LinkCapture::take() {
    return splitCommands(takeBytes());
}
