// The wire format of a device command.
#pragma once

#include <string_view>

namespace vex {

// What a command looks like: two or three decimal digits, "*", two decimal digits, "!". Tools
// tell a string of this shape that no control sends (99*99!) from one that is no command at all.
bool hasCommandShape(std::string_view text);

// A device command string: a command's shape with two decimal digits (or "100"), and a code from
// 01 to 20. For example "01*08!" or "100*18!".
bool isWellFormedCommand(std::string_view text);

}  // namespace vex
