// Gives each command string its meaning. The vocabulary is derived from the page tables: every
// string a page can send (fixed buttons, composed selector x button strings, slider values) is
// produced by driving the pages' own logic, and each gets one entry with one meaning.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "PageTable.h"

namespace vex::sim {

// The device's three outputs, switching modes and audio channels, in the order the simulator
// reports them. Names are matched against the pages' selector labels when the vocabulary is built.
enum Output : std::uint8_t { kPreview, kMain, kPip, kOutputCount };
enum Mode : std::uint8_t { kAudiovisual, kVideo, kAudio, kModeCount, kTake = kModeCount };
enum Channel : std::uint8_t { kMainChannel, kSourceChannel, kMicChannel, kChannelCount };
enum Param : std::uint8_t { kHSize, kVSize, kHPos, kVPos, kSpeed, kParamCount };

inline constexpr const char* kOutputNames[kOutputCount] = {"PREVIEW", "MAIN", "PIP"};
inline constexpr const char* kModeNames[kModeCount + 1] = {"audiovisual", "video", "audio", "take"};
inline constexpr const char* kChannelNames[kChannelCount] = {"MAIN", "SOURCE", "MIC"};
inline constexpr const char* kParamKeys[kParamCount] = {"hsize", "vsize", "hpos", "vpos", "speed"};

enum class Op : std::uint8_t {
    Switch,   // a = output, b = mode, name = input
    Display,  // name = display mode
    Enlarge,  // name = which picture
    PipSwap,
    PipOpen,
    PipClose,
    Take,
    Blank,
    Unblank,
    Freeze,
    Unfreeze,
    Resolution,  // name
    Effect,      // name
    ViewEffect,
    BorderOn,
    BorderOff,
    BorderColour,  // name
    Step,          // a = param, value = -1 / +1
    Value,         // a = param, value
    VolumeUp,      // a = channel
    VolumeDown,
    Mute,
    SoundOn,
    Osd,  // a = key index, name = key
    Lock,
    Unlock,
    Erase,
    Status,
    Edid,        // name
    Background,  // name
};

struct Action {
    Op op;
    std::uint8_t a = 0;
    std::uint8_t b = 0;
    std::int16_t value = 0;
    const char* name = nullptr;  // owned by the vocabulary, lives as long as the program
};

struct Entry {
    std::string text;     // the command string, e.g. "02*09!"
    std::string meaning;  // e.g. "output resolution 1024×768 / default"
    Action action;
    std::string page;                  // page that sends it
    std::vector<std::string> buttons;  // every control that sends it ("default", "1024×768")
};

enum class Status : std::uint8_t {
    Known,      // a command of the vocabulary
    Unknown,    // shaped like a command ("999*99!") but no page sends it
    Malformed,  // not shaped like a command string at all
};

const char* StatusName(Status s);

struct Decoded {
    Status status;
    const Entry* entry;  // for Known only
};

class Vocabulary {
public:
    // Built once, on first use, from vex::AllPages().
    static const Vocabulary& Get();

    // Allocation-free: a syntax check and one table look-up by code and argument.
    Decoded Decode(std::string_view chunk) const;

    std::span<const Entry> Entries() const { return entries_; }
    const Entry* Find(std::string_view text) const;

    // Strings the pages produce that do not fit the command syntax (should be none).
    const std::vector<std::string>& Rejected() const { return rejected_; }
    // Buttons that matched no rule of the simulator's semantics (should be none).
    const std::vector<std::string>& Unmapped() const { return unmapped_; }

    // Names taken from the tables, in table order.
    const std::vector<const char*>& Inputs() const { return inputs_; }
    const std::vector<const char*>& OsdKeys() const { return osdKeys_; }
    // Initial values of the device model, from the tables.
    struct Initial {
        int param[kParamCount] = {};
        int min[kParamCount] = {};
        int max[kParamCount] = {};
        const char* display = nullptr;
        const char* resolution = nullptr;
        const char* effect = nullptr;
        const char* borderColour = nullptr;
    };
    const Initial& Initials() const { return initial_; }
    const char* Intern(std::string_view s);

private:
    Vocabulary();
    void Build();
    Entry& Add(const std::string& text, const std::string& meaning, const Action& action,
               const char* page, const std::string& button);

    static constexpr int kArgKeys = 1100;  // 00..99 (two digits), then 000..999 (three digits)
    std::vector<Entry> entries_;
    std::vector<std::uint16_t> table_;  // code * kArgKeys + argument key -> entry index + 1
    std::vector<std::string> rejected_;
    std::vector<std::string> unmapped_;
    std::vector<const char*> inputs_;
    std::vector<const char*> osdKeys_;
    std::vector<std::unique_ptr<std::string>> interned_;
    // Meaning parts of each entry, to join the meanings of shared strings.
    std::vector<std::vector<std::pair<std::string, std::string>>> parts_;
    Initial initial_;
};

}  // namespace vex::sim
