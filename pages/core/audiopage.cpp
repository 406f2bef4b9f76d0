// Audio page: the audio target (MAIN, SOURCE, MIC), its volume, and the on-screen menu.
#include "pages/core/pagetable.h"

namespace vex {
namespace {

using enum Purpose;

constexpr int kTarget = 0;  // "0" MAIN, "1" SOURCE, "2" MIC
// Selector rows store their text in slot kTarget and send nothing by themselves.
constexpr auto S = ButtonKind::Selector;
// These rows carry only the operation's argument and have slot -1, which keeps Compose from
// overwriting the chosen target with it.
constexpr auto D = ButtonKind::StateDependent;
// Command rows hold the complete text and are sent unchanged, whatever target is selected.
constexpr auto C = ButtonKind::Command;
constexpr const char* kVol = "VOLUME";
constexpr const char* kSet = "VOLUME SETTING";
constexpr const char* kOsd = "OSD MENU";

// clang-format off
constexpr ButtonDef kButtons[] = {
    {1019, 226, "MAIN", {54, 69, 64, 25}, S, "0", kTarget, 0, kVol, SelectChannel},
    {1020, 225, "SOURCE", {142, 69, 64, 25}, S, "1", kTarget, 0, kVol, SelectChannel},
    {1021, 224, "MIC", {229, 69, 64, 25}, S, "2", kTarget, 0, kVol, SelectChannel},
    {1022, 223, "minus", {78, 133, 30, 25}, D, "85", -1, 0, kSet, VolumeDown},
    {1023, 222, "plus", {137, 133, 27, 25}, D, "84", -1, 0, kSet, VolumeUp},
    {1024, 235, "sound on", {225, 133, 28, 25}, D, "87", -1, 0, kSet, SoundOn},
    {1025, 234, "mute", {284, 133, 27, 25}, D, "86", -1, 0, kSet, Mute},
    {1026, 217, "enter", {49, 197, 64, 25}, C, "01*08!", 0, 0, kOsd, OsdKey},
    {1029, 220, "exit", {231, 197, 64, 25}, C, "05*08!", 0, 0, kOsd, OsdKey},
    {1028, 219, "ok", {141, 212, 64, 25}, C, "04*08!", 0, 0, kOsd, OsdKey},
    {1027, 218, "left", {49, 226, 64, 25}, C, "02*08!", 0, 0, kOsd, OsdKey},
    {1030, 221, "right", {231, 226, 64, 25}, C, "03*08!", 0, 0, kOsd, OsdKey},
};
// clang-format on

constexpr const char* kInitial[] = {"0"};  // MAIN

// The volume operation's argument, then code 10 + target.
std::string compose(const PageState& s, const ButtonDef& b) {
    // With SOURCE selected, slot 0 is "1", so the plus button's "84" becomes "84*11!"; with MIC it
    // becomes "84*12!".
    return std::string(b.text) + "*1" + s.slot[kTarget] + "!";
}

}  // namespace

// kInitial puts "0" into slot 0 during Init, so the volume buttons compose a full command before
// any target is picked: plus gives "84*10!".
const PageDef kAudioPage = {"audio", 181, 178, kButtons, {}, 1, kInitial, compose};

}  // namespace vex
