// Tables that describe a control page: its buttons, its sliders and its state.
// These are the one source of truth for the device's command vocabulary; the page widgets, the
// simulator and vex640ctl all read them.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "pages/core/dialogunits.h"

namespace vex {

enum class ButtonKind {
    Command,         // sends one fixed command string
    Selector,        // sets one page state value, sends nothing
    StateDependent,  // sends a string composed from the page state and the button's part
    Step,            // moves a slider one position and sends one fixed string
};

// What a button does on the device, for the tools that model the device: they look a button up
// by its purpose, never by its label or heading.
enum class Purpose : std::uint8_t {
    None,
    SelectOutput,   // selectors: which output a switch goes to
    SelectMode,     // which signals a switch carries (audiovisual, video, audio)
    SelectChannel,  // which audio channel the volume buttons set
    SwitchInput,
    BorderOn,
    BorderOff,
    BorderColour,
    Effect,      // chooses the transition effect
    ViewEffect,  // shows the chosen transition
    DisplayMode,
    Enlarge,
    PipSwap,
    PipOpen,
    PipClose,
    PipTake,
    PipBlank,
    PipUnblank,
    PipFreeze,
    PipUnfreeze,
    Resolution,
    DefaultResolution,  // the device's own resolution, whatever its number
    VolumeUp,
    VolumeDown,
    Mute,
    SoundOn,
    OsdKey,
    Lock,
    Unlock,
    Erase,
    Status,
    Edid,
    Background,
    Step,  // moves its slider one position
};

struct ButtonDef {
    int id;             // control id
    int face;           // PNG resource number of the face
    const char* label;  // as printed in the face (UTF-8); a two-line label has "\n"
    Rect units;         // template rectangle, dialog units
    ButtonKind kind;
    // Command, Step: the fixed command string. Selector: the value it stores.
    // StateDependent: the button's own part of the composed string.
    const char* text;
    int slot;           // Selector / StateDependent: state slot written (-1: none); Step: slider id
    int step;           // Step: -1 or +1
    const char* group;  // heading the button stands under
    Purpose purpose;
    // Asks before it sends: the window confirms with a dialog, the browser needs a press and
    // hold. For the presses that overwrite what the device keeps.
    bool guarded = false;
    // Guarded: what the press does to the device, one sentence for the question asked.
    const char* warning = nullptr;

    // The rectangle at the pages' reference scale.
    Rect px() const { return dialogUnitRect(units, kSmallFontScale); }
};

struct SliderDef {
    int id;
    const char* key;  // stable name for the tools: "pip-h-size"
    int channel;      // channel bitmap number
    int thumb;        // thumb bitmap number
    int min, max, initial;
    int valueOffset;      // value = position + valueOffset
    const char* suffix;   // "*15!"
    Rect units;           // dialog units
    const char* meaning;  // what the value sets, e.g. "PIP horizontal size"

    Rect px() const { return dialogUnitRect(units, kSmallFontScale); }
};

struct PageState;

struct PageDef {
    const char* name;  // the page's name: "signal", "output", ... (also its objectName)
    int templateId;
    int background;  // page background bitmap number
    std::span<const ButtonDef> buttons;
    std::span<const SliderDef> sliders;
    int stateSlots;                             // number of state values
    std::span<const char* const> initialState;  // values set at initialisation ("" = unset)
    // Builds the text of a state-dependent press from the state (after the button's slot is set).
    std::string (*compose)(const PageState& state, const ButtonDef& button);
};

struct PageState {
    std::string slot[4];
};

// The six pages in the main window's creation order: Signal, Preview, Switch, Audio, Output, Other.
std::span<const PageDef* const> allPages();
const PageDef* findPage(std::string_view name);  // by PageDef::name, case-insensitive
const ButtonDef* findButton(const PageDef& page, int id);
const SliderDef* findSlider(const PageDef& page, int id);

extern const PageDef kSignalPage;
extern const PageDef kPreviewPage;
extern const PageDef kSwitchPage;
extern const PageDef kOutputPage;
extern const PageDef kAudioPage;
extern const PageDef kOtherPage;

// Value command for a slider value: "%d" with a "0" in front below 10, then the suffix.
std::string valueCommand(int value, const char* suffix);

}  // namespace vex
