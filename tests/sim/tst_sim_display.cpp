// Whether --view can open a window, decided from the environment before Qt is asked.
#include <gtest/gtest.h>

#include "tools/sim/simdisplay.h"

namespace vex::sim {
namespace {

// One environment and the expected answer. Null stands for an unset variable and "" for one set
// but empty; the second row expects the same result for both. With no platform named, either
// display is enough. Otherwise xcb needs DISPLAY and wayland needs WAYLAND_DISPLAY, while
// offscreen, minimal and vnc need neither. In a list split by semicolons one usable name is
// enough: "wayland;xcb" passes with only ":0" set, and ";" names nothing and fails.
struct DisplayRow {
    const char* platform;  // QT_QPA_PLATFORM; null: unset
    const char* display;   // DISPLAY
    const char* wayland;   // WAYLAND_DISPLAY
    bool reachable;
};

class SimDisplay : public testing::TestWithParam<DisplayRow> {};

TEST_P(SimDisplay, WindowSystemReachable) {
    const DisplayRow& row = GetParam();
    // The message replaces null with "(unset)", because streaming a null `const char*` is
    // undefined.
    EXPECT_EQ(windowSystemReachable(row.platform, row.display, row.wayland), row.reachable)
        << (row.platform ? row.platform : "(unset)")
        << " DISPLAY=" << (row.display ? row.display : "(unset)")
        << " WAYLAND_DISPLAY=" << (row.wayland ? row.wayland : "(unset)");
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Environments, SimDisplay,
    testing::Values(
        DisplayRow{nullptr, nullptr, nullptr, false},
        DisplayRow{"", "", "", false},
        DisplayRow{nullptr, ":0", nullptr, true},
        DisplayRow{nullptr, nullptr, "wayland-0", true},
        DisplayRow{"xcb", nullptr, "wayland-0", false},
        DisplayRow{"xcb", ":1", nullptr, true},
        DisplayRow{"wayland", ":0", nullptr, false},
        DisplayRow{"wayland-egl", nullptr, "wayland-0", true},
        DisplayRow{"wayland;xcb", nullptr, nullptr, false},
        DisplayRow{"wayland;xcb", ":0", nullptr, true},
        DisplayRow{"offscreen", nullptr, nullptr, true},
        DisplayRow{"offscreen:enable_fonts", nullptr, nullptr, true},
        DisplayRow{"minimal", nullptr, nullptr, true},
        DisplayRow{"vnc:size=800x600", nullptr, nullptr, true},
        DisplayRow{"xcb;offscreen", nullptr, nullptr, true},
        DisplayRow{";", nullptr, nullptr, false}));
// clang-format on

}  // namespace
}  // namespace vex::sim
