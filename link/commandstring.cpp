/*
 * Checks command strings in two stages, first the shape and then the values.
 */
#include "link/commandstring.h"

namespace vex {
namespace {
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
}  // namespace

bool hasCommandShape(std::string_view text) {
    const std::size_t star = text.find('*');
    // The star's position fixes the total length: "01*08!" has it at 2 and 6 characters.
    if ((star != 2 && star != 3) || text.size() != star + 4 || text.back() != '!') return false;
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (i != star && !isDigit(text[i])) return false;
    }
    return true;
}

bool isWellFormedCommand(std::string_view text) {
    // The shape guarantees at least six characters, so the subtraction and indexing below stay in
    // range.
    if (!hasCommandShape(text)) return false;
    // Three digits of argument only for a slider value of 100.
    const std::size_t star = text.size() - 4;
    if (star == 3 && text.substr(0, 3) != "100") return false;
    const int code = (text[star + 1] - '0') * 10 + (text[star + 2] - '0');
    return code >= 1 && code <= 20;
}

}  // namespace vex
