/*
 * Runs one background thread that polls the listening socket, an eventfd and the open connections,
 * and adds what arrives to a byte buffer and a counter. While it runs, that thread alone accepts
 * and closes connections. Test threads read results, send or shut connections down under the same
 * m_lock, and wait on m_changed for progress. The destructor stops and joins the thread before it
 * closes the remaining descriptors.
 */
#pragma once

// A stand-in for the device: a TCP listener on 127.0.0.1 that accepts connections and captures
// every byte sent to it, and can send to its clients or close on them.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class LoopbackPeer {
public:
    // port 0: an ephemeral port. capture false: bytes are only counted.
    explicit LoopbackPeer(std::uint16_t port = 0, bool capture = true) : m_capture(capture) {
        m_listen = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = htons(port);
        // On failure m_listen returns to -1 and no thread starts; the destructor relies on this to
        // skip the join and the closes.
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(m_listen, 16) != 0) {
            if (m_listen >= 0) ::close(m_listen);
            m_listen = -1;
            return;
        }
        // Reads back the real port, which the kernel chose if port was 0.
        socklen_t len = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        m_port = ntohs(a.sin_port);
        // Must exist before the thread starts, since Run() puts it in its first poll set.
        m_wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        m_thread = std::thread([this] { Run(); });
    }

    ~LoopbackPeer() {
        if (m_listen < 0) return;
        // The order matters: poll has no timeout, so the flag is set before the wake-up, and the
        // join comes before the closes so that Run() never polls a closed descriptor.
        m_stop.store(true);
        Wake();
        m_thread.join();
        for (int fd : m_conns) ::close(fd);
        ::close(m_listen);
        ::close(m_wake);
    }

    bool Listening() const { return m_listen >= 0; }
    std::uint16_t Port() const { return m_port; }
    std::string PortText() const { return std::to_string(m_port); }

    std::string Bytes() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_bytes;
    }
    std::size_t ByteCount() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_count;
    }
    int Accepted() {
        std::lock_guard<std::mutex> g(m_lock);
        return m_accepted;
    }

    // Waits until at least n bytes arrived (or the time is up) and returns what arrived.
    std::string WaitForBytes(std::size_t n,
                             std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock<std::mutex> g(m_lock);
        // Tests m_count and not the size of m_bytes, so the wait also works with capture off,
        // where the returned string is empty.
        m_changed.wait_for(g, timeout, [&] { return m_count >= n; });
        return m_bytes;
    }
    bool WaitForAccepted(int n, std::chrono::milliseconds timeout = std::chrono::seconds(5)) {
        std::unique_lock<std::mutex> g(m_lock);
        return m_changed.wait_for(g, timeout, [&] { return m_accepted >= n; });
    }

    // The device ends every open connection (an orderly close).
    void CloseConnections() {
        // Only shuts the sockets down. Run() then sees recv return 0, removes them from m_conns
        // and closes them, so no descriptor number is reused while poll still watches it.
        std::lock_guard<std::mutex> g(m_lock);
        for (int fd : m_conns) ::shutdown(fd, SHUT_RDWR);
    }

    // Sends to every open connection.
    bool SendToClients(std::string_view data) {
        std::lock_guard<std::mutex> g(m_lock);
        // False when nobody is connected; a client that fails turns it false but the others are
        // still served.
        bool ok = !m_conns.empty();
        for (int fd : m_conns) {
            std::string_view left = data;
            // send may take only part: if 4 of 10 bytes go out, the next round sends the other 6.
            // MSG_NOSIGNAL turns a broken connection into an error return instead of a SIGPIPE
            // that would end the test process.
            while (!left.empty()) {
                const ssize_t n = ::send(fd, left.data(), left.size(), MSG_NOSIGNAL);
                if (n <= 0) {
                    ok = false;
                    break;
                }
                left.remove_prefix(static_cast<std::size_t>(n));
            }
        }
        return ok;
    }

private:
    // Run() never reads the eventfd, so after one write it stays readable and no later poll can
    // block.
    void Wake() {
        const std::uint64_t one = 1;
        (void)!::write(m_wake, &one, sizeof one);
    }

    void Run() {
        std::vector<char> buffer(65536);
        while (!m_stop.load()) {
            // Rebuilt on each pass to follow m_conns. Slots 0 and 1 are fixed, so connections
            // start at index 2; one accepted during this pass is first polled in the next.
            std::vector<pollfd> fds{{m_listen, POLLIN, 0}, {m_wake, POLLIN, 0}};
            {
                std::lock_guard<std::mutex> g(m_lock);
                for (int fd : m_conns) fds.push_back({fd, POLLIN, 0});
            }
            // An interrupted poll goes back to the m_stop test.
            if (::poll(fds.data(), fds.size(), -1) < 0) continue;
            if (fds[0].revents & POLLIN) {
                const int c = ::accept4(m_listen, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0) {
                    std::lock_guard<std::mutex> g(m_lock);
                    m_conns.push_back(c);
                    ++m_accepted;
                    m_changed.notify_all();
                }
            }
            for (std::size_t i = 2; i < fds.size(); ++i) {
                // Hang-ups and errors count as well as data; recv below tells them apart.
                if (fds[i].revents == 0) continue;
                // MSG_DONTWAIT keeps the one thread from blocking on a single connection if
                // nothing is there to read after all.
                const ssize_t n = ::recv(fds[i].fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
                std::lock_guard<std::mutex> g(m_lock);
                if (n > 0) {
                    if (m_capture) m_bytes.append(buffer.data(), static_cast<std::size_t>(n));
                    m_count += static_cast<std::size_t>(n);
                    m_changed.notify_all();
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    // Reached on an orderly end or a real error; EAGAIN and EINTR keep the
                    // connection. Removal and close happen under one lock, so SendToClients never
                    // meets a closed descriptor.
                    for (auto it = m_conns.begin(); it != m_conns.end(); ++it) {
                        if (*it == fds[i].fd) {
                            m_conns.erase(it);
                            break;
                        }
                    }
                    ::close(fds[i].fd);
                }
            }
        }
    }

    const bool m_capture;
    int m_listen = -1;
    int m_wake = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;

    // Guards the members below while the thread runs; the destructor reads m_conns without it, but
    // only after the join.
    std::mutex m_lock;
    std::condition_variable m_changed;
    std::vector<int> m_conns;
    std::string m_bytes;
    std::size_t m_count = 0;
    // Never goes down when a connection ends, so a reconnection can be awaited with
    // WaitForAccepted(2).
    int m_accepted = 0;
};

// A port on 127.0.0.1 with nothing listening (taken from the stack and released at once).
inline std::uint16_t RefusedPort() {
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
    ::close(s);
    return ntohs(a.sin_port);
}
