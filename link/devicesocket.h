#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "link/linkerror.h"

namespace vex {

// A connect that nobody answers fails after this long (Linux's own SYN retries would take about
// two minutes); the name look-up counts towards it.
constexpr int kConnectTimeoutMs = 20000;
// A connection that falls silent is found dead in about ten seconds: keep-alive probes after 4 s
// without traffic, every 2 s, 3 of them; and unacknowledged data gives up after 10 s. Probes
// carry no data, so the device sees nothing but the commands.
constexpr int kKeepAliveIdleSeconds = 4;
constexpr int kKeepAliveIntervalSeconds = 2;
constexpr int kKeepAliveProbes = 3;
constexpr unsigned kUserTimeoutMs = 10000;

// The socket layer of the device link: one TCP client socket and the reader thread that
// receives from it.
//
// Threads: the worker opens (openClient, startReader), the user interface writes (sendBytes)
// and closes (closeLink), the reader receives (readerLoop). The socket handle is atomic, and
// m_linkLock orders closeLink against a connection attempt and the reader's start. closeLink
// aborts an attempt in progress at once; a descriptor is closed only when no thread can still
// use it.
//
// States: Closed (no socket), Connected (socket, no reader), Reading (socket and reader),
// Dropped (the device ended the connection, or it fell silent: the reader has reported the
// loss and ended, the socket stays until closeLink; openClient and startReader refuse).
//
// A class that overrides handleData or handleLinkLost calls closeLink in its own destructor, so
// the reader stops before the overrides go; the overrides never call closeLink themselves.
class DeviceSocket {
public:
    // sendBytes time-out that waits without limit.
    static constexpr std::uint32_t kNoTimeout = 0xFFFFFFFF;
    // Bytes handed to handleData per receive.
    static constexpr std::size_t kReceiveBlock = 260;

    DeviceSocket();
    virtual ~DeviceSocket();
    DeviceSocket(const DeviceSocket&) = delete;
    DeviceSocket& operator=(const DeviceSocket&) = delete;

    // Connects a TCP client socket to host (dotted IPv4 or a name) and port (a number or a
    // service name). False when the link already has a socket or an attempt is running, when
    // host or port do not convert (port 0 or above 65535 included), when the connect fails, and
    // when the attempt was abandoned by closeLink or cancelConnect, and after kConnectTimeoutMs
    // without an answer. A failed connect leaves its reason in errno (ETIMEDOUT for our own
    // time-out) and in lastConnectError().
    bool openClient(const std::string& host, const std::string& port);
    // As above, but also fails, without connecting, when closeLink or cancelConnect ran after
    // cancelCount() returned cancelCount: a request made before a close never connects after it.
    bool openClient(const std::string& host, const std::string& port, std::uint64_t cancelCount);
    // As above, and reason tells why it failed (None when connected), also when other threads
    // call openClient on the same link at the same time.
    bool openClient(const std::string& host, const std::string& port, std::uint64_t cancelCount,
                    LinkError& reason);
    // Why the last openClient failed: Refused, NoAnswer (nobody answered within
    // kConnectTimeoutMs), Unresolved, Unreachable, or Failed (anything else, a refused call or an
    // attempt abandoned by closeLink or cancelConnect included); None after a connect.
    LinkError lastConnectError() const { return m_lastConnectError.load(); }
    // Starts the reader thread; false when there is no socket or a reader (running or ended).
    bool startReader();
    // Shuts the socket down both ways, aborts a connection attempt in progress, stops the
    // reader (with a reader: pauses 100 ms, then waits up to 1000 ms for it) and closes the
    // socket. Returns at once when nothing is open.
    void closeLink();
    // Aborts a connection attempt in progress, and any begun with an older cancelCount(),
    // without touching an open socket.
    void cancelConnect();
    // Counts closeLink and cancelConnect calls.
    std::uint64_t cancelCount() const { return m_cancelCount.load(); }

    // Bytes received into buffer (more than 0); -1 on failure, on the end of the connection or
    // once the link is closed; 0 for a null buffer or size 0.
    int receiveBytes(void* buffer, std::size_t size);
    // Writes length bytes once the socket is writable, waiting at most timeoutMs (kNoTimeout:
    // without limit; then one blocking send). Bytes sent; 0 when nothing could be sent (no
    // socket, null buffer, time-out); -1 on error. A connection the device closed never raises
    // SIGPIPE.
    int sendBytes(const void* buffer, std::size_t length, std::uint32_t timeoutMs);

    // The local host's first IPv4 address as "%u.%u.%u.%u"; false, out untouched, when the
    // host's name does not resolve.
    static bool localAddressText(std::string& out);
    // IPv4 address in host byte order: dotted notation, else a name look-up; kNoAddress
    // (255.255.255.255) when neither gives one.
    static std::uint32_t resolveHost(std::string_view host);
    // Leading decimal digits ("8889abc" gives 8889), else a service name ("telnet" gives 23);
    // 0 for an unknown service and for a number above 65535.
    static std::uint16_t parsePort(std::string_view text);

    bool isOpen() const { return m_socket.load() >= 0; }
    // A reader thread exists (running, or ended after the device dropped the link).
    bool hasReader() const { return m_hasReader.load(); }
    bool connectInProgress() const { return m_attemptActive.load(); }
    // The reader found the connection lost (state Dropped) and the link was not closed since.
    bool isDropped() const { return m_dropped.load(); }

protected:
    // A block of 1 to kReceiveBlock received bytes, on the reader thread; dropped here.
    virtual void handleData(const std::uint8_t* bytes, std::size_t length);
    // The connection was lost (never for our own closeLink), on the reader thread, which then
    // ends; nothing happens here. reason: ClosedByDevice (orderly close), Reset, NoAnswer (the
    // keep-alive or the wait for an acknowledgement gave up), Failed (any other receive error).
    virtual void handleLinkLost(LinkError reason);

private:
    void readerLoop();
    int acquireSocket();
    void releaseSocket();
    LinkError attemptConnect(const std::string& host, const std::string& port, int& fd);
    LinkError waitForConnect(int fd, std::uint32_t address, std::uint16_t port,
                             std::chrono::steady_clock::time_point deadline);
    int receiveInto(void* buffer, std::size_t size, LinkError& reason);
    int sendWithin(int fd, const char* data, std::size_t length, std::uint32_t timeoutMs);

    std::atomic<int> m_socket{-1};
    std::atomic<int> m_socketUsers{0};  // sendBytes / receiveBytes calls holding m_socket
    std::atomic<bool> m_hasReader{false};
    std::atomic<bool> m_attemptActive{false};
    std::atomic<bool> m_dropped{false};
    std::atomic<LinkError> m_lastConnectError{LinkError::None};
    std::atomic<std::uint64_t> m_cancelCount{0};

    std::mutex m_linkLock;  // orders openClient's start and commit, startReader and closeLink
    std::thread m_readerThread;
    int m_cancelFd = -1;      // eventfd: wakes a connection attempt and its name look-up
    int m_readerWakeFd = -1;  // eventfd: wakes the reader's wait

    std::mutex m_readerDoneLock;
    std::condition_variable m_readerDoneSignal;
    bool m_readerDone = false;
};

}  // namespace vex
