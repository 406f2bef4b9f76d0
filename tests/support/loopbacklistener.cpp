/*
 * Accepts TCP connections on a background thread and records what clients send, while the test's
 * thread queries, waits, sends or breaks connections. One mutex guards the connection list, bytes
 * and counters, and a condition variable announces their changes to the waitFor methods. The
 * reader sleeps in poll() without the mutex; an eventfd wakes it when it must stop or rebuild its
 * descriptor set. Ended connections stay in the list with descriptor -1, so accepted counts never
 * fall.
 */
#include "tests/support/loopbacklistener.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

LoopbackListener::LoopbackListener(std::uint16_t port, bool capture) : m_capture(capture) {
    m_listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) return;
    // Lets a fixed port be bound again while old connections on it are still in TIME_WAIT.
    const int one = 1;
    ::setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    if (::bind(m_listenFd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(m_listenFd, 16) != 0) {
        ::close(m_listenFd);
        // -1 marks a listener that never started; the destructor then has no thread to join and
        // nothing to close.
        m_listenFd = -1;
        return;
    }
    start();
}

// Takes over the descriptor: it is closed by the destructor, or by start() on failure.
LoopbackListener::LoopbackListener(ListeningSocket socket, bool capture) : m_capture(capture) {
    m_listenFd = socket.fd;
    if (m_listenFd >= 0) start();
}

void LoopbackListener::start() {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // Non-blocking, because run() reads it until it is empty and would otherwise hang there.
    m_wakeFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (m_wakeFd < 0 ||
        ::getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        ::close(m_listenFd);
        m_listenFd = -1;
        if (m_wakeFd >= 0) ::close(m_wakeFd);
        m_wakeFd = -1;
        return;
    }
    // Asked from the socket, so port 0 yields the number the system chose.
    m_port = ntohs(address.sin_port);
    // Started last, since run() uses both descriptors set up before it.
    m_thread = std::thread([this] { run(); });
}

LoopbackListener::~LoopbackListener() {
    if (m_listenFd < 0) return;
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_stop = true;
    }
    wake();
    // The reader must be gone before the descriptors it polls are closed; after the join no lock
    // is needed.
    m_thread.join();
    for (Connection& c : m_connections) {
        if (c.fd >= 0) ::close(c.fd);
    }
    ::close(m_listenFd);
    ::close(m_wakeFd);
}

std::string LoopbackListener::bytes() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_bytes;
}

std::size_t LoopbackListener::byteCount() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_count;
}

int LoopbackListener::acceptedCount() {
    std::lock_guard<std::mutex> guard(m_lock);
    return static_cast<int>(m_connections.size());
}

std::vector<std::string> LoopbackListener::connectionBytes() {
    std::lock_guard<std::mutex> guard(m_lock);
    std::vector<std::string> out;
    for (const Connection& c : m_connections) out.push_back(c.bytes);
    return out;
}

int LoopbackListener::openCount() {
    std::lock_guard<std::mutex> guard(m_lock);
    // With three accepted and one ended, two are open.
    return static_cast<int>(m_connections.size()) - m_ended;
}

int LoopbackListener::endedCount() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_ended;
}

int LoopbackListener::closedByClientCount() {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_closedByClient;
}

std::string LoopbackListener::waitForBytes(std::size_t n, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> guard(m_lock);
    // The count grows even without capture, in which case the wait works but the returned text is
    // empty. On timeout the caller gets whatever has arrived.
    m_changed.wait_for(guard, timeout, [&] { return m_count >= n; });
    return m_bytes;
}

bool LoopbackListener::waitForAccepted(int n, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> guard(m_lock);
    // Connections that have already ended count too.
    return m_changed.wait_for(guard, timeout,
                              [&] { return static_cast<int>(m_connections.size()) >= n; });
}

bool LoopbackListener::waitForEnded(int n, std::chrono::milliseconds timeout) {
    std::unique_lock<std::mutex> guard(m_lock);
    return m_changed.wait_for(guard, timeout, [&] { return m_ended >= n; });
}

void LoopbackListener::closeConnections() {
    std::lock_guard<std::mutex> guard(m_lock);
    // The reader then sees the end of each connection and closes it.
    for (const Connection& c : m_connections) {
        if (c.fd >= 0) ::shutdown(c.fd, SHUT_RDWR);
    }
}

void LoopbackListener::resetConnections() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        for (Connection& c : m_connections) {
            if (c.fd < 0) continue;
            // Lingering for zero seconds makes close() send a RST instead of an orderly FIN.
            const linger reset{1, 0};
            ::setsockopt(c.fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
            endLocked(c);
        }
    }
    m_changed.notify_all();
    wake();  // the reader must stop polling the closed descriptors
}

bool LoopbackListener::sendToClients(std::string_view data) {
    std::lock_guard<std::mutex> guard(m_lock);
    bool any = false;
    bool ok = true;
    for (const Connection& c : m_connections) {
        if (c.fd < 0) continue;
        any = true;
        std::string_view left = data;
        while (!left.empty()) {
            // MSG_NOSIGNAL turns a vanished client into an error return instead of a SIGPIPE that
            // would end the process. A partial send loops on: 4 of 10 bytes taken leaves 6.
            const ssize_t n = ::send(c.fd, left.data(), left.size(), MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) {
                ok = false;  // this client failed; the others still get the data
                break;
            }
            left.remove_prefix(static_cast<std::size_t>(n));
        }
    }
    // False as well when no connection is open.
    return any && ok;
}

void LoopbackListener::wake() {
    const std::uint64_t one = 1;
    while (::write(m_wakeFd, &one, sizeof one) < 0 && errno == EINTR) {
    }
}

// The caller holds m_lock and passes an open connection. The -1 keeps it from being closed or
// counted twice.
void LoopbackListener::endLocked(Connection& connection) {
    ::close(connection.fd);
    connection.fd = -1;
    ++m_ended;
}

void LoopbackListener::run() {
    std::vector<char> buffer(65536);
    for (;;) {
        // Rebuilt each round, as connections come and go. The first two places are fixed; clients
        // start at index 2.
        std::vector<pollfd> fds{{m_listenFd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (m_stop) return;
            for (const Connection& c : m_connections) {
                if (c.fd >= 0) fds.push_back({c.fd, POLLIN, 0});
            }
        }
        if (::poll(fds.data(), fds.size(), -1) < 0) continue;
        if (fds[1].revents != 0) {
            std::uint64_t value = 0;
            while (::read(m_wakeFd, &value, sizeof value) > 0) {
            }
        }
        bool changed = false;
        std::lock_guard<std::mutex> guard(m_lock);
        if (fds[0].revents & POLLIN) {
            const int fd = ::accept4(m_listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                // Polled from the next round on, since this round's set was built before it
                // existed.
                m_connections.push_back({fd, {}});
                changed = true;
            }
        }
        for (std::size_t i = 2; i < fds.size(); ++i) {
            if (fds[i].revents == 0) continue;
            // Only a descriptor that is still ours: resetConnections may have closed it.
            for (Connection& c : m_connections) {
                if (c.fd != fds[i].fd) continue;
                // One read per round is enough: poll() reports leftover data again. MSG_DONTWAIT
                // matters because a descriptor number freed by a reset may already belong to the
                // connection just accepted, which may have nothing to read.
                const ssize_t n = ::recv(c.fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
                if (n > 0) {
                    if (m_capture) {
                        m_bytes.append(buffer.data(), static_cast<std::size_t>(n));
                        c.bytes.append(buffer.data(), static_cast<std::size_t>(n));
                    }
                    m_count += static_cast<std::size_t>(n);
                    changed = true;
                } else if (n == 0) {
                    ++m_closedByClient;
                    endLocked(c);
                    changed = true;
                } else if ((errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                    endLocked(c);
                    changed = true;
                }
                break;
            }
        }
        if (changed) m_changed.notify_all();
    }
}
