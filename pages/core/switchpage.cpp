// Switch page: the transition effect, a request to show it, and the transition speed.
#include "pages/core/pagetable.h"

namespace vex {
namespace {

using enum Purpose;

// The page does not remember the chosen effect: View Effect sends the same text whichever effect
// was pressed before. Code 14 is shared with the border rows of the Preview page, which use 32 to
// 36, numbers that do not occur here.
constexpr auto C = ButtonKind::Command;
// View Effect stands under this heading too, so only its purpose sets it apart from the effects.
constexpr const char* kFx = "TRANSITION EFFECT";

// clang-format off
constexpr ButtonDef kButtons[] = {
    {1008, 187, "no transition effect", {17, 51, 103, 25}, C, "09*14!", 0, 0, kFx, Effect},
    {1009, 188, "automatic revolving", {128, 51, 103, 25}, C, "31*14!", 0, 0, kFx, Effect},
    {1010, 189, "Left-right Cover", {239, 51, 103, 25}, C, "10*14!", 0, 0, kFx, Effect},
    {1011, 190, "Right-left Cover", {17, 81, 103, 25}, C, "11*14!", 0, 0, kFx, Effect},
    {1012, 191, "Buttom-top Cover", {128, 81, 103, 25}, C, "12*14!", 0, 0, kFx, Effect},
    {1013, 192, "Top-buttom Cover", {239, 81, 103, 25}, C, "13*14!", 0, 0, kFx, Effect},
    {1014, 193, "Topleft-downright\nExtend", {17, 112, 103, 25}, C, "14*14!", 0, 0, kFx, Effect},
    {1015, 194, "Topright-downleft\nExtend", {128, 112, 103, 25}, C, "15*14!", 0, 0, kFx, Effect},
    {1016, 195, "Downleft-topright\nExtend", {239, 112, 103, 25}, C, "16*14!", 0, 0, kFx, Effect},
    {1017, 196, "Downright-topleft\nExtend", {17, 144, 103, 25}, C, "17*14!", 0, 0, kFx, Effect},
    {1022, 197, "Zoom-in from Center", {128, 144, 103, 25}, C, "18*14!", 0, 0, kFx, Effect},
    {1019, 198, "Horizontal extension\nfrom Center", {239, 144, 103, 25}, C, "19*14!", 0, 0, kFx, Effect},
    {1018, 199, "Vertical extension\nfrom Center", {17, 176, 103, 25}, C, "20*14!", 0, 0, kFx, Effect},
    {1020, 201, "Fade-in Fade-out", {128, 176, 103, 25}, C, "21*14!", 0, 0, kFx, Effect},
    {1021, 200, "View Effect", {251, 188, 79, 25}, C, "37*14!", 0, 0, kFx, ViewEffect},
};

// With an offset of 0 the value sent is the position itself: 50 gives "50*15!" and the lowest
// position "01*15!". No Step row names this slider, so it has no plus or minus buttons.
constexpr SliderDef kSliders[] = {
    {1023, "speed", 250, 251, 1, 99, 50, 0, "*15!", {57, 236, 240, 17}, "transition speed"},
};
// clang-format on

}  // namespace

const PageDef kSwitchPage = {"switch", 174, 175, kButtons, kSliders, 0, {}, nullptr};

}  // namespace vex
