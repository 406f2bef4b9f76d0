// The labels printed in the page tables' faces, as the tools write and compare them: on one
// line, normalized for comparing, and with the tables' misspelt words spelt right.
#pragma once

#include <span>
#include <string>
#include <string_view>

namespace vex {

// A label on one line: a two-line label's "\n" as a space ("Topleft-downright Extend").
std::string oneLine(std::string_view label);

// Lower-case ASCII, "×" as "x", runs of white space (a two-line label's "\n" too) as one space,
// trimmed: "Topleft-downright\nExtend" and "topleft-downright  extend" compare equal.
std::string normalizeLabel(std::string_view text);

// The misspelt words of the page tables' labels and their right spelling, as they appear in the
// tables: the labels on screen stay as printed, and tools accept both spellings.
struct Respelling {
    const char* asPrinted;  // "Buttom"
    const char* spelt;      // "Bottom"
};
std::span<const Respelling> respellings();

// The text with every misspelt word of respellings() spelt right.
std::string respelt(std::string_view text);

}  // namespace vex
