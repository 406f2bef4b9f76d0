// Preview page: the PIP window's size and position (four sliders with step buttons) and border.
#include "pages/core/pagetable.h"

namespace vex {
namespace {

using enum Purpose;

// The border and border colour rows send fixed text and leave the sliders alone.
constexpr auto C = ButtonKind::Command;
// In a Step row the number after the command is a slider id, not a state slot, and the one after
// it the direction. With H-SIZE at 49, plus moves the slider to 50 and sends "21*20!", not the
// value command "51*18!".
constexpr auto T = ButtonKind::Step;

// clang-format off
constexpr ButtonDef kButtons[] = {
    {1003, 182, "border", {60, 189, 64, 25}, C, "33*14!", 0, 0, "BORDER", BorderOn},
    {1004, 183, "no border", {249, 190, 64, 25}, C, "32*14!", 0, 0, "BORDER", BorderOff},
    {1005, 184, "white", {59, 241, 64, 25}, C, "36*14!", 0, 0, "BORDER COLOR", BorderColour},
    {1006, 185, "grey", {152, 242, 64, 25}, C, "35*14!", 0, 0, "BORDER COLOR", BorderColour},
    {1007, 186, "black", {249, 242, 64, 25}, C, "34*14!", 0, 0, "BORDER COLOR", BorderColour},
    {1008, 252, "minus", {72, 44, 28, 25}, T, "20*20!", 1024, -1, "H-SIZE", Step},
    {1009, 253, "plus", {288, 44, 28, 25}, T, "21*20!", 1024, +1, "H-SIZE", Step},
    {1010, 252, "minus", {72, 75, 28, 25}, T, "30*20!", 1025, -1, "V-SIZE", Step},
    {1011, 253, "plus", {288, 75, 28, 25}, T, "31*20!", 1025, +1, "V-SIZE", Step},
    {1012, 252, "minus", {72, 114, 28, 25}, T, "00*20!", 1026, -1, "H-POS", Step},
    {1013, 253, "plus", {288, 114, 28, 25}, T, "01*20!", 1026, +1, "H-POS", Step},
    {1014, 252, "minus", {72, 143, 28, 25}, T, "10*20!", 1027, -1, "V-POS", Step},
    {1015, 253, "plus", {288, 143, 28, 25}, T, "11*20!", 1027, +1, "V-POS", Step},
};

// Ids here must match those in the Step rows above. All four sliders run from 0 to 99, but the
// size rows have an offset of 1 and so send 01 to 100, while the position rows send 00 to 99.
constexpr SliderDef kSliders[] = {
    {1024, "pip-h-size", 254, 251, 0, 99, 49, 1, "*18!", {104, 48, 180, 17}, "PIP horizontal size"},
    {1025, "pip-v-size", 257, 251, 0, 99, 49, 1, "*19!", {104, 80, 180, 17}, "PIP vertical size"},
    {1026, "pip-h-pos", 255, 251, 0, 99, 49, 0, "*16!", {104, 118, 180, 17}, "PIP horizontal position"},
    {1027, "pip-v-pos", 256, 251, 0, 99, 49, 0, "*17!", {104, 146, 180, 17}, "PIP vertical position"},
};
// clang-format on

}  // namespace

// Step buttons work on sliders rather than on page state, so the page has no slots and no compose
// function.
const PageDef kPreviewPage = {"preview", 155, 173, kButtons, kSliders, 0, {}, nullptr};

}  // namespace vex
