// The panel's vocabulary as vex640ctl sees it: button names on the command line, the presses
// they stand for, and the command strings those presses make. Every string comes out of the
// page tables through the page logic; nothing here knows a command string of its own.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "JsonText.h"
#include "pages/core/PageTable.h"

namespace vex::ctl {

// Lower-case ASCII, "×" as "x", runs of white space (a two-line label's "\n" too) as one space,
// trimmed: "Topleft-downright\nExtend" and "topleft-downright  extend" compare equal.
std::string NormalizeLabel(std::string_view text);

// A button's name on the command line: its label on one line, with the heading it stands under
// in front when the label alone names more than one button of the page ("H-SIZE minus").
std::string PressName(const PageDef& page, const ButtonDef& button);

// Command strings for a list of arguments, in order, or the message of the first fault.
struct Plan {
    std::vector<std::string> commands;
    std::string error;
    bool ok() const { return error.empty(); }
};

// Presses the named buttons of a page in order, exactly as the page does: selectors set the
// page state for the labels after them. A label may be spread over several arguments ("CV" "2").
// Unknown or ambiguous labels, a state-dependent button that sends nothing in the state reached,
// and selectors that no later label reads are faults.
Plan PlanPress(const PageDef& page, std::span<const std::string> labels);

// The sliders by their names on the command line.
struct NamedSlider {
    const char* name;  // "pip-h-size"
    const PageDef* page;
    int sliderId;
};
std::span<const NamedSlider> NamedSliders();
const NamedSlider* FindNamedSlider(std::string_view name);
const SliderDef* SliderOf(const NamedSlider& named);  // null when the table lost it
// The values a slider puts on the wire: its range moved by its value offset.
int WireMin(const SliderDef& slider);
int WireMax(const SliderDef& slider);

// NAME VALUE pairs; each value is the wire value and is checked against the slider's range.
Plan PlanSet(std::span<const std::string> nameValuePairs);

// One line of the vocabulary: a press sequence and its command string, or a slider's range.
struct Entry {
    const PageDef* page = nullptr;
    const ButtonDef* button = nullptr;    // null for a slider
    std::vector<std::string> press;       // the labels to give `press PAGE`
    std::string command;                  // the string that press sequence sends
    const NamedSlider* slider = nullptr;  // set for a slider
};

// Every press of every page (state-dependent buttons once per state of the selectors they
// read), then the page's sliders; pages in the panel's order. only: one page.
std::vector<Entry> Vocabulary(const PageDef* only = nullptr);

const char* KindName(const Entry& entry);

// The Entry list as aligned text columns (page, labels, command) or as a JSON array.
std::string FormatList(const std::vector<Entry>& entries);
std::string FormatListJson(const std::vector<Entry>& entries);

using vex::JsonString;  // tools/common/JsonText.h

// Selector groups of a page: the selectors writing one state slot, ordered by the value they
// store. Empty for pages without selectors.
std::vector<std::vector<const ButtonDef*>> SelectorGroups(const PageDef& page);

// Buttons of a page whose label, or whose label's last word, matches text.
std::vector<const ButtonDef*> MatchButtons(const PageDef& page, std::string_view text,
                                           bool lastWordToo = false);

}  // namespace vex::ctl
