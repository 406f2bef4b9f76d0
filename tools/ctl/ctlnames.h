// The names vex640ctl takes on its command line: buttons by their labels (any case, respelt, with
// word aliases, spread over several arguments), pages by name, navigation label or short alias,
// and sliders by their keys in the tables.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pages/core/labels.h"
#include "pages/core/pagetable.h"

namespace vex::ctl {

using vex::normalizeLabel;  // pages/core/labels.h
using vex::Respelling;
using vex::respellings;

// A button's name on the command line: its label on one line, with the heading it stands under
// in front when the label alone names more than one button of the page ("H-SIZE minus").
std::string pressName(const PageDef& page, const ButtonDef& button);

// A name as the user can type it in messages: "×" as "x", the tables' misspelt words spelt
// right ("Buttom-top Cover" as "Bottom-top Cover"). Every such form is accepted as the name.
std::string typeableName(std::string_view name);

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

// Longest label, in arguments, that a button name may be spread over.
inline constexpr std::size_t kMaxWords = 8;

// Buttons that the whole text names: by its command-line name or by its bare label, each as
// printed or respelt, with the text's aliased words taken for the label's.
std::vector<const ButtonDef*> findButtons(const PageDef& page, std::string_view text);
// The shortest run of arguments from first on that names a button; used is its length (1 when
// none does).
std::vector<const ButtonDef*> findButtonsAt(const PageDef& page, std::span<const std::string> args,
                                            std::size_t first, std::size_t& used);
// Up to six typeable names of the page's buttons close to the text, closest first.
std::vector<std::string> closeNames(const PageDef& page, std::string_view text);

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

// The sliders by their names on the command line: every slider of the tables under its key,
// pages in the panel's order.
struct NamedSlider {
    const char* name;  // SliderDef::key, "pip-h-size"
    const PageDef* page;
    int sliderId;
};
std::span<const NamedSlider> namedSliders();
const NamedSlider* findNamedSlider(std::string_view name);
const SliderDef* sliderOf(const NamedSlider& named);
// The values a slider puts on the wire: its range moved by its value offset.
int wireMin(const SliderDef& slider);
int wireMax(const SliderDef& slider);

}  // namespace vex::ctl
