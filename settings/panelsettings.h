// How the panel itself behaves: option.ini, section Panel. GuardCommands=0 lets the guarded
// buttons (erasing and rewriting what the device keeps) send without asking; a file without the
// key, or any other value, keeps them asking. RecallGapMs is the pause between the strings of a
// scene's recall, 0 to 1000 ms; a missing key or any other value gives 20. Read with the
// profile-file rules of the settings store; nothing here writes the file.
#pragma once

#include <string>

namespace vex {

constexpr const char* kPanelSection = "Panel";

struct PanelSettings {
    static constexpr int kDefaultRecallGapMs = 20;
    static constexpr int kMaxRecallGapMs = 1000;

    bool guardCommands = true;
    int recallGapMs = kDefaultRecallGapMs;

    // Never fails, never creates the file: a missing or unreadable file gives the defaults.
    static PanelSettings load(const std::string& path = "option.ini");
    // The same; a file that exists but cannot be read also sets `why` (ProfileFile::load),
    // which is empty otherwise.
    static PanelSettings load(const std::string& path, std::string& why);
};

}  // namespace vex
