// The simulated device's TCP side: listens (on loopback unless told otherwise), takes one panel
// at a time, splits and decodes what it sends, keeps the device state, and injects faults.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/sim/simstate.h"

namespace vex::sim {

struct ServerOptions {
    std::string listen = "127.0.0.1:8889";  // ADDRESS:PORT, [IPv6]:PORT; port 0 picks one
    std::string portFile;                   // written with the bound port once listening
    long long dropAfter = -1;               // close each connection after this many commands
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
    Disconnected,  // text: reason
    Batch,         // a read was processed: a good moment to flush output
};

struct Event {
    Event(EventKind k, std::string_view t) : kind(k), text(t) {}
    Event(ChunkKind c, std::string_view b, Decoded d)
        : kind(EventKind::Command), chunk(c), bytes(b), decoded(d) {}

    EventKind kind;
    std::string_view text;
    ChunkKind chunk = ChunkKind::Complete;
    std::string_view bytes;
    Decoded decoded{Status::Malformed, nullptr};
};

using EventSink = std::function<void(const Event&, const SimState&)>;

// The simulated device on the network: a poll loop on one thread serving one panel at a time,
// with the faults the options ask for (refuse, hang up, stall, drop, reply).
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

private:
    void accept(const EventSink& sink);
    void readClient(const EventSink& sink);
    void closeClient(const EventSink& sink, std::string_view reason);

    ServerOptions m_opt;
    int m_listenFd = -1;
    int m_clientFd = -1;
    int m_wake[2] = {-1, -1};
    int m_inputFd = -1;
    std::function<bool()> m_onInput;
    int m_port = 0;
    std::string m_address;
    std::string m_peer;
    std::vector<std::string> m_warnings;
    SimParser m_parser;
    long long m_connectionCommands = 0;
    SimState m_state;
    std::vector<char> m_buffer;
};

// "HOST:PORT" / "[HOST]:PORT" -> host and port texts; false if it has no port.
bool splitListenAddress(std::string_view text, std::string& host, std::string& port);

}  // namespace vex::sim
