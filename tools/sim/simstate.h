// The simulated device: the model of what its commands told it, plus its counters.
#pragma once

#include <cstdint>
#include <string>

#include "model/devicemodel.h"
#include "tools/sim/simdecoder.h"
#include "tools/sim/simparser.h"

namespace vex::sim {

struct Counters {
    std::uint64_t commands = 0;  // every chunk that ended in "!", and every cut-off chunk
    std::uint64_t known = 0;
    std::uint64_t unknown = 0;
    std::uint64_t malformed = 0;  // shapeless, cut off (no "!" within the limit) or incomplete
    std::uint64_t discardedBytes = 0;
    std::uint64_t connections = 0;
    std::uint32_t takes = 0;
    std::uint32_t pipSwaps = 0;
    std::uint32_t viewEffect = 0;
    std::uint32_t eraseMemory = 0;
    std::uint32_t statusRequests = 0;
};

// The simulated device: what the commands it received told it (the model), and the simulator's
// counts of commands, connections and events.
struct SimState : DeviceModel {
    SimState() = default;  // power-on values

    // Applies one received chunk: counts it and, for a known command, performs it.
    void apply(const Decoded& d);
    void apply(ChunkKind kind, std::string_view chunk, const Decoded& d);
    // Performs a known command on the model and counts the events the model keeps nothing of.
    void perform(const Action& a);

    Counters counters;
};

// {"outputs":{...},"display":...,...}: one line, no spaces.
std::string stateJson(const SimState& s);
void appendStateJson(std::string& out, const SimState& s);
// A few lines for people.
std::string stateText(const SimState& s);

}  // namespace vex::sim
