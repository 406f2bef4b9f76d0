/*
 * Joins a decimal count, one space and the noun form that fits it.
 */
#include "tools/common/counttext.h"

namespace vex {

std::string countText(std::uint64_t count, std::string_view singular, std::string_view plural) {
    std::string text = std::to_string(count);
    text += ' ';
    text += count == 1 ? singular : plural;
    return text;
}

}  // namespace vex
