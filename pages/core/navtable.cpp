/*
 * Holds the rows behind the navigation column and hands them out as a read-only span, in the order
 * they stand here.
 */
#include "pages/core/navtable.h"

namespace vex {

// The array is a function-local static, so the span stays valid after the call returns.
std::span<const NavButtonDef> navButtons() {
    // clang-format off
    static const NavButtonDef kNav[] = {
        {1000, {15, 22, 123, 32}, "SIGNAL SOURCE", 133, 132, &kSignalPage},
        {1003, {15, 57, 124, 32}, "OUTPUT CONTROL", 149, 150, &kOutputPage},
        {1002, {15, 91, 124, 32}, "PIP SETTING", 145, 144, &kPreviewPage},
        {1004, {15, 125, 124, 32}, "SWITCH EFFECT", 147, 148, &kSwitchPage},
        {1005, {15, 160, 124, 32}, "MAIN AUDIO & OSD", 151, 152, &kAudioPage},
        {1001, {15, 195, 124, 32}, "OTHER INSTRUCTIONS", 154, 146, &kOtherPage},
        {kHostSettingsButtonId, {44, 233, 42, 35}, "", kHostSettingsFace, 0, nullptr},
    };
    // clang-format on
    return kNav;
}

}  // namespace vex
