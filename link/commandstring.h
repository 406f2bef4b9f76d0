// The wire format of a device command.
#pragma once

#include <string_view>

namespace vex {

// A device command string: two decimal digits (or "100"), "*", a code from 01 to 20, "!".
// For example "01*08!" or "100*18!".
bool isWellFormedCommand(std::string_view text);

}  // namespace vex
