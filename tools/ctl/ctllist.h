// vex640ctl's `list`: every press and slider of the pages with the string it sends, as aligned
// text columns or as JSON. Every string comes out of the page tables through the page logic
// (pages/core/vocabulary.h enumerates them); nothing here knows a command string of its own.
#pragma once

#include <string>
#include <vector>

#include "pages/core/pagetable.h"
#include "tools/common/jsontext.h"
#include "tools/ctl/ctlnames.h"

namespace vex::ctl {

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
