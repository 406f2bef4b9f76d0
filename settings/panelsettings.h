// How the panel itself behaves: option.ini, section Panel. GuardCommands=0 lets the guarded
// buttons (erasing and rewriting what the device keeps) send without asking; a file without the
// key, or any other value, keeps them asking. Read with the profile-file rules of the settings
// store; nothing here writes the file.
#pragma once

#include <string>

namespace vex {

constexpr const char* kPanelSection = "Panel";

struct PanelSettings {
    bool guardCommands = true;

    // Never fails, never creates the file: a missing or unreadable file gives the defaults.
    static PanelSettings load(const std::string& path = "option.ini");
};

}  // namespace vex
