#include "settings/panelsettings.h"

#include <charconv>

#include "settings/profilefile.h"

namespace vex {
namespace {
constexpr const char* kGuardKey = "GuardCommands";
constexpr const char* kRecallGapKey = "RecallGapMs";

int recallGap(const std::string& text) {
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || end != text.data() + text.size() || value < 0 ||
        value > PanelSettings::kMaxRecallGapMs)
        return PanelSettings::kDefaultRecallGapMs;
    return value;
}
}  // namespace

PanelSettings PanelSettings::load(const std::string& path) {
    std::string why;
    return load(path, why);
}

PanelSettings PanelSettings::load(const std::string& path, std::string& why) {
    ProfileFile file;
    file.load(path, &why);
    PanelSettings settings;
    // Off only when asked for exactly: a typo keeps the questions.
    settings.guardCommands = file.value(kPanelSection, kGuardKey, "") != "0";
    settings.recallGapMs = recallGap(file.value(kPanelSection, kRecallGapKey, ""));
    return settings;
}

}  // namespace vex
