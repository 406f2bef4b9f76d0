/*
 * Runs the simulated device's network side in one poll loop that serves a single client at a time.
 * Open must succeed before Run, since it creates the listening socket and the wake pipe the loop
 * waits on. Received bytes pass through the stream parser, complete chunks are decoded by the
 * vocabulary, and each result is applied to the device state before the sink sees it. Each
 * finished round of the loop ends with a Batch event, the sink's cue to write out what it
 * gathered. Stop ends the loop from outside by writing to the wake pipe.
 */
#include "SimServer.h"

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

// IPv6 hosts get brackets so that the port stays separable, as in "[::1]:8889". Ports are stored
// in network byte order, hence ntohs.
std::string AddressText(const sockaddr* sa) {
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

bool IsLoopback(const sockaddr* sa) {
    if (sa->sa_family == AF_INET)
        return (ntohl(reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr) >> 24) == 127;
    if (sa->sa_family == AF_INET6) {
        const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr;
        if (IN6_IS_ADDR_LOOPBACK(&a)) return true;
        return IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127;
    }
    return false;
}

bool IsWildcard(const sockaddr* sa) {
    if (sa->sa_family == AF_INET)
        return reinterpret_cast<const sockaddr_in*>(sa)->sin_addr.s_addr == htonl(INADDR_ANY);
    if (sa->sa_family == AF_INET6)
        return IN6_IS_ADDR_UNSPECIFIED(&reinterpret_cast<const sockaddr_in6*>(sa)->sin6_addr);
    return false;
}

bool WritePortFile(const std::string& path, int port) {
    // Written beside and renamed into place, so a reader never sees half a number.
    const std::string tmp = path + ".tmp";
    FILE* f = std::fopen(tmp.c_str(), "w");
    if (!f) return false;
    const bool ok = std::fprintf(f, "%d\n", port) > 0;
    // fclose comes first in the condition so the file is closed even when the print failed. Its
    // result counts too: buffered output may reach the disk only here, so a full disk can show up
    // at this point.
    if (std::fclose(f) != 0 || !ok) return false;
    return std::rename(tmp.c_str(), path.c_str()) == 0;
}

}  // namespace

// Splits "[::1]:8889" into "::1" and "8889" by requiring a colon right after the bracket. Without
// brackets the last colon separates the port. `host` and `port` may already be overwritten when
// this returns false.
bool SplitListenAddress(std::string_view text, std::string& host, std::string& port) {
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
    // At most five characters, all digits by the check below, keep std::stoi from throwing: the
    // largest input is 99999, which the final range test rejects. Port 0 passes and lets the
    // system choose.
    if (host.empty() || port.empty() || port.size() > 5) return false;
    for (char c : port)
        if (c < '0' || c > '9') return false;
    return std::stoi(port) <= 65535;
}

SimServer::SimServer(ServerOptions options) : opt_(std::move(options)), buffer_(std::size_t{64} * 1024) {}

// Also cleans up after a failed Open, whose error paths leave open descriptors to be closed here.
// The watched input descriptor belongs to the caller and is not closed.
SimServer::~SimServer() {
    if (clientFd_ >= 0) ::close(clientFd_);
    if (listenFd_ >= 0) ::close(listenFd_);
    for (int fd : wake_)
        if (fd >= 0) ::close(fd);
}

bool SimServer::Open(std::string& error) {
    std::string host, port;
    if (!SplitListenAddress(opt_.listen, host, port)) {
        error =
            "bad listen address \"" + opt_.listen + "\" (want ADDRESS:PORT, e.g. 127.0.0.1:8889)";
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
    // The wildcard test comes first because a wildcard address is not loopback either and would
    // get the milder warning. `sa` points into `res`, so it must not be used after freeaddrinfo.
    if (IsWildcard(sa))
        warnings_.push_back("listening on ALL interfaces (" + opt_.listen +
                            "): any machine that can reach this one can drive the simulator");
    else if (!IsLoopback(sa))
        warnings_.push_back("listening on a non-loopback address (" + opt_.listen +
                            "): reachable from the network");
    listenFd_ = ::socket(res->ai_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) {
        error = std::string("socket: ") + std::strerror(errno);
        freeaddrinfo(res);
        return false;
    }
    const int one = 1;
    // Allows a restart on the same port while connections of the previous run are still in
    // TIME_WAIT; bind could otherwise fail.
    setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    // Set on the listening socket before listen, so that accepted connections inherit the size
    // from the start.
    if (opt_.receiveBuffer > 0)
        setsockopt(listenFd_, SOL_SOCKET, SO_RCVBUF, &opt_.receiveBuffer,
                   sizeof opt_.receiveBuffer);
    const bool bound = ::bind(listenFd_, sa, res->ai_addrlen) == 0;
    freeaddrinfo(res);
    if (!bound) {
        error = "cannot bind " + opt_.listen + ": " + std::strerror(errno);
        return false;
    }
    // Refusing: the port is held but nothing listens, so each connect gets a reset.
    if (!opt_.refuse && ::listen(listenFd_, 4) != 0) {
        error = "cannot listen on " + opt_.listen + ": " + std::strerror(errno);
        return false;
    }
    // Reads back the address actually bound. With port 0 the system has picked one, and the
    // Listening event and the port file must show that number.
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&ss), &len);
    address_ = AddressText(reinterpret_cast<sockaddr*>(&ss));
    port_ = ntohs(ss.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port
                                           : reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
    // Non-blocking on both ends: Stop must not block inside a signal handler, and the draining
    // loop in Run ends when the pipe is empty.
    if (pipe2(wake_, O_CLOEXEC | O_NONBLOCK) != 0) {
        error = std::string("pipe: ") + std::strerror(errno);
        return false;
    }
    // Done last, so a script that waits for this file finds the socket already listening, or bound
    // when refusing.
    if (!opt_.portFile.empty() && !WritePortFile(opt_.portFile, port_)) {
        error = "cannot write port file " + opt_.portFile + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Wakes Run and returns without waiting for it. If the pipe is full the write fails, which does
// not matter because the bytes already in it wake the loop. Before Open has made the pipe, this is
// meant to do nothing.
void SimServer::Stop() {
    if (wake_[1] >= 0) {
        const char c = 1;
        [[maybe_unused]] ssize_t n = ::write(wake_[1], &c, 1);
    }
}

// Holds one descriptor and callback; a second call replaces the first. The callback runs inside
// the loop of Run, so it holds up the network while it works, and returning false ends the watch.
void SimServer::WatchInput(int fd, std::function<bool()> onReadable) {
    inputFd_ = fd;
    onInput_ = std::move(onReadable);
}

void SimServer::Run(const EventSink& sink) {
    sink(Event(opt_.refuse ? EventKind::Refusing : EventKind::Listening, address_), state_);
    // Lets the sink write the opening line now, since the poll below has no timeout and may wait
    // indefinitely.
    sink({EventKind::Batch, {}}, state_);
    for (;;) {
        pollfd fds[4];
        int n = 0;
        fds[n++] = {wake_[0], POLLIN, 0};
        // The positions in `fds` change from round to round; -1 marks a descriptor that is not
        // polled this time. The listener and a client are never polled together, so at most three
        // of the four slots are used.
        int listenAt = -1, clientAt = -1, inputAt = -1;
        // One panel at a time: the next waits in the backlog until this one goes.
        if (!opt_.refuse && clientFd_ < 0) {
            listenAt = n;
            fds[n++] = {listenFd_, POLLIN, 0};
        }
        if (clientFd_ >= 0) {
            clientAt = n;
            // Stalling: never read, but notice the panel hanging up.
            fds[n++] = {clientFd_, static_cast<short>(opt_.stall ? POLLRDHUP : POLLIN | POLLRDHUP),
                        0};
        }
        if (inputFd_ >= 0) {
            inputAt = n;
            fds[n++] = {inputFd_, POLLIN, 0};
        }
        if (::poll(fds, n, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        // Checked before the sockets, so once a stop is seen no further client data is processed.
        // Emptying the pipe keeps an old byte from ending a later Run at once.
        if (fds[0].revents) {
            char drain[64];
            while (::read(wake_[0], drain, sizeof drain) > 0) {
            }
            break;
        }
        // A client accepted here is first read in the next round, because `clientAt` is still -1
        // in this one.
        if (listenAt >= 0 && (fds[listenAt].revents & POLLIN)) Accept(sink);
        // Tests for any event, since poll reports POLLERR and POLLHUP without being asked. When
        // stalling, POLLIN is not requested, as unread data would make poll return continuously;
        // whatever does arrive therefore means the connection is ending.
        if (clientAt >= 0 && fds[clientAt].revents) {
            if (opt_.stall)
                CloseClient(sink, "panel closed the connection");
            else
                ReadClient(sink);
        }
        if (inputAt >= 0 && fds[inputAt].revents) {
            if (!onInput_ || !onInput_()) inputFd_ = -1;
        }
        sink({EventKind::Batch, {}}, state_);
    }
    if (clientFd_ >= 0) CloseClient(sink, "simulator stopped");
    sink({EventKind::Batch, {}}, state_);
}

// Takes one connection from the queue. With hangup it is counted and closed without becoming the
// current client, so the listener stays in the poll set.
void SimServer::Accept(const EventSink& sink) {
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&ss), &len, SOCK_CLOEXEC);
    if (fd < 0) return;
    const std::string peer = AddressText(reinterpret_cast<sockaddr*>(&ss));
    ++state_.counters.connections;
    if (opt_.hangup) {
        ::close(fd);
        sink(Event(EventKind::HungUp, peer), state_);
        return;
    }
    clientFd_ = fd;
    peer_ = peer;
    // Leftover bytes and the command count must not carry over between panels. Reset leaves the
    // parser's discarded total alone, so that figure spans connections.
    parser_.Reset();
    connectionCommands_ = 0;
    sink(Event(EventKind::Connected, peer_), state_);
    if (opt_.dropAfter == 0) return CloseClient(sink, "dropped after 0 commands");
    if (opt_.stall) sink(Event(EventKind::Stalling, peer_), state_);
}

// Reports a pending partial command as Truncated before the Disconnected event. Setting
// `clientFd_` to -1 makes Run poll the listener again, which lets the next panel in.
void SimServer::CloseClient(const EventSink& sink, std::string_view reason) {
    parser_.Finish([&](ChunkKind k, std::string_view bytes) {
        const Decoded d{Status::Malformed, nullptr};
        state_.Apply(k, bytes, d);
        sink(Event(k, bytes, d), state_);
    });
    ::close(clientFd_);
    clientFd_ = -1;
    const std::string text = std::string(reason) + " (" + peer_ + ")";
    sink(Event(EventKind::Disconnected, text), state_);
}

// Does one recv per wake-up, up to the 64 KiB buffer. If more is waiting, poll reports the socket
// readable again, so the stop pipe and the input get their turn in between.
void SimServer::ReadClient(const EventSink& sink) {
    ssize_t n;
    do {
        n = ::recv(clientFd_, buffer_.data(), buffer_.size(), 0);
    } while (n < 0 && errno == EINTR);
    if (n == 0) return CloseClient(sink, "panel closed the connection");
    if (n < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) return;
        return CloseClient(sink, std::string("connection lost: ") + std::strerror(errno));
    }
    const Vocabulary& vocab = Vocabulary::Get();
    bool drop = false;
    parser_.Feed(
        buffer_.data(), static_cast<std::size_t>(n), [&](ChunkKind k, std::string_view bytes) {
            const Decoded d = k == ChunkKind::Complete ? vocab.Decode(bytes)
                                                       : Decoded{Status::Malformed, nullptr};
            // Applied before the sink is called, so the event is shown with the state the command
            // led to.
            state_.Apply(k, bytes, d);
            state_.counters.discardedBytes = parser_.DiscardedBytes();
            sink(Event(k, bytes, d), state_);
            // Sent after each chunk reported here, unknown and overlong ones included.
            // MSG_DONTWAIT keeps a panel that does not read from blocking the loop; what does not
            // fit is lost.
            if (!opt_.reply.empty())
                ::send(clientFd_, opt_.reply.data(), opt_.reply.size(),
                       MSG_NOSIGNAL | MSG_DONTWAIT);
            // Counts reported chunks, not just known commands: with dropAfter 3, the third one
            // sets `drop` and stops Feed. The close waits until Feed has returned, because
            // CloseClient uses the parser itself.
            if (opt_.dropAfter >= 0 && ++connectionCommands_ >= opt_.dropAfter) {
                drop = true;
                return false;
            }
            return true;
        });
    // Copied again because bytes skipped after the last callback trigger none. After 100 bytes
    // without "!", the Overlong callback sees 64, and the remaining 36 are added here.
    state_.counters.discardedBytes = parser_.DiscardedBytes();
    if (drop) {
        // What followed the last command in this read is not looked at.
        parser_.Reset();
        CloseClient(sink, "dropped after " + std::to_string(opt_.dropAfter) + " commands");
    }
}

}  // namespace vex::sim
