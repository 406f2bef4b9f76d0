#include "link/devicesocket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <system_error>

#include "link/namelookup.h"

namespace vex {
namespace {

using Clock = std::chrono::steady_clock;

void signal(int efd) {
    if (efd < 0) return;
    const std::uint64_t one = 1;
    while (::write(efd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void drain(int efd) {
    std::uint64_t value = 0;
    while (efd >= 0 && ::read(efd, &value, sizeof value) > 0) {
    }
}

// poll that resumes after a signal with the time that is left (timeoutMs < 0: no limit).
int pollFor(pollfd* fds, nfds_t count, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        int wait = timeoutMs;
        if (timeoutMs > 0) {
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
            wait = left.count() > 0 ? static_cast<int>(left.count()) : 0;
        }
        const int n = ::poll(fds, count, wait);
        if (n >= 0 || errno != EINTR) return n;
    }
}

// Milliseconds until deadline, rounded up (0 once it has passed).
int msUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

LinkError connectError(int error) {
    switch (error) {
        case ECONNREFUSED:
            return LinkError::Refused;
        case ETIMEDOUT:
            return LinkError::NoAnswer;
        case EHOSTUNREACH:
        case ENETUNREACH:
            return LinkError::Unreachable;
        default:
            return LinkError::Failed;
    }
}

LinkError receiveError(int error) {
    switch (error) {
        case ECONNRESET:
            return LinkError::Reset;
        case ETIMEDOUT:  // the keep-alive probes or an unacknowledged send gave up
            return LinkError::NoAnswer;
        default:
            return LinkError::Failed;
    }
}

// Keep-alive and user time-out on a connected socket, so that a device that dies without a word
// is found. Best effort: without them the link still works, as before.
void keepAlive(int fd) {
    const int on = 1;
    const int idle = kKeepAliveIdleSeconds;
    const int interval = kKeepAliveIntervalSeconds;
    const int probes = kKeepAliveProbes;
    const unsigned userTimeout = kUserTimeoutMs;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof on);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof idle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &interval, sizeof interval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &probes, sizeof probes);
    ::setsockopt(fd, IPPROTO_TCP, TCP_USER_TIMEOUT, &userTimeout, sizeof userTimeout);
}

bool isLoopback(std::uint32_t hostOrder) {
    return (hostOrder >> 24) == 127;
}

// First IPv4 address of an interface that is up and not the loopback, in host byte order.
bool firstInterfaceAddress(std::uint32_t& address) {
    ifaddrs* list = nullptr;
    if (::getifaddrs(&list) != 0) return false;
    bool found = false;
    for (const ifaddrs* i = list; i != nullptr && !found; i = i->ifa_next) {
        if (i->ifa_addr == nullptr || i->ifa_addr->sa_family != AF_INET) continue;
        if ((i->ifa_flags & IFF_UP) == 0 || (i->ifa_flags & IFF_LOOPBACK) != 0) continue;
        address = ntohl(reinterpret_cast<const sockaddr_in*>(i->ifa_addr)->sin_addr.s_addr);
        found = true;
    }
    ::freeifaddrs(list);
    return found;
}

}  // namespace

DeviceSocket::DeviceSocket()
    : m_cancelFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      m_readerWakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

DeviceSocket::~DeviceSocket() {
    closeLink();
    if (m_cancelFd >= 0) ::close(m_cancelFd);
    if (m_readerWakeFd >= 0) ::close(m_readerWakeFd);
}

bool DeviceSocket::openClient(const std::string& host, const std::string& port) {
    return openClient(host, port, cancelCount());
}

bool DeviceSocket::openClient(const std::string& host, const std::string& port,
                              std::uint64_t cancelCount) {
    LinkError reason = LinkError::None;
    return openClient(host, port, cancelCount, reason);
}

bool DeviceSocket::openClient(const std::string& host, const std::string& port,
                              std::uint64_t cancelCount, LinkError& reason) {
    {
        std::lock_guard<std::mutex> guard(m_linkLock);
        reason = LinkError::Failed;
        if (m_socket.load() >= 0 || m_attemptActive.load() || m_cancelFd < 0 ||
            m_cancelCount.load() != cancelCount) {
            m_lastConnectError.store(reason);
            return false;
        }
        drain(m_cancelFd);
        m_attemptActive.store(true);
    }

    int fd = -1;
    reason = attemptConnect(host, port, fd);
    bool ok = reason == LinkError::None;
    if (ok) {
        // Connected: back to a blocking socket; every wait goes through poll anyway.
        const int flags = ::fcntl(fd, F_GETFL);
        ok = flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
        if (!ok) reason = LinkError::Failed;
    }

    {
        std::lock_guard<std::mutex> guard(m_linkLock);
        m_attemptActive.store(false);
        if (ok && m_cancelCount.load() == cancelCount) {
            drain(m_readerWakeFd);
            m_dropped.store(false);
            m_lastConnectError.store(LinkError::None);
            m_socket.store(fd);
            return true;
        }
        // Connected, but closeLink or cancelConnect came first: abandoned.
        if (ok) reason = LinkError::Failed;
        m_lastConnectError.store(reason);
    }
    const int error = errno;
    if (fd >= 0) ::close(fd);
    errno = error;
    return false;
}

LinkError DeviceSocket::attemptConnect(const std::string& host, const std::string& port, int& fd) {
    // One deadline for the look-up and the connect: a host that never answers fails in time.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kConnectTimeoutMs);
    // Port 0, an unresolved host and the "any" address name no device: fail without a packet.
    const std::uint16_t portNumber = parsePort(port);
    if (portNumber == 0) return LinkError::Failed;
    // The look-up is abandoned, like the connect, when closeLink or cancelConnect signals.
    std::uint32_t address = kNoAddress;
    switch (lookUpHost(host, address, m_cancelFd, deadline)) {
        case LookupResult::Found:
            break;
        case LookupResult::NotFound:
            return LinkError::Unresolved;
        case LookupResult::Abandoned:
            return Clock::now() >= deadline ? LinkError::Unresolved : LinkError::Failed;
    }
    if (address == kNoAddress || address == INADDR_ANY) return LinkError::Failed;
    fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return LinkError::Failed;
    const LinkError reason = waitForConnect(fd, address, portNumber, deadline);
    if (reason == LinkError::None) keepAlive(fd);
    return reason;
}

LinkError DeviceSocket::waitForConnect(int fd, std::uint32_t address, std::uint16_t port,
                                       Clock::time_point deadline) {
    sockaddr_in dest{};
    dest.sin_family = AF_INET;
    dest.sin_port = htons(port);
    dest.sin_addr.s_addr = htonl(address);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&dest), sizeof dest) == 0)
        return LinkError::None;
    if (errno != EINPROGRESS && errno != EINTR) return connectError(errno);
    pollfd fds[2] = {{fd, POLLOUT, 0}, {m_cancelFd, POLLIN, 0}};
    for (;;) {
        const int left = msUntil(deadline);
        const int n = left > 0 ? pollFor(fds, 2, left) : 0;
        if (n < 0) return LinkError::Failed;
        if (n == 0) {
            errno = ETIMEDOUT;  // left for callers that report the reason
            return LinkError::NoAnswer;
        }
        if (fds[1].revents != 0)
            return LinkError::Failed;  // abandoned by closeLink or cancelConnect
        if (fds[0].revents != 0) break;
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return LinkError::Failed;
    if (error == 0) return LinkError::None;
    errno = error;  // left for callers that report the reason
    return connectError(error);
}

bool DeviceSocket::startReader() {
    std::lock_guard<std::mutex> guard(m_linkLock);
    if (m_hasReader.load() || m_socket.load() < 0) return false;
    drain(m_readerWakeFd);
    {
        std::lock_guard<std::mutex> done(m_readerDoneLock);
        m_readerDone = false;
    }
    try {
        m_readerThread = std::thread([this] {
            readerLoop();
            {
                std::lock_guard<std::mutex> done(m_readerDoneLock);
                m_readerDone = true;
            }
            m_readerDoneSignal.notify_all();
        });
    } catch (const std::system_error&) {
        return false;
    }
    m_hasReader.store(true);
    return true;
}

void DeviceSocket::readerLoop() {
    std::uint8_t buffer[kReceiveBlock];
    // The descriptor stays open while this thread runs: closeLink closes it only after us.
    while (m_socket.load() >= 0) {
        LinkError reason = LinkError::None;
        const int n = receiveInto(buffer, sizeof buffer, reason);
        if (n < 0) {
            // closeLink clears m_socket before it shuts the socket down, so a close of our
            // own is never reported as the device's.
            if (m_socket.load() >= 0) {
                m_dropped.store(true);
                handleLinkLost(reason);
            }
            break;
        }
        handleData(buffer, static_cast<std::size_t>(n));
    }
}

int DeviceSocket::acquireSocket() {
    m_socketUsers.fetch_add(1);
    const int fd = m_socket.load();
    if (fd < 0) m_socketUsers.fetch_sub(1);
    return fd;
}

void DeviceSocket::releaseSocket() {
    m_socketUsers.fetch_sub(1);
}

int DeviceSocket::receiveBytes(void* buffer, std::size_t size) {
    LinkError reason = LinkError::None;
    return receiveInto(buffer, size, reason);
}

int DeviceSocket::receiveInto(void* buffer, std::size_t size, LinkError& reason) {
    if (buffer == nullptr || size == 0) return 0;
    reason = LinkError::Failed;
    const int fd = acquireSocket();
    if (fd < 0) return -1;
    int result = -1;
    pollfd fds[2] = {{fd, POLLIN, 0}, {m_readerWakeFd, POLLIN, 0}};
    if (pollFor(fds, 2, -1) > 0 && fds[1].revents == 0 && fds[0].revents != 0) {
        ssize_t n = 0;
        do {
            n = ::recv(fd, buffer, size < INT_MAX ? size : INT_MAX, 0);
        } while (n < 0 && errno == EINTR);
        if (n > 0) {
            result = static_cast<int>(n);
            reason = LinkError::None;
        } else {
            reason = n == 0 ? LinkError::ClosedByDevice : receiveError(errno);
        }
    }
    releaseSocket();
    return result;
}

// Tries at once and waits only while the socket is full; a partial write is finished within
// the same deadline, so a command is not cut short while the device still reads. The clock is
// read only once the socket is full: a send that goes through is one system call and no more.
int DeviceSocket::sendWithin(int fd, const char* data, std::size_t length,
                             std::uint32_t timeoutMs) {
    Clock::time_point deadline{};
    bool waiting = false;
    std::size_t sent = 0;
    for (;;) {
        const ssize_t n = ::send(fd, data + sent, length - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            if (sent == length) break;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return sent > 0 ? static_cast<int>(sent) : -1;
        if (!waiting) {
            deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
            waiting = true;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) break;
        pollfd p{fd, POLLOUT, 0};
        const int ready = pollFor(&p, 1, static_cast<int>(left));
        if (ready < 0) return sent > 0 ? static_cast<int>(sent) : -1;
        if (ready == 0) break;
    }
    return static_cast<int>(sent);
}

int DeviceSocket::sendBytes(const void* buffer, std::size_t length, std::uint32_t timeoutMs) {
    if (buffer == nullptr) return 0;
    const int fd = acquireSocket();
    if (fd < 0) return 0;
    int result = -1;
    if (timeoutMs == kNoTimeout) {
        // Without a time-out the blocking send is itself the wait until the socket is
        // writable (a closeLink shutdown ends it), so a command costs one system call.
        // MSG_NOSIGNAL: a connection the device closed gives EPIPE, not a fatal SIGPIPE.
        ssize_t n = 0;
        do {
            n = ::send(fd, buffer, length < INT_MAX ? length : INT_MAX, MSG_NOSIGNAL);
        } while (n < 0 && errno == EINTR);
        result = n >= 0 ? static_cast<int>(n) : -1;
    } else {
        result = sendWithin(fd, static_cast<const char*>(buffer),
                            length < INT_MAX ? length : INT_MAX, timeoutMs);
    }
    releaseSocket();
    return result;
}

void DeviceSocket::cancelConnect() {
    std::lock_guard<std::mutex> guard(m_linkLock);
    m_cancelCount.fetch_add(1);
    if (m_attemptActive.load()) signal(m_cancelFd);
}

void DeviceSocket::closeLink() {
    std::lock_guard<std::mutex> guard(m_linkLock);
    m_cancelCount.fetch_add(1);
    if (m_attemptActive.load()) signal(m_cancelFd);

    // Senders and the reader see the link closed from here on; the shutdown wakes their waits.
    const int fd = m_socket.exchange(-1);
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
    if (m_hasReader.load()) {
        signal(m_readerWakeFd);
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        {
            std::unique_lock<std::mutex> done(m_readerDoneLock);
            m_readerDoneSignal.wait_for(done, std::chrono::milliseconds(1000),
                                        [this] { return m_readerDone; });
        }
        // A thread cannot be ended from outside; once woken, the reader only has to return
        // from a handler, and the object must not be deleted under it, so wait for it.
        if (m_readerThread.joinable()) m_readerThread.join();
        m_hasReader.store(false);
    }
    m_dropped.store(false);
    if (fd >= 0) {
        // The descriptor number must not be reused while a send still holds it.
        while (m_socketUsers.load() != 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        ::close(fd);
    }
}

bool DeviceSocket::localAddressText(std::string& out) {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(name, nullptr, &hints, &list) != 0 || list == nullptr) return false;
    std::uint32_t address =
        ntohl(reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr.s_addr);
    bool loopbackOnly = isLoopback(address);
    for (const addrinfo* i = list; i != nullptr && loopbackOnly; i = i->ai_next) {
        const std::uint32_t a =
            ntohl(reinterpret_cast<const sockaddr_in*>(i->ai_addr)->sin_addr.s_addr);
        if (!isLoopback(a)) {
            address = a;
            loopbackOnly = false;
        }
    }
    ::freeaddrinfo(list);
    // Linux maps the host's name to a loopback address in /etc/hosts; the PC's own address is
    // then that of its first interface.
    if (loopbackOnly) firstInterfaceAddress(address);
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", (address >> 24) & 0xFF, (address >> 16) & 0xFF,
                  (address >> 8) & 0xFF, address & 0xFF);
    out = text;
    return true;
}

std::uint32_t DeviceSocket::resolveHost(std::string_view host) {
    std::uint32_t address = kNoAddress;
    lookUpHost(std::string(host), address);
    return address;
}

std::uint16_t DeviceSocket::parsePort(std::string_view text) {
    if (text.empty()) return 0;
    if (text.front() >= '0' && text.front() <= '9') {
        std::uint32_t value = 0;
        for (const char c : text) {
            if (c < '0' || c > '9') break;
            value = value * 10 + static_cast<std::uint32_t>(c - '0');
            if (value > 65535) return 0;  // no such port; never wrap onto another one
        }
        return static_cast<std::uint16_t>(value);
    }
    if (text.find('\0') != std::string_view::npos) return 0;
    const std::string name(text);
    servent entry{};
    servent* found = nullptr;
    char scratch[1024];
    if (::getservbyname_r(name.c_str(), nullptr, &entry, scratch, sizeof scratch, &found) != 0 ||
        found == nullptr) {
        return 0;
    }
    return ntohs(static_cast<std::uint16_t>(found->s_port));
}

void DeviceSocket::handleData(const std::uint8_t* /*bytes*/, std::size_t /*length*/) {}

void DeviceSocket::handleLinkLost(LinkError /*reason*/) {}

}  // namespace vex
