// Whether Qt can open a window here, decided from the environment alone, before any QApplication
// exists: Qt's own answer to a missing display is an abort.
#pragma once

namespace vex::sim {

// qpaPlatform, display, waylandDisplay: the values of QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY
// (null or empty: unset). True when one of the platforms Qt would try needs no display server
// (offscreen, minimal, vnc, eglfs, linuxfb, ...) or finds the one it needs: xcb DISPLAY, wayland
// WAYLAND_DISPLAY, no platform named either of them.
bool windowSystemReachable(const char* qpaPlatform, const char* display,
                           const char* waylandDisplay);

}  // namespace vex::sim
