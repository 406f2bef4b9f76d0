/*
 * Checks the form of a command by length and position, without interpreting its numbers.
 */
#include "link/CommandString.h"

namespace {
bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}
}  // namespace

bool IsWellFormedCommand(std::string_view text) {
    if (text.size() != 6 && text.size() != 7) return false;
    // Cannot wrap after the length check; "100*18!" gives 3, the star's index.
    const std::size_t arg = text.size() - 4;
    for (std::size_t i = 0; i < arg; ++i) {
        if (!IsDigit(text[i])) return false;
    }
    return text[arg] == '*' && IsDigit(text[arg + 1]) && IsDigit(text[arg + 2]) &&
           text[arg + 3] == '!';
}
