#pragma once

#include <string_view>

// A device command string: two or three decimal digits, "*", two decimal digits, "!".
// For example "01*08!" or "100*18!".
bool IsWellFormedCommand(std::string_view text);
