// The simulated device's TCP side: listens (on loopback unless told otherwise), takes one panel
// at a time, splits and decodes what it sends, keeps the device state, and injects faults.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "SimState.h"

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

using EventSink = std::function<void(const Event&, const DeviceState&)>;

class SimServer {
public:
    explicit SimServer(ServerOptions options);
    ~SimServer();
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    // Binds (and listens unless refusing) and writes the port file. False with a message.
    bool Open(std::string& error);
    int Port() const { return port_; }
    const std::string& Address() const { return address_; }
    // Cautions about the address (all interfaces, or not loopback).
    const std::vector<std::string>& Warnings() const { return warnings_; }

    // Serves until Stop(). Events go to the sink on this thread.
    void Run(const EventSink& sink);
    // From any thread (or a signal handler): makes Run return soon.
    void Stop();
    // Also watch `fd` for input; onReadable returns false to stop watching it.
    void WatchInput(int fd, std::function<bool()> onReadable);

    const DeviceState& State() const { return state_; }

private:
    void Accept(const EventSink& sink);
    void ReadClient(const EventSink& sink);
    void CloseClient(const EventSink& sink, std::string_view reason);

    ServerOptions opt_;
    int listenFd_ = -1;
    int clientFd_ = -1;
    int wake_[2] = {-1, -1};
    int inputFd_ = -1;
    std::function<bool()> onInput_;
    int port_ = 0;
    std::string address_;
    std::string peer_;
    std::vector<std::string> warnings_;
    StreamParser parser_;
    long long connectionCommands_ = 0;
    DeviceState state_;
    std::vector<char> buffer_;
};

// "HOST:PORT" / "[HOST]:PORT" -> host and port texts; false if it has no port.
bool SplitListenAddress(std::string_view text, std::string& host, std::string& port);

}  // namespace vex::sim
