/*
 * Plays the device's end of a real TCP connection and hands tests the bytes that the global link
 * wrote. Open builds the chain in order, from listener to link to accepted socket; Close undoes it
 * and also runs at the start of Open and in the destructor. Read moves socket data into m_pending
 * and serves callers from there, so surplus bytes wait for the next request. The other readers
 * build on it.
 */
#include "LoopbackPeer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>

#include "link/SocketManager.h"

namespace {

constexpr char kMarker = '#';  // never part of a command string

using Clock = std::chrono::steady_clock;

int ElapsedMs(Clock::time_point start) {
    return static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count());
}

}  // namespace

LoopbackPeer::LoopbackPeer() = default;

LoopbackPeer::~LoopbackPeer() {
    Close();
}

bool LoopbackPeer::Open() {
    Close();
    m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listen < 0) return false;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    socklen_t len = sizeof addr;
    if (::bind(m_listen, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(m_listen, 4) != 0 ||
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        Close();
        return false;
    }
    m_port = ntohs(addr.sin_port);

    // Close has already deleted any previous link, so overwriting the global pointer loses no
    // object.
    g_pDeviceLink = new CSocketManager;
    if (!g_pDeviceLink->OpenClient("127.0.0.1", std::to_string(m_port)) ||
        !g_pDeviceLink->StartReader()) {
        Close();
        return false;
    }
    // Connecting before accepting works in a single thread because the kernel completes the
    // handshake for a listening socket's queue.
    m_conn = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (m_conn < 0) {
        Close();
        return false;
    }
    return true;
}

void LoopbackPeer::Close() {
    if (g_pDeviceLink) {
        g_pDeviceLink->CloseLink();
        delete g_pDeviceLink;
        g_pDeviceLink = nullptr;
    }
    if (m_conn >= 0) ::close(m_conn);
    if (m_listen >= 0) ::close(m_listen);
    // These reset values make a second Close do nothing. Dropping m_pending below keeps old bytes
    // out of the next connection.
    m_conn = m_listen = -1;
    m_port = 0;
    m_pending.clear();
}

std::string LoopbackPeer::Read(size_t count, int timeoutMs) {
    const auto start = Clock::now();
    while (m_pending.size() < count && m_conn >= 0) {
        // The limit covers the whole call, not each wait: once 2000 of 5000 ms have passed, the
        // next poll gets 3000.
        const int left = timeoutMs - ElapsedMs(start);
        if (left <= 0) break;
        pollfd pfd{m_conn, POLLIN, 0};
        const int n = ::poll(&pfd, 1, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        char buf[4096];
        const ssize_t got = ::recv(m_conn, buf, sizeof buf, 0);
        if (got <= 0) break;
        m_pending.append(buf, static_cast<size_t>(got));
    }
    const size_t take = std::min(count, m_pending.size());
    std::string out = m_pending.substr(0, take);
    m_pending.erase(0, take);
    return out;
}

std::string LoopbackPeer::ReadAvailable(int timeoutMs) {
    std::string out;
    const auto start = Clock::now();
    for (;;) {
        // Waits for one byte, then the lines below take whatever the same receive brought along.
        // The time left shrinks each round; at 0 Read returns an empty string and the loop ends.
        std::string more = Read(1, std::max(0, timeoutMs - ElapsedMs(start)));
        if (more.empty()) break;
        out += more;
        out += m_pending;
        m_pending.clear();
    }
    return out;
}

std::string LoopbackPeer::TakeBytes() {
    if (!g_pDeviceLink || m_conn < 0) return {};
    // Same socket, after everything the caller sent: the marker bounds what was sent so far.
    if (g_pDeviceLink->SendBytes(&kMarker, 1, CSocketComm::INFINITE) != 1) return {};
    std::string out;
    for (;;) {
        // Reading one byte at a time leaves anything behind the marker in m_pending for a later
        // call.
        std::string c = Read(1);
        if (c.empty()) break;  // the link broke: return what came
        if (c[0] == kMarker) break;
        out += c;
    }
    return out;
}

std::vector<std::string> LoopbackPeer::Take() {
    const std::string bytes = TakeBytes();
    std::vector<std::string> out;
    size_t begin = 0;
    for (size_t i = 0; i < bytes.size(); ++i)
        if (bytes[i] == '!') {
            // Keeps the "!": "01*02!18*" gives "01*02!" here, and the unfinished "18*" is added
            // after the loop.
            out.push_back(bytes.substr(begin, i + 1 - begin));
            begin = i + 1;
        }
    if (begin < bytes.size()) out.push_back(bytes.substr(begin));
    return out;
}

int LoopbackPeer::ConnectBare(int& peerFd) {
    peerFd = -1;
    if (m_listen < 0) return -1;
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(static_cast<uint16_t>(m_port));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    // Open has already accepted the link's own connection, so the queue now holds the one made
    // above.
    peerFd = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
    if (peerFd < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}
