// The state of the simulated device as the commands it received imply it.
#pragma once

#include <cstdint>
#include <string>

#include "tools/sim/simdecoder.h"
#include "tools/sim/simparser.h"

namespace vex::sim {

struct OutputState {
    const char* video = nullptr;  // input shown, null until something is switched here
    const char* audio = nullptr;  // input heard
    int how = -1;                 // Mode of the last switch (kTake for a take), -1 none
    std::uint32_t switches = 0;
};

struct ChannelState {
    int volume = 50;  // 0..100, one step per volume command
    bool muted = false;
};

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

// The device model: what each output shows, the PIP window, transition, audio, OSD and counters.
struct SimState {
    static constexpr int kVolumeMax = 100;
    static constexpr int kMaxOsdKeys = 8;

    SimState();  // power-on state, from the vocabulary's initial values

    // Applies one received chunk: counts it and, for a known command, performs it.
    void apply(const Decoded& d);
    void apply(ChunkKind kind, std::string_view chunk, const Decoded& d);
    void perform(const Action& a);

    OutputState out[kOutputCount];
    const char* display = nullptr;  // "PIP", "single screen", "dual screen"
    bool pipOpen = true;
    int param[kParamCount] = {};  // PIP size and position, transition speed (value terms)
    bool border = true;
    const char* borderColour = nullptr;
    bool frozen = false;
    bool blank = false;
    const char* enlarge = nullptr;
    const char* resolution = nullptr;
    const char* effect = nullptr;
    ChannelState audio[kChannelCount];
    const char* osdLastKey = nullptr;
    std::uint32_t osdCount[kMaxOsdKeys] = {};
    std::uint32_t osdMoves = 0;
    bool buttonLock = false;
    const char* edid = nullptr;
    const char* background = nullptr;
    Counters counters;
};

// {"outputs":{...},"display":...,...}: one line, no spaces.
std::string stateJson(const SimState& s);
void appendStateJson(std::string& out, const SimState& s);
// A few lines for people.
std::string stateText(const SimState& s);

}  // namespace vex::sim
