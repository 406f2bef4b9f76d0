// Other page: general instructions, EDID, projector background colour (all code 13).
#include "pages/core/pagetable.h"

namespace vex {
namespace {

using enum Purpose;

constexpr auto C = ButtonKind::Command;
constexpr const char* kGen = "OTHER INSTRUCTIONS";
constexpr const char* kEdid = "READ AND WRITE EDID";
constexpr const char* kBg = "PROJECTOR BACKGROUND COLOR";
// What the guarded presses do, for the question the panel asks before it sends them.
constexpr const char* kErases = "This erases the settings stored in the device.";
constexpr const char* kWritesEdid = "This rewrites the EDID that the device reports to its sources.";

// clang-format off
constexpr ButtonDef kButtons[] = {
    {1014, 236, "lock buttons", {53, 73, 64, 25}, C, "01*13!", 0, 0, kGen, Lock},
    {1013, 237, "cancel", {141, 73, 64, 25}, C, "02*13!", 0, 0, kGen, Unlock},
    {1016, 249, "current status", {232, 74, 64, 25}, C, "07*13!", 0, 0, kGen, Status},
    {1015, 238, "erase memory", {53, 113, 64, 25}, C, "03*13!", 0, 0, kGen, Erase, true, kErases},
    {1017, 246, "projection", {53, 167, 64, 25}, C, "04*13!", 0, 0, kEdid, Edid, true, kWritesEdid},
    {1018, 247, "preview", {141, 167, 64, 25}, C, "05*13!", 0, 0, kEdid, Edid, true, kWritesEdid},
    {1019, 248, "default", {232, 166, 64, 25}, C, "06*13!", 0, 0, kEdid, Edid, true, kWritesEdid},
    {1020, 260, "black", {53, 228, 64, 25}, C, "08*13!", 0, 0, kBg, Background},
    {1021, 261, "blue", {232, 227, 64, 25}, C, "09*13!", 0, 0, kBg, Background},
};
// clang-format on

}  // namespace

const PageDef kOtherPage = {"other", 180, 177, kButtons, {}, 0, {}, nullptr};

}  // namespace vex
