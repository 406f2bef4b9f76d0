// Signal page: two rows of selectors choose how (audiovisual, video, audio) and where (PREVIEW,
// MAIN, PIP) to switch; an input press completes the string and sends it.
#include "pages/core/pagetable.h"

namespace vex {
namespace {

using enum Purpose;

constexpr int kControl = 0;  // "0" audiovisual, "1" video, "2" audio
constexpr int kOutput = 1;   // "01" PREVIEW, "02" MAIN, "03" PIP
constexpr int kInput = 2;    // "1" to "8"

constexpr const char* kCtl = "CONTROL SELECTION";
constexpr const char* kOut = "OUTPUT SOURCE";
constexpr const char* kIn = "INPUT SOURCE";
constexpr auto S = ButtonKind::Selector;
constexpr auto D = ButtonKind::StateDependent;

// clang-format off
constexpr ButtonDef kButtons[] = {
    {1002, 156, "audiovisual", {59, 57, 64, 25}, S, "0", kControl, 0, kCtl, SelectMode},
    {1018, 157, "video", {146, 56, 64, 25}, S, "1", kControl, 0, kCtl, SelectMode},
    {1019, 158, "audio", {238, 56, 64, 25}, S, "2", kControl, 0, kCtl, SelectMode},
    {1020, 168, "PIP", {238, 113, 64, 25}, S, "03", kOutput, 0, kOut, SelectOutput},
    {1021, 169, "PREVIEW", {59, 113, 64, 25}, S, "01", kOutput, 0, kOut, SelectOutput},
    {1022, 159, "MAIN", {146, 113, 64, 25}, S, "02", kOutput, 0, kOut, SelectOutput},
    {1010, 160, "YPbPr 1", {25, 183, 64, 25}, D, "1", kInput, 0, kIn, SwitchInput},
    {1011, 161, "YPbPr 2", {103, 183, 64, 25}, D, "2", kInput, 0, kIn, SwitchInput},
    {1012, 162, "CV 1", {182, 183, 64, 25}, D, "3", kInput, 0, kIn, SwitchInput},
    {1013, 163, "CV 2", {264, 183, 64, 25}, D, "4", kInput, 0, kIn, SwitchInput},
    {1008, 164, "Y/C 1", {24, 215, 64, 25}, D, "5", kInput, 0, kIn, SwitchInput},
    {1014, 165, "Y/C 2", {103, 215, 64, 25}, D, "6", kInput, 0, kIn, SwitchInput},
    {1015, 166, "VGA", {182, 215, 64, 25}, D, "7", kInput, 0, kIn, SwitchInput},
    {1016, 167, "DVI", {264, 215, 64, 25}, D, "8", kInput, 0, kIn, SwitchInput},
};
// clang-format on

constexpr const char* kInitial[] = {"", "", ""};

// control selection, input source, "*", output source, "!"
std::string compose(const PageState& s, const ButtonDef&) {
    return s.slot[kControl] + s.slot[kInput] + "*" + s.slot[kOutput] + "!";
}

}  // namespace

const PageDef kSignalPage = {"signal", 154, 155, kButtons, {}, 3, kInitial, compose};

}  // namespace vex
