// The panel's own dialogs place their widgets by dialog units; pages/core/dialogunits.h converts.
#pragma once

#include <QRect>

#include "pages/core/dialogunits.h"

inline QRect dialogUnitRect(int x, int y, int w, int h, vex::UnitScale scale) {
    const vex::Rect r = vex::dialogUnitRect({x, y, w, h}, scale);
    return QRect(r.x, r.y, r.w, r.h);
}
