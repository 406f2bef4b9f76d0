// What vex640-sim prints: one line per event, as text for people or as JSON for scripts.
#pragma once

#include <cstdio>
#include <string>

#include "tools/sim/simserver.h"

namespace vex::sim {

struct OutputOptions {
    bool json = false;   // JSON lines
    bool state = false;  // text mode: the state after each command
};

// Writes the server's events to a stream: each event formatted into a pending buffer, written
// out at each Batch event (once per turn of the server's loop) and whenever it reaches
// kFlushAt, so a burst of commands costs few writes and the pending text stays under kFlushAt
// plus one event however many clients send at once. A write waits until the stream has taken
// every byte: a slow reader slows the server, which meanwhile leaves the clients' bytes in
// their sockets; no line is dropped and the order stays.
class SimOutput {
public:
    static constexpr std::size_t kFlushAt = std::size_t{256} * 1024;

    SimOutput(OutputOptions o, std::FILE* out) : m_opt(o), m_out(out) {}
    // Formats the event into the pending output; Batch events (and flush) write it out.
    void onEvent(const Event& e, const SimState& s);
    void printState(const SimState& s);
    void flush();

    // The text a command event shows as its meaning.
    static std::string meaning(const Event& e);

private:
    void append(const Event& e, const SimState& s);
    void stamp();
    OutputOptions m_opt;
    std::FILE* m_out;
    std::string m_pending;
};

// Local time of day with milliseconds, "14:03:27.512".
std::string timeOfDay();

}  // namespace vex::sim
