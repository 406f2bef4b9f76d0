/*
 * Runs a TCP listener and its connections from one poll loop and reports what happens to a sink.
 * open must succeed before run, as it creates the listening socket and the wake pipe that run
 * polls. Bytes read from a client pass through its parser and the shared decoder, change the one
 * shared state and then reach the sink together with that state. Events hold views into client
 * strings and read buffers, so a sink must copy what it wants to keep. A byte written to the pipe
 * by stop ends the loop, which then closes the remaining clients.
 */
#include "tools/sim/simserver.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/common/counttext.h"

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
        // The brackets keep the address's own colons apart from the one before the port, so the
        // text can be split at its last colon.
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

// Connections the kernel holds for us between two turns of the loop: a burst of vex640ctl runs.
constexpr int kListenBacklog = 64;

std::string countedCommands(long long n) {
    return countText(static_cast<std::uint64_t>(n), "command", "commands");
}

int peerPort(const sockaddr* sa) {
    if (sa->sa_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(sa)->sin_port);
    if (sa->sa_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6*>(sa)->sin6_port);
    return 0;
}

bool writePortFile(const std::string& path, int port) {
    // Written beside and renamed into place, so a reader never sees half a number.
    const std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f) return false;
    const bool ok = std::fprintf(f, "%d\n", port) > 0;
    // Closing comes first in the test so that the stream is closed even after a failed print. It
    // also flushes, so a full disk may show up only here.
    if (std::fclose(f) != 0 || !ok) return false;
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace

// "[::1]:8889" gives "::1" and "8889". Without brackets the last colon separates the port. On
// false, host and port may already have been overwritten.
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
    // At most five digits keeps stoi far from overflow: "70000" gets past this test and is then
    // refused by the range check, while "0" is accepted.
    if (host.empty() || port.empty() || port.size() > 5) return false;
    for (char c : port)
        if (c < '0' || c > '9') return false;
    return std::stoi(port) <= 65535;
}

// One accepted connection: its socket, its own stream parser and its own command count.
struct SimServer::Client {
    int fd = -1;
    int number = 0;
    int port = 0;
    std::string peer;
    SimParser parser;
    // Advances only when dropAfter is zero or more, and counts malformed chunks as well as decoded
    // commands.
    long long commands = 0;
    // The peer in the result is a view of this object's string, so the id must not outlive the
    // client.
    ClientId id() const { return {number, port, peer}; }
};

SimServer::SimServer(ServerOptions options)
    : m_opt(std::move(options)), m_buffer(std::size_t{64} * 1024) {}

// The descriptor given to watchInput is not closed here; it stays the caller's.
SimServer::~SimServer() {
    for (const auto& c : m_clients) ::close(c->fd);
    if (m_listenFd >= 0) ::close(m_listenFd);
    for (int fd : m_wake)
        if (fd >= 0) ::close(fd);
}

// A step that fails returns at once with its message; descriptors opened by then stay in the
// members for the destructor to close.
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
    // Only the first resolved address is used. It points into res, so the checks and the bind must
    // come before freeaddrinfo.
    const sockaddr* sa = res->ai_addr;
    if (isWildcard(sa))
        m_warnings.push_back("listening on ALL interfaces (" + m_opt.listen +
                             "): any machine that can reach this one can drive the simulator");
    else if (!isLoopback(sa))
        m_warnings.push_back("listening on a non-loopback address (" + m_opt.listen +
                             "): reachable from the network");
    m_listenFd = ::socket(res->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_listenFd < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        freeaddrinfo(res);
        return false;
    }
    const int one = 1;
    // Has to be set before bind; it lets a restarted simulator take the port while old connections
    // are still in TIME_WAIT.
    setsockopt(m_listenFd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Set on the listening socket because accepted connections inherit the size from it.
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
    if (!m_opt.refuse && ::listen(m_listenFd, kListenBacklog) != 0) {
        error = "cannot listen on " + m_opt.listen + ": " + std::strerror(errno);
        return false;
    }
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    // Reads the bound address back, since with port 0 the number is known only after the kernel
    // has picked one.
    getsockname(m_listenFd, reinterpret_cast<sockaddr*>(&ss), &len);
    m_address = addressText(reinterpret_cast<sockaddr*>(&ss));
    m_port = ntohs(ss.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port
                                            : reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
    // Both ends are non-blocking: stop cannot hang on a full pipe, and the draining read in run
    // ends once the pipe is empty.
    if (pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    // Comes last, so that unless refusing, a script that sees the file can connect already; the
    // kernel queues it until run accepts.
    if (!m_opt.portFile.empty() && !writePortFile(m_opt.portFile, m_port)) {
        error = "cannot write port file " + m_opt.portFile + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Does no more than write one byte, which is allowed in a signal handler. A failed write to a full
// pipe does no harm, as bytes are already waiting there. A call between open and run ends run on
// its first turn.
void SimServer::stop() {
    if (m_wake[1] >= 0) {
        const char c = 1;
        [[maybe_unused]] ssize_t n = ::write(m_wake[1], &c, 1);
    }
}

// One descriptor is watched at a time: a second call replaces the first.
void SimServer::watchInput(int fd, std::function<bool()> onReadable) {
    m_inputFd = fd;
    m_onInput = std::move(onReadable);
}

void SimServer::run(const EventSink& sink) {
    sink(Event(m_opt.refuse ? EventKind::Refusing : EventKind::Listening, m_address), m_state);
    sink({EventKind::Batch, {}}, m_state);
    std::vector<pollfd> fds;
    std::vector<Client*> polled;
    for (;;) {
        // The poll set is rebuilt on each turn: the wake pipe at 0, the listener at 1 if it is
        // polled, then the clients, then the input. polled runs parallel to the clients' part, so
        // fds[firstClient + i] belongs to polled[i].
        fds.clear();
        polled.clear();
        fds.push_back({m_wake[0], POLLIN, 0});
        // Kept for the whole turn because m_acceptPaused may change below, and fds[1] is the
        // listener only if it was added here. While paused it is left out, since a waiting
        // connection would make poll return at once again and again.
        const bool listening = !m_opt.refuse && !m_acceptPaused;
        if (listening) fds.push_back({m_listenFd, POLLIN, 0});
        const std::size_t firstClient = fds.size();
        // A stalled client is polled without POLLIN, as its unread bytes would otherwise wake the
        // loop without end.
        for (const auto& c : m_clients) {
            // Stalling: never read, but notice the client hanging up.
            fds.push_back(
                {c->fd, static_cast<short>(m_opt.stall ? POLLRDHUP : POLLIN | POLLRDHUP), 0});
            polled.push_back(c.get());
        }
        const std::size_t inputAt = fds.size();
        const bool input = m_inputFd >= 0;
        if (input) fds.push_back({m_inputFd, POLLIN, 0});
        // Out of descriptors: try the queue again now and then, or when a client goes.
        const int timeout = m_acceptPaused ? 200 : -1;
        const int ready = ::poll(fds.data(), fds.size(), timeout);
        if (ready < 0) {
            if (errno == EINTR) continue;
            break;
        }
        if (fds[0].revents) {
            char drain[64];
            // Empties the pipe, so that old wake bytes do not stop a later run.
            while (::read(m_wake[0], drain, sizeof drain) > 0) {
            }
            break;
        }
        // Nothing ready means the 200 ms timeout ran out; the listener is polled again from the
        // next turn.
        if (ready == 0) m_acceptPaused = false;
        // Clients first, in the order they came: the ones accepted below wait for the next turn.
        std::vector<Client*> gone;
        for (std::size_t i = 0; i < polled.size(); ++i) {
            if (!fds[firstClient + i].revents) continue;
            Client& c = *polled[i];
            // Reading was not asked for here, so what poll reports is a hang-up or an error.
            if (m_opt.stall) {
                closeClient(c, sink, "client closed the connection");
                gone.push_back(&c);
            } else if (!readClient(c, sink)) {
                gone.push_back(&c);
            }
        }
        // Clients are erased only after the loop, because polled holds raw pointers to them. Their
        // descriptors are closed by now, so a paused accept may succeed again.
        if (!gone.empty()) {
            std::erase_if(m_clients, [&](const std::unique_ptr<Client>& c) {
                return std::find(gone.begin(), gone.end(), c.get()) != gone.end();
            });
            m_acceptPaused = false;
        }
        if (listening && (fds[1].revents & POLLIN)) accept(sink);
        // A hang-up on the input counts too, so the callback must return false at end of input or
        // it would be called again on each turn.
        if (input && fds[inputAt].revents) {
            if (!m_onInput || !m_onInput()) m_inputFd = -1;
        }
        sink({EventKind::Batch, {}}, m_state);
    }
    for (const auto& c : m_clients) closeClient(*c, sink, "simulator stopped");
    m_clients.clear();
    sink({EventKind::Batch, {}}, m_state);
}

void SimServer::accept(const EventSink& sink) {
    // Everything waiting in the queue; the listening socket does not block.
    for (;;) {
        sockaddr_storage ss{};
        socklen_t len = sizeof ss;
        const int fd = ::accept4(m_listenFd, reinterpret_cast<sockaddr*>(&ss), &len,
                                 SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd < 0) {
            // These errors mean that descriptors or memory ran out, so accepting pauses. Others,
            // such as the EAGAIN of an emptied queue, just end this round.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                m_acceptPaused = true;
            return;
        }
        const sockaddr* sa = reinterpret_cast<const sockaddr*>(&ss);
        auto client = std::make_unique<Client>();
        client->fd = fd;
        // Numbered before the fault options apply, so connections hung up at once use up a number
        // too.
        client->number = static_cast<int>(++m_state.counters.connections);
        client->port = peerPort(sa);
        client->peer = addressText(sa);
        if (m_opt.hangup) {
            ::close(fd);
            sink(Event(EventKind::HungUp, client->peer, client->id()), m_state);
            continue;
        }
        // Stays valid after the move, as the vector takes over the pointer and the client itself
        // does not move.
        Client& c = *client;
        m_clients.push_back(std::move(client));
        sink(Event(EventKind::Connected, c.peer, c.id()), m_state);
        // With a limit of zero the client goes before a byte is read. It was added last, so
        // pop_back removes exactly this one.
        if (m_opt.dropAfter == 0) {
            closeClient(c, sink, "dropped after " + countedCommands(0));
            m_clients.pop_back();
            continue;
        }
        if (m_opt.stall) sink(Event(EventKind::Stalling, c.peer, c.id()), m_state);
    }
}

// An unfinished command is reported as Truncated before the Disconnected event. The client stays
// in m_clients and the caller removes it afterwards, since the events still refer to its peer
// text.
void SimServer::closeClient(Client& c, const EventSink& sink, std::string_view reason) {
    c.parser.finish([&](ChunkKind k, std::string_view bytes) {
        const Decoded d{Status::Malformed, nullptr};
        m_state.apply(k, bytes, d);
        sink(Event(k, bytes, d, c.id()), m_state);
    });
    ::close(c.fd);
    c.fd = -1;
    Event e(EventKind::Disconnected, reason, c.id());
    sink(e, m_state);
}

// Makes one successful read per turn, of at most 64 KiB, so a busy client cannot keep the others
// waiting.
bool SimServer::readClient(Client& c, const EventSink& sink) {
    ssize_t n;
    do {
        n = ::recv(c.fd, m_buffer.data(), m_buffer.size(), MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    if (n == 0) {
        closeClient(c, sink, "client closed the connection");
        return false;
    }
    if (n < 0) {
        // There was nothing to read after all; the connection stays open.
        if (errno == EAGAIN || errno == EWOULDBLOCK) return true;
        closeClient(c, sink, std::string("connection lost: ") + std::strerror(errno));
        return false;
    }
    const SimDecoder& vocab = SimDecoder::instance();
    const std::uint64_t discardedBefore = c.parser.discardedBytes();
    // m_discarded covers all connections but changes only after feed, so this adds what the parser
    // has thrown away since the read began: a total of 500 with a parser going from 100 to 164
    // gives 564.
    const auto discarded = [&] {
        return m_discarded + c.parser.discardedBytes() - discardedBefore;
    };
    bool drop = false;
    c.parser.feed(
        m_buffer.data(), static_cast<std::size_t>(n), [&](ChunkKind k, std::string_view bytes) {
            const Decoded d = k == ChunkKind::Complete ? vocab.decode(bytes)
                                                       : Decoded{Status::Malformed, nullptr};
            m_state.apply(k, bytes, d);
            m_state.counters.discardedBytes = discarded();
            sink(Event(k, bytes, d, c.id()), m_state);
            // The result is ignored: a client that does not read its replies loses them instead of
            // blocking the loop, and MSG_NOSIGNAL prevents a SIGPIPE when it has gone.
            if (!m_opt.reply.empty())
                ::send(c.fd, m_opt.reply.data(), m_opt.reply.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            // With a limit of 2 the second chunk sets drop and stops feed. Closing waits until
            // feed has returned, because closeClient calls finish on the same parser.
            if (m_opt.dropAfter >= 0 && ++c.commands >= m_opt.dropAfter) {
                drop = true;
                return false;
            }
            return true;
        });
    // Computed once more because bytes skipped after the last chunk reach no callback.
    m_discarded = discarded();
    m_state.counters.discardedBytes = m_discarded;
    if (!drop) return true;
    // What followed the last command in this read is not looked at.
    c.parser.reset();
    closeClient(c, sink, "dropped after " + countedCommands(m_opt.dropAfter));
    return false;
}

}  // namespace vex::sim
