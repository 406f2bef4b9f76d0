// Gives each command string what it does. Every string a page can send (fixed buttons, composed
// selector x button strings, slider values) comes from the pages' vocabulary
// (pages/core/vocabulary.h), and each gets one entry with one meaning and one action.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pages/core/pagetable.h"

namespace vex::model {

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

const char* statusName(Status s);

struct Decoded {
    Status status;
    const Entry* entry;  // for Known only
};

// The dictionary of commands: built once from the page tables, then a look-up per command that
// allocates nothing. The simulator decodes what it receives with it; the panel what it sent.
class CommandDecoder {
public:
    // Built once, on first use, from vex::vocabulary().
    static const CommandDecoder& instance();

    // Allocation-free: a syntax check and one table look-up by code and argument.
    Decoded decode(std::string_view chunk) const;

    std::span<const Entry> entries() const { return m_entries; }
    const Entry* find(std::string_view text) const;

    // Strings the pages produce that do not fit the command syntax (should be none).
    const std::vector<std::string>& rejected() const { return m_rejected; }
    // Buttons that matched no rule of the decoder (should be none).
    const std::vector<std::string>& unmapped() const { return m_unmapped; }

    // Names taken from the tables, in table order.
    const std::vector<const char*>& inputs() const { return m_inputs; }
    const std::vector<const char*>& osdKeys() const { return m_osdKeys; }
    // Power-on values of the model, from the tables.
    struct Initial {
        int param[kParamCount] = {};
        int min[kParamCount] = {};
        int max[kParamCount] = {};
        const char* display = nullptr;
        const char* resolution = nullptr;
        const char* effect = nullptr;
        const char* borderColour = nullptr;
    };
    const Initial& initials() const { return m_initial; }
    const char* intern(std::string_view s);

private:
    CommandDecoder();
    void build();
    Entry& add(const std::string& text, const std::string& meaning, const Action& action,
               const char* page, const std::string& button);

    static constexpr int kArgKeys = 1100;  // 00..99 (two digits), then 000..999 (three digits)
    std::vector<Entry> m_entries;
    std::vector<std::uint16_t> m_table;  // code * kArgKeys + argument key -> entry index + 1
    std::vector<std::string> m_rejected;
    std::vector<std::string> m_unmapped;
    std::vector<const char*> m_inputs;
    std::vector<const char*> m_osdKeys;
    std::vector<std::unique_ptr<std::string>> m_interned;
    // Meaning parts of each entry, to join the meanings of shared strings.
    std::vector<std::vector<std::pair<std::string, std::string>>> m_parts;
    Initial m_initial;
};

}  // namespace vex::model
