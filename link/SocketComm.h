#pragma once

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

// The socket layer of the device link: one TCP client socket and the reader thread that
// receives from it.
//
// Threads: the worker opens (OpenClient, StartReader), the user interface writes (SendBytes)
// and closes (CloseLink), the reader receives (ReaderLoop). The socket handle is atomic, and
// m_linkLock orders CloseLink against a connection attempt and the reader's start. CloseLink
// aborts an attempt in progress at once; a descriptor is closed only when no thread can still
// use it.
//
// States: Closed (no socket), Connected (socket, no reader), Reading (socket and reader),
// Dropped (the device ended the connection: the reader has ended, the socket stays until
// CloseLink; OpenClient and StartReader refuse).
//
// A class that overrides HandleData or HandleEvent calls CloseLink in its own destructor, so
// the reader stops before the overrides go; the overrides never call CloseLink themselves.
class CSocketComm {
public:
    // SendBytes time-out that waits without limit.
    static constexpr std::uint32_t INFINITE = 0xFFFFFFFF;

    // Link event codes passed to HandleEvent.
    enum LinkEvent : int {
        LINK_ESTABLISHED = 0,  // server form: a connection was accepted
        LINK_FAILED = 1,       // server form: accepting failed
        LINK_ABANDONED = 2,    // the peer closed the connection or a receive failed
        LINK_ZERO_LENGTH = 3,  // address-header form: an empty datagram arrived
    };

    // Bytes handed to HandleData per receive on the stream path.
    static constexpr std::size_t kReceiveBlock = 260;

    CSocketComm();
    virtual ~CSocketComm();
    CSocketComm(const CSocketComm&) = delete;
    CSocketComm& operator=(const CSocketComm&) = delete;

    // Connects a TCP client socket to host (dotted IPv4 or a name) and port (a number or a
    // service name). False when the link already has a socket or an attempt is running, when
    // host or port do not convert (port 0 or above 65535 included), when the connect fails, and
    // when the attempt was abandoned by CloseLink or CancelConnect.
    bool OpenClient(const std::string& host, const std::string& port);
    // As above, but also fails, without connecting, when CloseLink or CancelConnect ran after
    // CancelCount() returned cancelCount: a request made before a close never connects after it.
    bool OpenClient(const std::string& host, const std::string& port, std::uint64_t cancelCount);
    // Starts the reader thread; false when there is no socket or a reader (running or ended).
    bool StartReader();
    // Shuts the socket down both ways, aborts a connection attempt in progress, stops the
    // reader (with a reader: pauses 100 ms, then waits up to 1000 ms for it) and closes the
    // socket. Returns at once when nothing is open.
    void CloseLink();
    // Aborts a connection attempt in progress, and any begun with an older CancelCount(),
    // without touching an open socket.
    void CancelConnect();
    // Counts CloseLink and CancelConnect calls.
    std::uint64_t CancelCount() const { return m_cancelCount.load(); }

    // Bytes received into buffer (more than 0); -1 on failure, on the end of the connection or
    // once the link is closed; 0 for a null buffer or size 0.
    int ReceiveBytes(void* buffer, std::size_t size);
    // Writes length bytes once the socket is writable, waiting at most timeoutMs (INFINITE:
    // without limit; then one blocking send). Bytes sent; 0 when nothing could be sent (no
    // socket, null buffer, time-out); -1 on error. A connection the device closed never raises
    // SIGPIPE.
    int SendBytes(const void* buffer, std::size_t length, std::uint32_t timeoutMs);

    // The local host's first IPv4 address as "%u.%u.%u.%u"; false, out untouched, when the
    // host's name does not resolve.
    bool LocalAddressText(std::string& out) const;
    // The local host's name (its canonical name when that resolves).
    bool LocalHostName(std::string& out) const;
    // Destination address from host (none: the local host) and port; false only when both the
    // address and the port came out 0.
    static bool FillAddress(std::optional<std::string_view> host, std::string_view port,
                            sockaddr_in& out);
    // IPv4 address in host byte order: dotted notation, else a name look-up, else
    // 255.255.255.255. No host: the local host's name.
    static std::uint32_t ResolveHost(std::optional<std::string_view> host);
    // Leading decimal digits ("8889abc" gives 8889), else a service name ("telnet" gives 23);
    // 0 for an unknown service and for a number above 65535.
    static std::uint16_t ParsePort(std::string_view text);

    bool IsOpen() const { return m_socket.load() >= 0; }
    // A reader thread exists (running, or ended after the device dropped the link).
    bool HasReader() const { return m_hasReader.load(); }
    bool ConnectInProgress() const { return m_attemptActive.load(); }

    // Mode flags. The server and datagram forms are not built: with m_datagramMode or
    // m_addressHeaderMode on, sending and receiving fail; with m_serverMode on the reader does
    // not start.
    std::atomic<bool> m_serverMode{false};
    std::atomic<bool> m_addressHeaderMode{false};
    std::atomic<bool> m_datagramMode{false};

protected:
    // A block of 1 to kReceiveBlock received bytes; the base class drops it.
    virtual void HandleData(const std::uint8_t* bytes, std::size_t length);
    // A link event with the peer's address; the base class drops it.
    virtual void HandleEvent(int code, const sockaddr_in* peer);
    // The reader thread's body: receive blocks and hand them to HandleData until the link ends.
    virtual void ReaderLoop();

private:
    int AcquireSocket();
    void ReleaseSocket();
    bool WaitForConnect(int fd, const sockaddr_in& dest);
    int SendWithin(int fd, const char* data, std::size_t length, std::uint32_t timeoutMs);
    bool ResolveForConnect(const std::string& host, std::uint32_t& address);

    std::atomic<int> m_socket{-1};
    std::atomic<int> m_socketUsers{0};  // SendBytes / ReceiveBytes calls holding m_socket
    std::atomic<bool> m_hasReader{false};
    std::atomic<bool> m_attemptActive{false};
    std::atomic<std::uint64_t> m_cancelCount{0};

    std::mutex m_linkLock;  // orders OpenClient's start and commit, StartReader and CloseLink
    std::thread m_readerThread;
    int m_cancelFd = -1;      // eventfd: wakes a connection attempt
    int m_readerWakeFd = -1;  // eventfd: wakes the reader's wait

    std::mutex m_readerDoneLock;
    std::condition_variable m_readerDoneSignal;
    bool m_readerDone = false;
};
