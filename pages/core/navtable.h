// The main window's navigation column: six latching buttons, each showing one page, and the
// Host Settings button. Rectangles in dialog units; pixels at the main window's scale.
#pragma once

#include <span>

#include "pages/core/pagetable.h"

namespace vex {

struct NavButtonDef {
    int id;
    Rect units;
    const char* label;    // printed in the face, capitals
    int face;             // PNG number
    int alternateFace;    // PNG number shown while latched; 0 = none
    const PageDef* page;  // page it shows; null for the Host Settings button

    Rect px() const { return dialogUnitRect(units, kMainScale); }
};

// Top to bottom as they stand in the column; the last one is the Host Settings button.
std::span<const NavButtonDef> navButtons();

constexpr int kWelcomeBitmap = 138;
constexpr int kAppIcon = 128;
constexpr int kHostSettingsFace = 140;
constexpr int kHostSettingsButtonId = 1006;

}  // namespace vex
