// What commands told the device: each output's input and mode, the PIP window, transition, audio,
// OSD, lock, EDID and background, as the command strings applied so far imply them. The device
// does not answer, so this is never what the device shows, only what it was told.
#pragma once

#include <cstdint>
#include <string_view>

#include "model/commanddecoder.h"

namespace vex::model {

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

// The settings a command can set, to tell those this panel has set since it started from the
// power-on values it only assumes.
enum Part : std::uint8_t {
    kPartPreview,  // an output's input and mode, in Output order
    kPartMain,
    kPartPip,
    kPartHSize,  // the params, in Param order
    kPartVSize,
    kPartHPos,
    kPartVPos,
    kPartSpeed,
    kPartMuteMain,  // each channel's mute, in Channel order
    kPartMuteSource,
    kPartMuteMic,
    kPartDisplay,
    kPartPipOpen,
    kPartBorder,
    kPartBorderColour,
    kPartFreeze,
    kPartBlank,
    kPartEnlarge,
    kPartResolution,
    kPartEffect,
    kPartLock,
    kPartEdid,
    kPartBackground,
    kPartCount
};

struct DeviceModel {
    static constexpr int kVolumeMax = 100;
    static constexpr int kMaxOsdKeys = 8;

    DeviceModel();  // the power-on values, from the decoder's initial values

    // Decodes one command string and performs it. False (and nothing changed) for a string no
    // page sends or one not shaped like a command. Allocates nothing.
    bool apply(std::string_view command);
    void perform(const Action& a);

    // Whether a command applied since construction set the part (volumes step, so never).
    bool wasSet(Part part) const { return (setParts >> part) & 1u; }
    std::uint32_t setParts = 0;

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
};

}  // namespace vex::model
