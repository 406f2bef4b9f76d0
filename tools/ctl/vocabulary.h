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

// A name as the user can type it in messages: "×" as "x", the tables' misspelt words spelt
// right ("Buttom-top Cover" as "Bottom-top Cover"). Every such form is accepted as the name.
std::string typeableName(std::string_view name);

// The misspelt words of the page tables and their right spelling, as they appear in the tables:
// the labels on screen stay as they are, and both spellings are accepted.
struct Respelling {
    const char* asPrinted;  // "Buttom"
    const char* spelt;      // "Bottom"
};
std::span<const Respelling> respellings();

// Words a user types for a label's word: "up" for "plus", "down" for "minus", "gray" for "grey",
// "unmute" for "sound on". Whole words only, after normalizeLabel.
struct WordAlias {
    const char* typed;
    const char* label;
};
std::span<const WordAlias> wordAliases();

// The normalized forms a typed text stands for: itself, and with its aliased words replaced.
std::vector<std::string> typedForms(std::string_view text);
// The normalized forms a name of the tables is known by: itself, and respelt.
std::vector<std::string> nameForms(std::string_view name);

// Short names of pages besides their own name and their navigation button's label.
struct PageAlias {
    const char* alias;  // "pip"
    const PageDef* page;
};
std::span<const PageAlias> pageAliases();

// A page by what a user types: its name ("preview"), the label of the navigation button that
// shows it ("PIP SETTING", in any case, with spaces and punctuation not counted) or a short name
// ("pip"). Null when the text names no page.
const PageDef* findPageByAlias(std::string_view text);

// The pages with every name each is known by, for messages and help:
// "signal (SIGNAL SOURCE), preview (PIP SETTING, pip), ...".
std::string pageChoices();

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
