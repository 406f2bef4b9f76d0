// Dialog-unit rectangles converted to pixels: each edge is scaled and rounded on its own, so that
// neighbouring controls keep their shared edges.
#pragma once

#include <QRect>
#include <cmath>

// The main window and its About box: 9-point dialog font at 96 dpi.
constexpr double kMainScaleX = 1.75;
constexpr double kMainScaleY = 1.75;
// The Host Settings dialog: 8-point dialog font at 96 dpi.
constexpr double kSmallFontScaleX = 1.5;
constexpr double kSmallFontScaleY = 1.625;

inline QRect dialogUnitRect(int x, int y, int w, int h, double sx, double sy) {
    const int left = static_cast<int>(std::lround(x * sx));
    const int top = static_cast<int>(std::lround(y * sy));
    const int right = static_cast<int>(std::lround((x + w) * sx));
    const int bottom = static_cast<int>(std::lround((y + h) * sy));
    return QRect(left, top, right - left, bottom - top);
}
