/*
 * Decides from three environment strings whether a window could open. With no platform named,
 * either display variable is enough; otherwise the list is walked until one entry is usable, so
 * "xcb;offscreen" passes without a display while "xcb" alone does not.
 */
#include "tools/sim/simdisplay.h"

#include <string_view>

namespace vex::sim {
namespace {

bool isSet(const char* value) {
    return value != nullptr && *value != '\0';
}

}  // namespace

bool windowSystemReachable(const char* qpaPlatform, const char* display,
                           const char* waylandDisplay) {
    const bool x11 = isSet(display);
    const bool wayland = isSet(waylandDisplay);
    if (!isSet(qpaPlatform)) return x11 || wayland;
    // "wayland;xcb" lists fall-backs; "vnc:size=800x600" carries options after the name.
    std::string_view rest(qpaPlatform);
    while (!rest.empty()) {
        const auto semicolon = rest.find(';');
        std::string_view name = rest.substr(0, semicolon);
        rest =
            semicolon == std::string_view::npos ? std::string_view() : rest.substr(semicolon + 1);
        name = name.substr(0, name.find(':'));
        // An empty entry, as in ";xcb", names nothing and must not reach the last branch, which
        // returns true.
        if (name.empty()) continue;
        if (name == "xcb") {
            if (x11) return true;
        } else if (name.substr(0, 7) == "wayland") {
            if (wayland) return true;
        } else {
            return true;
        }
    }
    return false;
}

}  // namespace vex::sim
