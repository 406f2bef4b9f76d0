#include "settings/panelsettings.h"

#include "settings/profilefile.h"

namespace vex {
namespace {
constexpr const char* kGuardKey = "GuardCommands";
}  // namespace

PanelSettings PanelSettings::load(const std::string& path) {
    ProfileFile file;
    file.load(path);
    PanelSettings settings;
    // Off only when asked for exactly: a typo keeps the questions.
    settings.guardCommands = file.value(kPanelSection, kGuardKey, "") != "0";
    return settings;
}

}  // namespace vex
