#include "link/SocketComm.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netdb.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kNoAddress = 0xFFFFFFFF;  // what an unresolved host gives

void Signal(int efd) {
    if (efd < 0) return;
    const std::uint64_t one = 1;
    while (::write(efd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

void Drain(int efd) {
    std::uint64_t value = 0;
    while (efd >= 0 && ::read(efd, &value, sizeof value) > 0) {
    }
}

// poll that resumes after a signal with the time that is left (timeoutMs < 0: no limit).
int PollFor(pollfd* fds, nfds_t count, int timeoutMs) {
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

bool HasNul(std::string_view s) {
    return s.find('\0') != s.npos;
}

// First IPv4 address of name in host byte order.
bool LookUpIPv4(const std::string& name, std::uint32_t& address) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0 || list == nullptr) return false;
    const auto* in = reinterpret_cast<const sockaddr_in*>(list->ai_addr);
    address = ntohl(in->sin_addr.s_addr);
    ::freeaddrinfo(list);
    return true;
}

bool PlainHostName(std::string& out) {
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return false;
    out = name;
    return true;
}

bool CanonicalHostName(std::string& out) {
    std::string name;
    if (!PlainHostName(name)) return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_CANONNAME;
    addrinfo* list = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &list) == 0 && list != nullptr) {
        if (list->ai_canonname != nullptr && list->ai_canonname[0] != '\0') {
            name = list->ai_canonname;
        }
        ::freeaddrinfo(list);
    }
    out = name;
    return true;
}

bool IsLoopback(std::uint32_t hostOrder) {
    return (hostOrder >> 24) == 127;
}

// First IPv4 address of an interface that is up and not the loopback, in host byte order.
bool FirstInterfaceAddress(std::uint32_t& address) {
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

// A name look-up that a connection attempt can walk away from: it runs on a thread of its own
// that owns its share of this record.
struct Lookup {
    std::string name;
    std::atomic<std::uint32_t> address{kNoAddress};
    int doneFd = -1;
    ~Lookup() {
        if (doneFd >= 0) ::close(doneFd);
    }
};

}  // namespace

CSocketComm::CSocketComm()
    : m_cancelFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)),
      m_readerWakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

CSocketComm::~CSocketComm() {
    CloseLink();
    if (m_cancelFd >= 0) ::close(m_cancelFd);
    if (m_readerWakeFd >= 0) ::close(m_readerWakeFd);
}

bool CSocketComm::OpenClient(const std::string& host, const std::string& port) {
    return OpenClient(host, port, CancelCount());
}

bool CSocketComm::OpenClient(const std::string& host, const std::string& port,
                             std::uint64_t cancelCount) {
    {
        std::lock_guard<std::mutex> guard(m_linkLock);
        if (m_socket.load() >= 0 || m_attemptActive.load() || m_cancelFd < 0) return false;
        if (m_cancelCount.load() != cancelCount) return false;
        Drain(m_cancelFd);
        m_attemptActive.store(true);
    }

    int fd = -1;
    bool ok = false;
    const std::uint16_t portNumber = ParsePort(port);
    std::uint32_t address = kNoAddress;
    // Port 0, an unresolved host and the "any" address name no device: fail without a packet.
    if (portNumber != 0 && ResolveForConnect(host, address) && address != kNoAddress &&
        address != INADDR_ANY) {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd >= 0) {
            sockaddr_in dest{};
            dest.sin_family = AF_INET;
            dest.sin_port = htons(portNumber);
            dest.sin_addr.s_addr = htonl(address);
            ok = WaitForConnect(fd, dest);
        }
    }
    if (ok) {
        // Connected: back to a blocking socket; every wait goes through poll anyway.
        const int flags = ::fcntl(fd, F_GETFL);
        ok = flags >= 0 && ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) == 0;
    }

    {
        std::lock_guard<std::mutex> guard(m_linkLock);
        m_attemptActive.store(false);
        if (ok && m_cancelCount.load() == cancelCount) {
            Drain(m_readerWakeFd);
            m_socket.store(fd);
            return true;
        }
    }
    const int reason = errno;
    if (fd >= 0) ::close(fd);
    errno = reason;
    return false;
}

bool CSocketComm::WaitForConnect(int fd, const sockaddr_in& dest) {
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&dest), sizeof dest) == 0) return true;
    if (errno != EINPROGRESS && errno != EINTR) return false;
    pollfd fds[2] = {{fd, POLLOUT, 0}, {m_cancelFd, POLLIN, 0}};
    for (;;) {
        if (PollFor(fds, 2, -1) < 0) return false;
        if (fds[1].revents != 0) return false;  // abandoned by CloseLink or CancelConnect
        if (fds[0].revents != 0) break;
    }
    int error = 0;
    socklen_t length = sizeof error;
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) != 0) return false;
    if (error != 0) errno = error;  // left for callers that report the reason
    return error == 0;
}

bool CSocketComm::ResolveForConnect(const std::string& host, std::uint32_t& address) {
    in_addr numeric{};
    if (HasNul(host) || host.empty()) {
        address = kNoAddress;
        return true;
    }
    if (::inet_pton(AF_INET, host.c_str(), &numeric) == 1) {
        address = ntohl(numeric.s_addr);
        return true;
    }
    auto lookup = std::make_shared<Lookup>();
    lookup->name = host;
    lookup->doneFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (lookup->doneFd < 0) {
        address = ResolveHost(host);
        return true;
    }
    try {
        std::thread([lookup] {
            lookup->address.store(ResolveHost(lookup->name));
            Signal(lookup->doneFd);
        }).detach();
    } catch (const std::system_error&) {
        address = ResolveHost(host);
        return true;
    }
    pollfd fds[2] = {{lookup->doneFd, POLLIN, 0}, {m_cancelFd, POLLIN, 0}};
    for (;;) {
        if (PollFor(fds, 2, -1) < 0) return false;
        if (fds[1].revents != 0) return false;  // abandoned; the look-up ends on its own
        if (fds[0].revents != 0) break;
    }
    address = lookup->address.load();
    return true;
}

bool CSocketComm::StartReader() {
    std::lock_guard<std::mutex> guard(m_linkLock);
    if (m_hasReader.load() || m_socket.load() < 0 || m_serverMode.load()) return false;
    Drain(m_readerWakeFd);
    {
        std::lock_guard<std::mutex> done(m_readerDoneLock);
        m_readerDone = false;
    }
    try {
        m_readerThread = std::thread([this] {
            ReaderLoop();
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

void CSocketComm::ReaderLoop() {
    std::uint8_t buffer[kReceiveBlock];
    sockaddr_in peer{};
    // The descriptor stays open while this thread runs: CloseLink closes it only after us.
    const int fd = m_socket.load();
    if (fd >= 0) {
        socklen_t length = sizeof peer;
        ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &length);
    }
    while (m_socket.load() >= 0) {
        const int n = ReceiveBytes(buffer, sizeof buffer);
        if (n < 0) {
            // CloseLink clears m_socket before it shuts the socket down, so a close of our
            // own is never reported as the device's.
            if (m_socket.load() >= 0) HandleEvent(LINK_ABANDONED, &peer);
            break;
        }
        HandleData(buffer, static_cast<std::size_t>(n));
    }
}

int CSocketComm::AcquireSocket() {
    m_socketUsers.fetch_add(1);
    const int fd = m_socket.load();
    if (fd < 0) m_socketUsers.fetch_sub(1);
    return fd;
}

void CSocketComm::ReleaseSocket() {
    m_socketUsers.fetch_sub(1);
}

int CSocketComm::ReceiveBytes(void* buffer, std::size_t size) {
    if (buffer == nullptr || size == 0) return 0;
    if (m_datagramMode.load() || m_addressHeaderMode.load()) return -1;
    const int fd = AcquireSocket();
    if (fd < 0) return -1;
    int result = -1;
    pollfd fds[2] = {{fd, POLLIN, 0}, {m_readerWakeFd, POLLIN, 0}};
    if (PollFor(fds, 2, -1) > 0 && fds[1].revents == 0 && fds[0].revents != 0) {
        ssize_t n = 0;
        do {
            n = ::recv(fd, buffer, size < INT_MAX ? size : INT_MAX, 0);
        } while (n < 0 && errno == EINTR);
        if (n > 0) result = static_cast<int>(n);
    }
    ReleaseSocket();
    return result;
}

// Tries at once and waits only while the socket is full; a partial write is finished within
// the same deadline, so a command is not cut short while the device still reads.
int CSocketComm::SendWithin(int fd, const char* data, std::size_t length, std::uint32_t timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t sent = 0;
    for (;;) {
        const ssize_t n = ::send(fd, data + sent, length - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            if (sent == length) break;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return sent > 0 ? static_cast<int>(sent) : -1;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              deadline - std::chrono::steady_clock::now())
                              .count();
        if (left <= 0) break;
        pollfd p{fd, POLLOUT, 0};
        const int ready = PollFor(&p, 1, static_cast<int>(left));
        if (ready < 0) return sent > 0 ? static_cast<int>(sent) : -1;
        if (ready == 0) break;
    }
    return static_cast<int>(sent);
}

int CSocketComm::SendBytes(const void* buffer, std::size_t length, std::uint32_t timeoutMs) {
    if (buffer == nullptr) return 0;
    const int fd = AcquireSocket();
    if (fd < 0) return 0;
    int result = -1;
    if (!m_datagramMode.load() && !m_addressHeaderMode.load()) {
        if (timeoutMs == INFINITE) {
            // Without a time-out the blocking send is itself the wait until the socket is
            // writable (a CloseLink shutdown ends it), so a command costs one system call.
            // MSG_NOSIGNAL: a connection the device closed gives EPIPE, not a fatal SIGPIPE.
            ssize_t n = 0;
            do {
                n = ::send(fd, buffer, length < INT_MAX ? length : INT_MAX, MSG_NOSIGNAL);
            } while (n < 0 && errno == EINTR);
            result = n >= 0 ? static_cast<int>(n) : -1;
        } else {
            result = SendWithin(fd, static_cast<const char*>(buffer),
                                length < INT_MAX ? length : INT_MAX, timeoutMs);
        }
    }
    ReleaseSocket();
    return result;
}

void CSocketComm::CancelConnect() {
    std::lock_guard<std::mutex> guard(m_linkLock);
    m_cancelCount.fetch_add(1);
    if (m_attemptActive.load()) Signal(m_cancelFd);
}

void CSocketComm::CloseLink() {
    std::lock_guard<std::mutex> guard(m_linkLock);
    m_cancelCount.fetch_add(1);
    if (m_attemptActive.load()) Signal(m_cancelFd);

    // Senders and the reader see the link closed from here on; the shutdown wakes their waits.
    const int fd = m_socket.exchange(-1);
    if (fd >= 0) {
        ::shutdown(fd, SHUT_RDWR);
        m_datagramMode.store(false);
    }
    if (m_hasReader.load()) {
        Signal(m_readerWakeFd);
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
    if (fd >= 0) {
        // The descriptor number must not be reused while a send still holds it.
        while (m_socketUsers.load() != 0)
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        ::close(fd);
    }
}

bool CSocketComm::LocalAddressText(std::string& out) const {
    std::string name;
    if (!PlainHostName(name)) return false;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (::getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0 || list == nullptr) return false;
    std::uint32_t address =
        ntohl(reinterpret_cast<const sockaddr_in*>(list->ai_addr)->sin_addr.s_addr);
    bool loopbackOnly = IsLoopback(address);
    for (const addrinfo* i = list; i != nullptr && loopbackOnly; i = i->ai_next) {
        const std::uint32_t a =
            ntohl(reinterpret_cast<const sockaddr_in*>(i->ai_addr)->sin_addr.s_addr);
        if (!IsLoopback(a)) {
            address = a;
            loopbackOnly = false;
        }
    }
    ::freeaddrinfo(list);
    // Linux maps the host's name to a loopback address in /etc/hosts; the PC's own address is
    // then that of its first interface.
    if (loopbackOnly) FirstInterfaceAddress(address);
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", (address >> 24) & 0xFF, (address >> 16) & 0xFF,
                  (address >> 8) & 0xFF, address & 0xFF);
    out = text;
    return true;
}

bool CSocketComm::LocalHostName(std::string& out) const {
    return CanonicalHostName(out);
}

bool CSocketComm::FillAddress(std::optional<std::string_view> host, std::string_view port,
                              sockaddr_in& out) {
    std::memset(&out, 0, sizeof out);
    out.sin_family = AF_INET;
    out.sin_addr.s_addr = htonl(ResolveHost(host));
    out.sin_port = htons(ParsePort(port));
    return !(out.sin_addr.s_addr == 0 && out.sin_port == 0);
}

std::uint32_t CSocketComm::ResolveHost(std::optional<std::string_view> host) {
    std::string text;
    if (host) {
        text.assign(*host);
    } else {
        CanonicalHostName(text);
    }
    if (text.empty() || HasNul(text)) return kNoAddress;
    in_addr numeric{};
    if (::inet_pton(AF_INET, text.c_str(), &numeric) == 1) return ntohl(numeric.s_addr);
    std::uint32_t address = kNoAddress;
    LookUpIPv4(text, address);
    return address;
}

std::uint16_t CSocketComm::ParsePort(std::string_view text) {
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
    if (HasNul(text)) return 0;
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

void CSocketComm::HandleData(const std::uint8_t* /*bytes*/, std::size_t /*length*/) {}

void CSocketComm::HandleEvent(int /*code*/, const sockaddr_in* /*peer*/) {}
