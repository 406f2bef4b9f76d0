// The device's side of the link for page tests: a real vex::DeviceLink (the pages' sink) opened
// to a LoopbackListener on 127.0.0.1, and a reader of the bytes the listener received.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "link/devicelink.h"
#include "tests/support/loopbacklistener.h"

class LinkCapture {
public:
    LinkCapture() = default;
    ~LinkCapture();
    LinkCapture(const LinkCapture&) = delete;
    LinkCapture& operator=(const LinkCapture&) = delete;

    // Opens the link to the listener with its reader started and waits for the accept.
    bool open();
    void close();

    vex::DeviceLink& link() { return m_link; }
    LoopbackListener& listener() { return m_listener; }

    // Everything the link wrote since the last take, split into command strings at each "!".
    // A marker byte goes through the same socket after the caller's sends, so nothing sent
    // before the call can be missed and nothing after it is included. Any trailing bytes that
    // do not end in "!" come back as the last entry.
    std::vector<std::string> take();
    // The raw bytes before the marker, unsplit.
    std::string takeBytes();

private:
    LoopbackListener m_listener;
    vex::DeviceLink m_link;
    std::size_t m_seen = 0;  // listener bytes already handed out (markers included)
};
