// The panel's vocabulary as vex640ctl sees it: button names on the command line, the presses
// they stand for, and the command strings those presses make. Every string comes out of the
// page tables through the page logic (pages/core/vocabulary.h enumerates them); nothing here
// knows a command string of its own.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pages/core/pagetable.h"
#include "pages/core/vocabulary.h"
#include "tools/common/jsontext.h"

namespace vex::ctl {

// Lower-case ASCII, "×" as "x", runs of white space (a two-line label's "\n" too) as one space,
// trimmed: "Topleft-downright\nExtend" and "topleft-downright  extend" compare equal.
std::string normalizeLabel(std::string_view text);

// A button's name on the command line: its label on one line, with the heading it stands under
// in front when the label alone names more than one button of the page ("H-SIZE minus").
std::string pressName(const PageDef& page, const ButtonDef& button);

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
Plan planPress(const PageDef& page, std::span<const std::string> labels);

// The sliders by their names on the command line.
struct NamedSlider {
    const char* name;  // "pip-h-size"
    const PageDef* page;
    int sliderId;
};
std::span<const NamedSlider> namedSliders();
const NamedSlider* findNamedSlider(std::string_view name);
const SliderDef* sliderOf(const NamedSlider& named);  // null when the table lost it
// The values a slider puts on the wire: its range moved by its value offset.
int wireMin(const SliderDef& slider);
int wireMax(const SliderDef& slider);

// NAME VALUE pairs; each value is the wire value and is checked against the slider's range.
Plan planSet(std::span<const std::string> nameValuePairs);

// One line of the vocabulary: a press sequence and its command string, or a slider's range.
struct Entry {
    const PageDef* page = nullptr;
    const ButtonDef* button = nullptr;    // null for a slider
    std::vector<std::string> press;       // the labels to give `press PAGE`
    std::string command;                  // the string that press sequence sends
    const NamedSlider* slider = nullptr;  // set for a slider
};

// The lines of `list`: every press of every page from the pages' vocabulary (state-dependent
// buttons once per state of the selectors they read), then the page's sliders once each; pages
// in the panel's order. only: one page.
std::vector<Entry> listEntries(const PageDef* only = nullptr);

const char* kindName(const Entry& entry);

// The Entry list as aligned text columns (page, labels, command) or as a JSON array.
std::string formatList(const std::vector<Entry>& entries);
std::string formatListJson(const std::vector<Entry>& entries);

using vex::jsonString;  // tools/common/jsontext.h

}  // namespace vex::ctl
