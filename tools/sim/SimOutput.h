// What vex640-sim prints: one line per event, as text for people or as JSON for scripts.
#pragma once

#include <cstdio>
#include <string>

#include "SimServer.h"

namespace vex::sim {

struct OutputOptions {
    bool json = false;   // JSON lines
    bool state = false;  // text mode: the state after each command
};

class Printer {
public:
    Printer(OutputOptions o, std::FILE* out) : opt_(o), out_(out) {}
    // Formats the event into the pending output; Batch events (and Flush) write it out.
    void OnEvent(const Event& e, const DeviceState& s);
    void PrintState(const DeviceState& s);
    void Flush();

    // The text a command event shows as its meaning.
    static std::string Meaning(const Event& e);

private:
    void Stamp();
    OutputOptions opt_;
    std::FILE* out_;
    std::string pending_;
};

// Local time of day with milliseconds, "14:03:27.512".
std::string TimeOfDay();

}  // namespace vex::sim
