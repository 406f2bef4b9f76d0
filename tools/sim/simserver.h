// The simulated device's TCP side: listens (on loopback unless told otherwise), serves every
// client at once (the panel and any number of vex640ctl runs), splits and decodes what each
// sends, keeps the one device state they all drive, and injects faults.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sim/simstate.h"

namespace vex::sim {

struct ServerOptions {
    std::string listen = "127.0.0.1:8889";  // ADDRESS:PORT, [IPv6]:PORT; port 0 picks one
    std::string portFile;                   // written with the bound port once listening
    long long dropAfter = -1;               // close each connection after this many of its commands
    bool refuse = false;                    // bind the port but never listen: connects are refused
    bool hangup = false;                    // accept each connection and close it at once
    std::string reply;                      // bytes sent back after each command
    bool stall = false;                     // accept, then never read
    int receiveBuffer = 0;                  // SO_RCVBUF for connections, 0 = system default
};

enum class EventKind {
    Listening,     // text: address
    Refusing,      // text: address (bound, not listening)
    Connected,     // text: peer
    HungUp,        // text: peer (closed at once)
    Stalling,      // text: peer (never read)
    Command,       // chunk, bytes, decoded
    Disconnected,  // text: reason; peer
    Batch,         // a turn of the loop was processed: a good moment to flush output
};

// The connection an event is about: its number (1 for the first accepted, counting every
// connection) and its peer.
struct ClientId {
    int number = 0;         // 0: the event is about no connection
    int port = 0;           // the peer's port
    std::string_view peer;  // "127.0.0.1:51234", "[::1]:51234"
};

struct Event {
    Event(EventKind k, std::string_view t, ClientId c = {}) : kind(k), text(t), client(c) {}
    Event(ChunkKind c, std::string_view b, Decoded d, ClientId from = {})
        : kind(EventKind::Command), chunk(c), bytes(b), decoded(d), client(from) {}

    EventKind kind;
    std::string_view text;
    ChunkKind chunk = ChunkKind::Complete;
    std::string_view bytes;
    Decoded decoded{Status::Malformed, nullptr};
    ClientId client;
};

using EventSink = std::function<void(const Event&, const SimState&)>;

// The simulated device on the network: one poll loop on one thread over every connection, each
// with a stream parser of its own (a half command of one client never meets another's bytes),
// all driving one SimState, with the faults the options ask for applied to each connection
// (refuse, hang up, stall, drop after N, reply).
class SimServer {
public:
    explicit SimServer(ServerOptions options);
    ~SimServer();
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    // Binds (and listens unless refusing) and writes the port file. False with a message.
    bool open(std::string& error);
    int port() const { return m_port; }
    const std::string& address() const { return m_address; }
    // Cautions about the address (all interfaces, or not loopback).
    const std::vector<std::string>& warnings() const { return m_warnings; }

    // Serves until stop(). Events go to the sink on this thread.
    void run(const EventSink& sink);
    // From any thread (or a signal handler): makes Run return soon.
    void stop();
    // Also watch `fd` for input; onReadable returns false to stop watching it.
    void watchInput(int fd, std::function<bool()> onReadable);

    const SimState& state() const { return m_state; }

    // Connections open now.
    std::size_t clientCount() const { return m_clients.size(); }

private:
    struct Client;
    void accept(const EventSink& sink);
    // False when the client is gone (closed here).
    bool readClient(Client& client, const EventSink& sink);
    void closeClient(Client& client, const EventSink& sink, std::string_view reason);

    ServerOptions m_opt;
    int m_listenFd = -1;
    int m_wake[2] = {-1, -1};
    int m_inputFd = -1;
    std::function<bool()> m_onInput;
    int m_port = 0;
    std::string m_address;
    std::vector<std::string> m_warnings;
    std::vector<std::unique_ptr<Client>> m_clients;
    bool m_acceptPaused = false;    // out of descriptors: the listen queue waits
    std::uint64_t m_discarded = 0;  // overlong bytes of every connection so far
    SimState m_state;
    std::vector<char> m_buffer;
};

// "HOST:PORT" / "[HOST]:PORT" -> host and port texts; false if it has no port.
bool splitListenAddress(std::string_view text, std::string& host, std::string& port);

}  // namespace vex::sim
