// Everything the pages can send, enumerated once from the page tables through the pages' own
// logic. The simulator builds its decoder from it and vex640ctl its `list`; neither knows a
// command string of its own.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "pages/core/pagetable.h"

namespace vex {

// One string a page can put on the wire, and how the page gets there: a press (after the
// selector presses that set the state it reads) or one position of a slider.
struct VocabularyItem {
    const PageDef* page = nullptr;
    const ButtonDef* button = nullptr;  // the press; null for a slider position
    // State-dependent presses: one selector of each of selectorGroups(*page), in group order,
    // pressed after init() and before `button`. Empty for other presses.
    std::vector<const ButtonDef*> selections;
    const SliderDef* slider = nullptr;  // a slider position, or the slider a step button moves
    int position = 0;                   // slider positions: the position (value: + valueOffset)
    std::string command;                // what the page sends, exactly as it sends it
};

// The selectors of a page, one group per state slot (slots in ascending order), each group
// ordered by the value its selectors store. Empty for pages without selectors.
std::vector<std::vector<const ButtonDef*>> selectorGroups(const PageDef& page);

// Every string one page sends, in the page's order: its buttons in table order, with the
// state-dependent ones taken together where the first of them stands, once per combination of
// the selector groups (the last group changing fastest, the buttons in table order within each
// combination); then every position of each slider, from its minimum to its maximum.
// Selectors send nothing and have no item; a press that sends nothing in a state has none.
std::vector<VocabularyItem> pageVocabulary(const PageDef& page);

// pageVocabulary() of every page, pages in allPages() order.
std::vector<VocabularyItem> vocabulary();

}  // namespace vex
