#include "tools/sim/simserver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vex::sim {
namespace {

std::string addressText(const sockaddr* sa) {
    char host[INET6_ADDRSTRLEN] = "?";
    int port = 0;
    if (sa->sa_family == AF_INET) {
        auto* in = reinterpret_cast<const sockaddr_in*>(sa);
        inet_ntop(AF_INET, &in->sin_addr, host, sizeof host);
        port = ntohs(in->sin_port);
        return std::string(host) + ":" + std::to_string(port);
    }
    if (sa->sa_family == AF_INET6) {
        auto* in6 = reinterpret_cast<const sockaddr_in6*>(sa);
        inet_ntop(AF_INET6, &in6->sin6_addr, host, sizeof host);
        port = ntohs(in6->sin6_port);
        return "[" + std::string(host) + "]:" + std::to_string(port);
    }
    return "?";
}

bool isLoopback(const sockaddr* sa) {
    if (sa->sa_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr) >> 24) == 127;
    if (sa->sa_family == AF_INET6) {
        const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr;
        if (IN6_IS_ADDR_LOOPBACK(&a)) return true;
        return IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127;
    }
    return false;
}

bool isWildcard(const sockaddr* sa) {
    if (sa->sa_family == AF_INET)
        return reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr == htonl(INADDR_ANY);
    if (sa->sa_family == AF_INET6)
        return IN6_IS_ADDR_UNSPECIFIED(&reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr);
    return false;
}

bool writePortFile(const std::string& path, int port) {
    // Written beside and renamed into place, so a reader never sees half a number.
    const std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f) return false;
    const bool ok = std::fprintf(f, "%d\n", port) > 0;
    if (std::fclose(f) != 0 || !ok) return false;
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace

bool splitListenAddress(std::string_view text, std::string& host, std::string& port) {
    std::size_t colon;
    if (!text.empty() && text.front() == '[') {
        const std::size_t close = text.find(']');
        if (close == std::string_view::npos || close + 1 >= text.size() || text[close + 1] != ':')
            return false;
        host = std::string(text.substr(1, close - 1));
        colon = close + 1;
    } else {
        colon = text.rfind(':');
        if (colon == std::string_view::npos) return false;
        host = std::string(text.substr(0, colon));
    }
    port = std::string(text.substr(colon + 1));
    if (host.empty() || port.empty() || port.size() > 5) return false;
    for (char c : port)
        if (c < '0' || c > '9') return false;
    return std::stoi(port) <= 65535;
}

SimServer::SimServer(ServerOptions options)
    : m_opt(std::move(options)), m_buffer(std::size_t{64} * 1024) {}

SimServer::~SimServer() {
    if (m_clientFd >= 0) ::close(m_clientFd);
    if (m_listenFd >= 0) ::close(m_listenFd);
    for (int fd : m_wake)
        if (fd >= 0) ::close(fd);
}

bool SimServer::open(std::string& error) {
    std::string host, port;
    if (!splitListenAddress(m_opt.listen, host, port)) {
        error =
            "bad listen address \"" + m_opt.listen + "\" (want ADDRESS:PORT, e.g. 127.0.0.1:8889)";
        return false;
    }
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
    addrinfo* res = nullptr;
    if (int rc = getaddrinfo(host.c_str(), port.c_str(), &hints, &res); rc != 0 || !res) {
        error = "cannot resolve \"" + host + "\": " + gai_strerror(rc);
        return false;
    }
    const sockaddr* sa = res->ai_addr;
    if (isWildcard(sa))
        m_warnings.push_back("listening on ALL interfaces (" + m_opt.listen +
                             "): any machine that can reach this one can drive the simulator");
    else if (!isLoopback(sa))
        m_warnings.push_back("listening on a non-loopback address (" + m_opt.listen +
                             "): reachable from the network");
    m_listenFd = ::socket(res->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listenFd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        freeaddrinfo(res);
        return false;
    }
    const int one = 1;
    setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (m_opt.receiveBuffer > 0)
        setsockopt(m_listenFd, SOL_SOCKET, SO_RCVBUF, &m_opt.receiveBuffer,
                   sizeof m_opt.receiveBuffer);
    const bool bound = ::bind(m_listenFd, sa, res->ai_addrlen) == 0;
    freeaddrinfo(res);
    if (!bound) {
        error = "cannot bind " + m_opt.listen + ": " + std::strerror(errno);
        return false;
    }
    // Refusing: the port is held but nothing listens, so each connect gets a reset.
    if (!m_opt.refuse && ::listen(m_listenFd, 4) != 0) {
        error = "cannot listen on " + m_opt.listen + ": " + std::strerror(errno);
        return false;
    }
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&ss), &len);
    m_address = addressText(reinterpret_cast<sockaddr*>(&ss));
    m_port = ntohs(ss.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port
                                            : reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
    if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    if (!m_opt.portFile.empty() && !writePortFile(m_opt.portFile, m_port)) {
        error = "cannot write port file " + m_opt.portFile + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

void SimServer::stop() {
    if (m_wake[1] >= 0) {
        const char c = 1;
        [[maybe_unused]] ssize_t n = ::write(m_wake[1], &c, 1);
    }
}

void SimServer::watchInput(int fd, std::function<bool()> onReadable) {
    m_inputFd = fd;
    m_onInput = std::move(onReadable);
}

void SimServer::run(const EventSink& sink) {
    sink(Event(m_opt.refuse ? EventKind::Refusing : EventKind::Listening, m_address), m_state);
    sink({EventKind::Batch, {}}, m_state);
    for (;;) {
        pollfd fds[4];
        int n = 0;
        fds[n++] = {m_wake[0], POLLIN, 0};
        int listenAt = -1, clientAt = -1, inputAt = -1;
        // One panel at a time: the next waits in the backlog until this one goes.
        if (!m_opt.refuse && m_clientFd < 0) {
            listenAt = n;
            fds[n++] = {m_listenFd, POLLIN, 0};
        }
        if (m_clientFd >= 0) {
            clientAt = n;
            // Stalling: never read, but notice the panel hanging up.
            fds[n++] = {m_clientFd,
                        static_cast<short>(m_opt.stall ? POLLRDHUP : POLLIN | POLLRDHUP), 0};
        }
        if (m_inputFd >= 0) {
            inputAt = n;
            fds[n++] = {m_inputFd, POLLIN, 0};
        }
        if (::poll(fds, n, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents) {
            char drain[64];
            while (::read(m_wake[0], drain, sizeof drain) > 0) {
            }
            break;
        }
        if (listenAt >= 0 && (fds[listenAt].revents & POLLIN)) accept(sink);
        if (clientAt >= 0 && fds[clientAt].revents) {
            if (m_opt.stall)
                closeClient(sink, "panel closed the connection");
            else
                readClient(sink);
        }
        if (inputAt >= 0 && fds[inputAt].revents) {
            if (!m_onInput || !m_onInput()) m_inputFd = -1;
        }
        sink({EventKind::Batch, {}}, m_state);
    }
    if (m_clientFd >= 0) closeClient(sink, "simulator stopped");
    sink({EventKind::Batch, {}}, m_state);
}

void SimServer::accept(const EventSink& sink) {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    const int fd = ::accept4(m_listenFd, reinterpret_cast<sockaddr*>(&ss), &len, SOCK_CLOEXEC);
    if (fd < 0) return;
    const std::string peer = addressText(reinterpret_cast<sockaddr*>(&ss));
    ++m_state.counters.connections;
    if (m_opt.hangup) {
        ::close(fd);
        sink(Event(EventKind::HungUp, peer), m_state);
        return;
    }
    m_clientFd = fd;
    m_peer = peer;
    m_parser.reset();
    m_connectionCommands = 0;
    sink(Event(EventKind::Connected, m_peer), m_state);
    if (m_opt.dropAfter == 0) return closeClient(sink, "dropped after 0 commands");
    if (m_opt.stall) sink(Event(EventKind::Stalling, m_peer), m_state);
}

void SimServer::closeClient(const EventSink& sink, std::string_view reason) {
    m_parser.finish([&](ChunkKind k, std::string_view bytes) {
        const Decoded d{Status::Malformed, nullptr};
        m_state.apply(k, bytes, d);
        sink(Event(k, bytes, d), m_state);
    });
    ::close(m_clientFd);
    m_clientFd = -1;
    const std::string text = std::string(reason) + " (" + m_peer + ")";
    sink(Event(EventKind::Disconnected, text), m_state);
}

void SimServer::readClient(const EventSink& sink) {
    ssize_t n;
    do {
        n = ::recv(m_clientFd, m_buffer.data(), m_buffer.size(), 0);
    } while (n < 0 && errno == EINTR);
    if (n == 0) return closeClient(sink, "panel closed the connection");
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) return;
        return closeClient(sink, std::string("connection lost: ") + std::strerror(errno));
    }
    const SimDecoder& vocab = SimDecoder::instance();
    bool drop = false;
    m_parser.feed(
        m_buffer.data(), static_cast<std::size_t>(n), [&](ChunkKind k, std::string_view bytes) {
            const Decoded d = k == ChunkKind::Complete ? vocab.decode(bytes)
                                                       : Decoded{Status::Malformed, nullptr};
            m_state.apply(k, bytes, d);
            m_state.counters.discardedBytes = m_parser.discardedBytes();
            sink(Event(k, bytes, d), m_state);
            if (!m_opt.reply.empty())
                ::send(m_clientFd, m_opt.reply.data(), m_opt.reply.size(),
                       MSG_NOSIGNAL | MSG_DONTWAIT);
            if (m_opt.dropAfter >= 0 && ++m_connectionCommands >= m_opt.dropAfter) {
                drop = true;
                return false;
            }
            return true;
        });
    m_state.counters.discardedBytes = m_parser.discardedBytes();
    if (drop) {
        // What followed the last command in this read is not looked at.
        m_parser.reset();
        closeClient(sink, "dropped after " + std::to_string(m_opt.dropAfter) + " commands");
    }
}

}  // namespace vex::sim
