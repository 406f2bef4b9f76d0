// A stand-in for the device in tests and benchmarks: a TCP listener on 127.0.0.1 that accepts
// every connection on a thread of its own and captures every byte sent to it. It can also
// answer its clients and end their connections, in order or with a reset. Qt-free.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

class LoopbackListener {
public:
    // A listening TCP socket made elsewhere, e.g. by IsolatedHost::listen inside a test host.
    struct ListeningSocket {
        int fd = -1;
    };

    // port 0: a port of the system's choosing. capture false: bytes are only counted.
    explicit LoopbackListener(std::uint16_t port = 0, bool capture = true);
    // Accepts on socket.fd instead (the listener owns it from here on; -1: not listening).
    explicit LoopbackListener(ListeningSocket socket, bool capture = true);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    bool isListening() const { return m_listenFd >= 0; }
    std::uint16_t port() const { return m_port; }
    std::string portText() const { return std::to_string(m_port); }

    // Everything received so far, all connections in arrival order of the bytes.
    std::string bytes();
    std::size_t byteCount();
    int acceptedCount();
    // The bytes of each accepted connection on its own, in the order they were accepted.
    std::vector<std::string> connectionBytes();
    // Accepted connections that have not ended yet.
    int openCount();
    // Accepted connections that have ended: the client closed it, it failed, or
    // closeConnections / resetConnections ended it.
    int endedCount();
    // Ended connections whose client closed them in order (FIN, nothing reset).
    int closedByClientCount();

    // Waits until at least n bytes arrived (or the time is up); what arrived.
    std::string waitForBytes(std::size_t n,
                             std::chrono::milliseconds timeout = std::chrono::seconds(5));
    bool waitForAccepted(int n, std::chrono::milliseconds timeout = std::chrono::seconds(5));
    // Waits until n connections have ended (see endedCount).
    bool waitForEnded(int n, std::chrono::milliseconds timeout = std::chrono::seconds(5));

    // Orderly close (FIN) of every open connection, as a device that hangs up.
    void closeConnections();
    // Close with linger 0 (RST) of every open connection.
    void resetConnections();
    // Sends data to every open connection; false when there is none or a send failed.
    bool sendToClients(std::string_view data);

private:
    struct Connection {
        int fd = -1;  // -1 once ended
        std::string bytes;
    };

    void start();
    void run();
    void wake();
    void endLocked(Connection& connection);

    const bool m_capture;
    int m_listenFd = -1;
    int m_wakeFd = -1;
    std::uint16_t m_port = 0;
    std::thread m_thread;

    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_stop = false;
    std::vector<Connection> m_connections;
    std::string m_bytes;
    std::size_t m_count = 0;
    int m_ended = 0;
    int m_closedByClient = 0;
};
