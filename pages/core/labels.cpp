/*
 * Text helpers for comparing and correcting button labels. They return new strings and leave the
 * input alone; respelt takes its word pairs from respellings, whose table is static so that the
 * span stays valid.
 */
#include "pages/core/labels.h"

#include <algorithm>

namespace vex {

std::string oneLine(std::string_view label) {
    std::string s(label);
    std::replace(s.begin(), s.end(), '\n', ' ');
    return s;
}

std::string normalizeLabel(std::string_view text) {
    std::string out;
    bool space = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Without the unsigned cast, a signed char could never equal 0xC3 or 0x97.
        const unsigned char c = static_cast<unsigned char>(text[i]);
        char next;
        if (c == 0xC3 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x97) {
            next = 'x';  // "×" in UTF-8
            // Skips the second byte of the two-byte character, as both together become one "x".
            ++i;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            space = true;
            continue;
        } else if (c >= 'A' && c <= 'Z') {
            next = static_cast<char>(c - 'A' + 'a');
        } else {
            next = static_cast<char>(c);
        }
        // A space is written only once a further character follows, which collapses runs and trims
        // both ends.
        if (space && !out.empty()) out += ' ';
        space = false;
        out += next;
    }
    return out;
}

std::span<const Respelling> respellings() {
    // clang-format off
    static const Respelling kRespellings[] = {
        {"Buttom", "Bottom"},    // switch: "Buttom-top Cover"
        {"buttom", "bottom"},    // switch: "Top-buttom Cover"
    };
    // clang-format on
    return kRespellings;
}

std::string respelt(std::string_view text) {
    std::string out(text);
    for (const Respelling& r : respellings()) {
        const std::string_view from(r.asPrinted);
        // Matching is case-sensitive, so each capitalisation needs its own pair. The search
        // resumes from.size() past the match, which lands right behind the replacement because
        // both spellings have six letters.
        for (std::size_t at = out.find(from); at != std::string::npos;
             at = out.find(from, at + from.size()))
            out.replace(at, from.size(), r.spelt);
    }
    return out;
}

}  // namespace vex
