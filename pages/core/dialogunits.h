// Dialog-unit rectangles converted to pixels: each edge is scaled and rounded on its own (half
// away from zero), so that neighbouring controls keep their shared edges.
#pragma once

#include <cmath>

namespace vex {

struct Rect {
    int x, y, w, h;
};

// Pixels per dialog unit across and down.
struct UnitScale {
    double x, y;
};

// 8-point dialog font at 96 dpi: the control pages and the Host Settings dialog.
inline constexpr UnitScale kSmallFontScale{1.5, 1.625};
// 9-point dialog font at 96 dpi: the main window (its navigation column) and its About box.
inline constexpr UnitScale kMainScale{1.75, 1.75};

inline Rect dialogUnitRect(const Rect& units, UnitScale scale) {
    const int left = static_cast<int>(std::lround(units.x * scale.x));
    const int top = static_cast<int>(std::lround(units.y * scale.y));
    const int right = static_cast<int>(std::lround((units.x + units.w) * scale.x));
    const int bottom = static_cast<int>(std::lround((units.y + units.h) * scale.y));
    return {left, top, right - left, bottom - top};
}

}  // namespace vex
