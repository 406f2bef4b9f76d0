// Counts for people: "1 command", "2 commands". The tools print many counters, and a line that
// says "1 commands" reads as a fault.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vex {

// The number and the noun in the form the number asks for: the singular for exactly 1, the plural
// otherwise (0 included: "0 commands").
std::string countText(std::uint64_t count, std::string_view singular, std::string_view plural);

}  // namespace vex
