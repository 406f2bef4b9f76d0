// Dialog-unit rectangles converted to pixels: each edge scaled and rounded on its own, so that
// neighbouring controls keep their shared edges.
#pragma once

#include <QRect>
#include <cmath>

namespace vex {

// The main window and its About box: 9-point dialog font at 96 dpi.
constexpr double kMainScaleX = 1.75;
constexpr double kMainScaleY = 1.75;
// The pages and the Host Settings dialog: 8-point dialog font at 96 dpi.
constexpr double kPageScaleX = 1.5;
constexpr double kPageScaleY = 1.625;

inline QRect DluRect(int x, int y, int w, int h, double sx, double sy) {
    const int left = static_cast<int>(std::lround(x * sx));
    const int top = static_cast<int>(std::lround(y * sy));
    const int right = static_cast<int>(std::lround((x + w) * sx));
    const int bottom = static_cast<int>(std::lround((y + h) * sy));
    return QRect(left, top, right - left, bottom - top);
}

}  // namespace vex
