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
// out once per read the server processed, so a burst of commands costs one write.
class SimOutput {
public:
    SimOutput(OutputOptions o, std::FILE* out) : m_opt(o), m_out(out) {}
    // Formats the event into the pending output; Batch events (and Flush) write it out.
    void onEvent(const Event& e, const SimState& s);
    void printState(const SimState& s);
    void flush();

    // The text a command event shows as its meaning.
    static std::string meaning(const Event& e);

private:
    void stamp();
    OutputOptions m_opt;
    std::FILE* m_out;
    std::string m_pending;
};

// Local time of day with milliseconds, "14:03:27.512".
std::string timeOfDay();

}  // namespace vex::sim
