// Output page: display selection (code 06), picture-window operations (07), output resolution (09).
#include "pages/core/pagetable.h"

namespace vex {
namespace {

using enum Purpose;

// Every row on this page is a Command, so a press sends its text unchanged and touches no page
// state.
constexpr auto C = ButtonKind::Command;
// The heading does not follow the command code: the three enlarge rows stand under this one yet
// send code 07, like the rows under kWin.
constexpr const char* kSel = "DISPALY SELECTION";  // as the page background prints it
// The rows under this heading use numbers 01 to 07 and 10 of code 07; 08 and 09 belong to the
// enlarge rows under kSel.
constexpr const char* kWin = "PIP WINDOW";
// Eight rows share this heading but send seven different strings. Purpose tells the two "02*09!"
// rows apart: Resolution for one, DefaultResolution for the other.
constexpr const char* kRes = "OUTPUT RESOLUTION";

// clang-format off
constexpr ButtonDef kButtons[] = {
    {1025, 242, "PIP", {57, 46, 64, 25}, C, "01*06!", 0, 0, kSel, DisplayMode},
    {1026, 245, "single screen", {150, 46, 64, 25}, C, "02*06!", 0, 0, kSel, DisplayMode},
    {1027, 240, "dual screen", {242, 46, 64, 25}, C, "03*06!", 0, 0, kSel, DisplayMode},
    {1028, 243, "PIP to enlarge", {58, 88, 64, 25}, C, "08*07!", 0, 0, kSel, Enlarge},
    {1029, 241, "left picture to enlarge", {151, 88, 64, 25}, C, "09*07!", 0, 0, kSel, Enlarge},
    // Shares "08*07!" with "PIP to enlarge": the device has one command for both.
    {1030, 244, "right picture to enlarge", {242, 88, 64, 25}, C, "08*07!", 0, 0, kSel, Enlarge},
    {1010, 202, "switch", {26, 134, 64, 25}, C, "01*07!", 0, 0, kWin, PipSwap},
    {1011, 203, "open", {106, 133, 64, 25}, C, "02*07!", 0, 0, kWin, PipOpen},
    {1012, 204, "close", {189, 133, 64, 25}, C, "03*07!", 0, 0, kWin, PipClose},
    {1031, 259, "take", {272, 133, 64, 25}, C, "10*07!", 0, 0, kWin, PipTake},
    {1013, 205, "blank", {26, 164, 64, 25}, C, "06*07!", 0, 0, kWin, PipBlank},
    {1014, 206, "cancel blank", {106, 164, 64, 25}, C, "07*07!", 0, 0, kWin, PipUnblank},
    {1015, 207, "frozen", {189, 164, 64, 25}, C, "04*07!", 0, 0, kWin, PipFreeze},
    {1016, 208, "cancel frozen", {272, 164, 64, 25}, C, "05*07!", 0, 0, kWin, PipUnfreeze},
    {1017, 209, "800×600", {27, 209, 64, 25}, C, "01*09!", 0, 0, kRes, Resolution},
    {1018, 210, "1024×768", {107, 209, 64, 25}, C, "02*09!", 0, 0, kRes, Resolution},
    {1019, 211, "1280×720", {191, 209, 64, 25}, C, "03*09!", 0, 0, kRes, Resolution},
    {1020, 212, "1280×1024", {273, 209, 64, 25}, C, "04*09!", 0, 0, kRes, Resolution},
    {1021, 213, "1366×768", {27, 241, 64, 25}, C, "05*09!", 0, 0, kRes, Resolution},
    {1022, 214, "1400×1050", {107, 241, 64, 25}, C, "06*09!", 0, 0, kRes, Resolution},
    {1023, 215, "1920×1080", {191, 241, 64, 25}, C, "07*09!", 0, 0, kRes, Resolution},
    // Shares "02*09!" with "1024×768", the device's default resolution.
    {1024, 216, "default", {273, 241, 64, 25}, C, "02*09!", 0, 0, kRes, DefaultResolution},
};
// clang-format on

}  // namespace

// The compose pointer may be null because PageLogic calls it only for StateDependent buttons, and
// this table has none. The extern declaration in pagetable.h gives this const object external
// linkage; without that include it would be local to its source file.
const PageDef kOutputPage = {"output", 179, 176, kButtons, {}, 0, {}, nullptr};

}  // namespace vex
