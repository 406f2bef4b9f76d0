// The device's side of the link for tests and benchmarks: a TCP listener on 127.0.0.1 that the
// process-wide device link (g_pDeviceLink) connects to, and a reader of the bytes it receives.
#pragma once

#include <string>
#include <vector>

class CSocketManager;

class LoopbackPeer {
public:
    LoopbackPeer();
    ~LoopbackPeer();
    LoopbackPeer(const LoopbackPeer&) = delete;
    LoopbackPeer& operator=(const LoopbackPeer&) = delete;

    // Listens on an ephemeral loopback port, makes g_pDeviceLink a new CSocketManager, opens it
    // to the listener with its reader started, and accepts the connection.
    bool Open();
    // Closes and deletes g_pDeviceLink, then the peer's sockets.
    void Close();
    bool IsOpen() const { return m_conn >= 0; }

    // Everything the link wrote up to now, split into command strings at each "!". A marker
    // byte goes through the same socket after the caller's sends, so nothing sent before the
    // call can be missed and nothing after it is included. Any trailing bytes that do not end
    // in "!" come back as the last entry.
    std::vector<std::string> Take();
    // The raw bytes before the marker, unsplit.
    std::string TakeBytes();

    // Reads exactly `count` bytes (waiting as needed, up to timeoutMs in all); what arrived.
    std::string Read(size_t count, int timeoutMs = 5000);
    // Bytes that arrive within timeoutMs, without sending a marker.
    std::string ReadAvailable(int timeoutMs);

    int Port() const { return m_port; }
    // A second, bare connection to the listener: the client socket (returned) and the accepted
    // one (peerFd); -1 on failure. The caller closes both.
    int ConnectBare(int& peerFd);

private:
    int m_listen = -1;
    int m_conn = -1;
    int m_port = 0;
    std::string m_pending;
};
