#include "link/commandstring.h"

namespace vex {
namespace {
bool isDigit(char c) {
    return c >= '0' && c <= '9';
}
}  // namespace

bool isWellFormedCommand(std::string_view text) {
    // Two digits of argument, or three for a slider value of 100; a code from 01 to 20.
    if (text.size() == 7) {
        if (text.substr(0, 3) != "100") return false;
    } else if (text.size() != 6) {
        return false;
    }
    const std::size_t arg = text.size() - 4;
    for (std::size_t i = 0; i < arg; ++i) {
        if (!isDigit(text[i])) return false;
    }
    if (text[arg] != '*' || !isDigit(text[arg + 1]) || !isDigit(text[arg + 2]) ||
        text[arg + 3] != '!')
        return false;
    const int code = (text[arg + 1] - '0') * 10 + (text[arg + 2] - '0');
    return code >= 1 && code <= 20;
}

}  // namespace vex
