// Planning vex640ctl's presses and slider settings: the command strings a list of arguments
// stands for, made by the pages' own logic (pages/core/pagelogic.h), or the first fault.
#pragma once

#include <span>
#include <string>
#include <vector>

#include "pages/core/pagetable.h"

namespace vex::ctl {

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

// NAME VALUE pairs; each value is the wire value and is checked against the slider's range.
Plan planSet(std::span<const std::string> nameValuePairs);

}  // namespace vex::ctl
