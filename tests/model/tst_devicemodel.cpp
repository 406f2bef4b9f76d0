// What commands told the device: each row applies command strings to a power-on model and names
// the fields that change; every other field must keep its power-on value.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "model/devicemodel.h"
#include "model/sentmodelsink.h"

namespace vex::model {
namespace {

// Makes a possibly null field printable, since building a std::string from a null pointer is
// undefined.
std::string text(const char* s) {
    return s ? s : "(null)";
}

// Compares contents, not addresses, as equal strings may lie at different places. Two nulls are
// equal, but null and an empty string differ; strcmp runs only when both pointers are set.
bool same(const char* a, const char* b) {
    return (a == nullptr && b == nullptr) || (a && b && std::strcmp(a, b) == 0);
}

// Every field that differs, one "name: expected -> actual" per line; empty when equal.
std::string differences(const DeviceModel& want, const DeviceModel& got) {
    // The table and sink tests rest on this function visiting each field: one left out here could
    // change without failing a row. A new field of DeviceModel therefore needs its own line below.
    std::string d;
    const auto name = [&](const std::string& field, const char* w, const char* g) {
        if (!same(w, g)) d += field + ": " + text(w) + " -> " + text(g) + "\n";
    };
    // long long holds the flags, the modes and the 32-bit switch counts without loss. A flag
    // prints as 1 or 0, for example "border: 1 -> 0".
    const auto number = [&](const std::string& field, long long w, long long g) {
        if (w != g) d += field + ": " + std::to_string(w) + " -> " + std::to_string(g) + "\n";
    };
    for (int i = 0; i < kOutputCount; ++i) {
        const std::string o = kOutputNames[i];
        name(o + ".video", want.out[i].video, got.out[i].video);
        name(o + ".audio", want.out[i].audio, got.out[i].audio);
        number(o + ".how", want.out[i].how, got.out[i].how);
        number(o + ".switches", want.out[i].switches, got.out[i].switches);
    }
    name("display", want.display, got.display);
    number("pipOpen", want.pipOpen, got.pipOpen);
    for (int p = 0; p < kParamCount; ++p) number(kParamKeys[p], want.param[p], got.param[p]);
    number("border", want.border, got.border);
    name("borderColour", want.borderColour, got.borderColour);
    number("frozen", want.frozen, got.frozen);
    number("blank", want.blank, got.blank);
    name("enlarge", want.enlarge, got.enlarge);
    name("resolution", want.resolution, got.resolution);
    name("effect", want.effect, got.effect);
    for (int c = 0; c < kChannelCount; ++c) {
        const std::string ch = kChannelNames[c];
        number(ch + ".volume", want.audio[c].volume, got.audio[c].volume);
        number(ch + ".muted", want.audio[c].muted, got.audio[c].muted);
    }
    name("osdLastKey", want.osdLastKey, got.osdLastKey);
    // Covers every slot, so a key counted in the wrong slot is reported twice: once for the
    // missing count and once for the stray one.
    for (int k = 0; k < DeviceModel::kMaxOsdKeys; ++k)
        number("osdCount[" + std::to_string(k) + "]", want.osdCount[k], got.osdCount[k]);
    number("osdMoves", want.osdMoves, got.osdMoves);
    number("buttonLock", want.buttonLock, got.buttonLock);
    name("edid", want.edid, got.edid);
    name("background", want.background, got.background);
    return d;
}

// One `known` covers the whole row, so recognised and unrecognised commands cannot share a row.
// `changes` describes the end state, not the effect of each step.
struct Row {
    const char* name;
    std::vector<std::string> commands;
    bool known;                                 // what apply() returns for every command of the row
    std::function<void(DeviceModel&)> changes;  // applied to a power-on model: the expectation
};

// Lets GoogleTest show a row by its name instead of dumping the bytes of the struct.
std::ostream& operator<<(std::ostream& os, const Row& r) {
    return os << r.name;
}

// Writes all four fields of one output, so a null video or audio means that signal is expected to
// be unset. After "18*02!" and "23*02!", for example, main keeps DVI video, gains CV 1 audio, and
// ends with the last mode, kAudio, and a count of 2.
void switched(DeviceModel& m, Output o, const char* video, const char* audio, int how,
              std::uint32_t switches = 1) {
    m.out[o].video = video;
    m.out[o].audio = audio;
    m.out[o].how = how;
    m.out[o].switches = switches;
}

// An empty `changes` expects the power-on model: the commands cancel out, leave no trace in the
// model, or are unknown. The step rows depend on the start values: "21*20!" takes kHSize from 50
// to 51, "01*20!" takes kHPos from 49 to 50. Sixty volume-down commands from 50 would give -10
// without the clamp to 0. The row with a NUL passes the length 6, as the string would otherwise
// end early as "01*0".
const Row kRows[] = {
    // Switching: each output with each mode.
    {"preview_audiovisual",
     {"01*01!"},
     true,
     [](DeviceModel& m) { switched(m, kPreview, "YPbPr 1", "YPbPr 1", kAudiovisual); }},
    {"main_video",
     {"18*02!"},
     true,
     [](DeviceModel& m) { switched(m, kMain, "DVI", nullptr, kVideo); }},
    {"pip_audio",
     {"27*03!"},
     true,
     [](DeviceModel& m) { switched(m, kPip, nullptr, "VGA", kAudio); }},
    {"main_video_then_audio",
     {"18*02!", "23*02!"},
     true,
     [](DeviceModel& m) { switched(m, kMain, "DVI", "CV 1", kAudio, 2); }},
    {"take",
     {"08*01!", "10*07!"},
     true,
     [](DeviceModel& m) {
         // "08*01!" puts DVI on the preview, then "10*07!" carries it to main. The preview keeps
         // its source and mode, while main gets the mode kTake and a count of 1.
         switched(m, kPreview, "DVI", "DVI", kAudiovisual);
         switched(m, kMain, "DVI", "DVI", kTake);
     }},
    {"pip_swap",
     {"07*02!", "01*03!", "01*07!"},
     true,
     [](DeviceModel& m) {
         // The first two commands put VGA on main and YPbPr 1 on PIP, and "01*07!" exchanges them.
         // The modes and the counts of 1 stay, so the exchange is not counted as a switch.
         switched(m, kMain, "YPbPr 1", "YPbPr 1", kAudiovisual);
         switched(m, kPip, "VGA", "VGA", kAudiovisual);
     }},
    // The PIP window and the display.
    {"display_dual", {"03*06!"}, true, [](DeviceModel& m) { m.display = "dual screen"; }},
    {"display_single", {"02*06!"}, true, [](DeviceModel& m) { m.display = "single screen"; }},
    {"pip_close", {"03*07!"}, true, [](DeviceModel& m) { m.pipOpen = false; }},
    {"pip_close_open", {"03*07!", "02*07!"}, true, [](DeviceModel&) {}},
    {"enlarge_left",
     {"09*07!"},
     true,
     [](DeviceModel& m) { m.enlarge = "left picture to enlarge"; }},
    {"enlarge_pip", {"08*07!"}, true, [](DeviceModel& m) { m.enlarge = "PIP to enlarge"; }},
    {"border_off", {"32*14!"}, true, [](DeviceModel& m) { m.border = false; }},
    {"border_off_on", {"32*14!", "33*14!"}, true, [](DeviceModel&) {}},
    {"border_colour_black", {"34*14!"}, true, [](DeviceModel& m) { m.borderColour = "black"; }},
    {"border_colour_grey", {"35*14!"}, true, [](DeviceModel& m) { m.borderColour = "grey"; }},
    {"freeze", {"04*07!"}, true, [](DeviceModel& m) { m.frozen = true; }},
    {"freeze_unfreeze", {"04*07!", "05*07!"}, true, [](DeviceModel&) {}},
    {"blank", {"06*07!"}, true, [](DeviceModel& m) { m.blank = true; }},
    {"blank_unblank", {"06*07!", "07*07!"}, true, [](DeviceModel&) {}},
    // Output and transition.
    {"resolution_1920", {"07*09!"}, true, [](DeviceModel& m) { m.resolution = "1920×1080"; }},
    {"resolution_default", {"01*09!", "02*09!"}, true, [](DeviceModel&) {}},
    {"effect_fade", {"21*14!"}, true, [](DeviceModel& m) { m.effect = "Fade-in Fade-out"; }},
    {"view_effect", {"37*14!"}, true, [](DeviceModel&) {}},
    {"speed_slider", {"71*15!"}, true, [](DeviceModel& m) { m.param[kSpeed] = 71; }},
    // PIP sliders and their step buttons, clamped to the sliders' ranges.
    {"hsize_slider", {"100*18!"}, true, [](DeviceModel& m) { m.param[kHSize] = 100; }},
    {"vsize_slider", {"01*19!"}, true, [](DeviceModel& m) { m.param[kVSize] = 1; }},
    {"hpos_slider", {"00*16!"}, true, [](DeviceModel& m) { m.param[kHPos] = 0; }},
    {"vpos_slider", {"99*17!"}, true, [](DeviceModel& m) { m.param[kVPos] = 99; }},
    {"hsize_step_up", {"21*20!"}, true, [](DeviceModel& m) { m.param[kHSize] = 51; }},
    {"hsize_step_down", {"20*20!", "20*20!"}, true, [](DeviceModel& m) { m.param[kHSize] = 48; }},
    {"vsize_step_up", {"31*20!"}, true, [](DeviceModel& m) { m.param[kVSize] = 51; }},
    {"vsize_step_down", {"30*20!"}, true, [](DeviceModel& m) { m.param[kVSize] = 49; }},
    {"hpos_step_up", {"01*20!"}, true, [](DeviceModel& m) { m.param[kHPos] = 50; }},
    {"hpos_step_down", {"00*20!"}, true, [](DeviceModel& m) { m.param[kHPos] = 48; }},
    {"vpos_step_up", {"11*20!"}, true, [](DeviceModel& m) { m.param[kVPos] = 50; }},
    {"vpos_step_down", {"10*20!"}, true, [](DeviceModel& m) { m.param[kVPos] = 48; }},
    {"hsize_step_past_max",
     {"100*18!", "21*20!"},
     true,
     [](DeviceModel& m) { m.param[kHSize] = 100; }},
    {"hpos_step_past_min", {"00*16!", "00*20!"}, true, [](DeviceModel& m) { m.param[kHPos] = 0; }},
    // Audio, per channel.
    {"main_volume_up", {"84*10!"}, true, [](DeviceModel& m) { m.audio[kMainChannel].volume = 51; }},
    {"source_volume_down",
     {"85*11!", "85*11!"},
     true,
     [](DeviceModel& m) { m.audio[kSourceChannel].volume = 48; }},
    {"mic_mute", {"86*12!"}, true, [](DeviceModel& m) { m.audio[kMicChannel].muted = true; }},
    {"mic_mute_sound_on", {"86*12!", "87*12!"}, true, [](DeviceModel&) {}},
    {"main_mute", {"86*10!"}, true, [](DeviceModel& m) { m.audio[kMainChannel].muted = true; }},
    {"source_mute", {"86*11!"}, true, [](DeviceModel& m) { m.audio[kSourceChannel].muted = true; }},
    {"volume_up_to_max", std::vector<std::string>(60, "84*12!"), true,
     [](DeviceModel& m) { m.audio[kMicChannel].volume = DeviceModel::kVolumeMax; }},
    {"volume_down_to_zero", std::vector<std::string>(60, "85*10!"), true,
     [](DeviceModel& m) { m.audio[kMainChannel].volume = 0; }},
    // OSD, lock, EDID, background; events the model keeps nothing of.
    {"osd_enter_right",
     {"01*08!", "03*08!", "03*08!"},
     true,
     [](DeviceModel& m) {
         // The slot is not the code's number: "01*08!" counts in slot 0, while "03*08!", sent
         // twice, counts in slot 4. osdMoves adds up both keys, 1 + 2 = 3.
         m.osdLastKey = "right";
         m.osdCount[0] = 1;
         m.osdCount[4] = 2;
         m.osdMoves = 3;
     }},
    {"lock", {"01*13!"}, true, [](DeviceModel& m) { m.buttonLock = true; }},
    {"lock_unlock", {"01*13!", "02*13!"}, true, [](DeviceModel&) {}},
    {"edid_projection", {"04*13!"}, true, [](DeviceModel& m) { m.edid = "projection"; }},
    {"edid_default", {"06*13!"}, true, [](DeviceModel& m) { m.edid = "default"; }},
    {"background_blue", {"09*13!"}, true, [](DeviceModel& m) { m.background = "blue"; }},
    {"background_black", {"08*13!"}, true, [](DeviceModel& m) { m.background = "black"; }},
    {"erase_memory", {"03*13!"}, true, [](DeviceModel&) {}},
    {"status_request", {"07*13!"}, true, [](DeviceModel&) {}},
    // Strings no page sends, and strings not shaped like commands: nothing changes.
    {"unknown_code", {"01*99!"}, false, [](DeviceModel&) {}},
    {"unknown_argument", {"999*02!"}, false, [](DeviceModel&) {}},
    {"empty", {""}, false, [](DeviceModel&) {}},
    {"no_bang", {"01*02"}, false, [](DeviceModel&) {}},
    {"two_commands", {"01*02!01*02!"}, false, [](DeviceModel&) {}},
    {"trailing_space", {"01*02! "}, false, [](DeviceModel&) {}},
    {"letters", {"ab*cd!"}, false, [](DeviceModel&) {}},
    {"one_digit", {"1*02!"}, false, [](DeviceModel&) {}},
    {"four_digits", {"1000*18!"}, false, [](DeviceModel&) {}},
    {"no_star", {"01-02!"}, false, [](DeviceModel&) {}},
    {"nul_inside", {std::string("01*0\0!", 6)}, false, [](DeviceModel&) {}},
};

class DeviceModelTable : public testing::TestWithParam<Row> {};

// Runs the commands on one power-on model and `changes` on another, then compares them field by
// field. Fields the row does not name are thus checked too.
TEST_P(DeviceModelTable, CommandsSetTheirFieldsAndNothingElse) {
    const Row& row = GetParam();
    DeviceModel got;
    // EXPECT rather than ASSERT, so the field report below still appears after a wrong return
    // value.
    for (const std::string& c : row.commands) EXPECT_EQ(got.apply(c), row.known) << c;
    DeviceModel want;
    row.changes(want);
    EXPECT_EQ(differences(want, got), "");
}

INSTANTIATE_TEST_SUITE_P(Commands, DeviceModelTable, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<Row>& info) {
                             // This becomes part of the test's name, so row names must be unique
                             // and use only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

// The rows start both models from power-on, so a wrong start value in a field they leave alone
// would be on both sides and go unnoticed. This test checks start values directly.
TEST(DeviceModel, PowerOnValuesComeFromTheTables) {
    const DeviceModel m;
    const CommandDecoder::Initial& init = CommandDecoder::instance().initials();
    EXPECT_EQ(text(m.display), "PIP");
    EXPECT_EQ(text(m.resolution), "1024×768");
    EXPECT_EQ(text(m.effect), "no transition effect");
    EXPECT_EQ(text(m.borderColour), "white");
    EXPECT_TRUE(m.border);
    EXPECT_TRUE(m.pipOpen);
    for (int p = 0; p < kParamCount; ++p) EXPECT_EQ(m.param[p], init.param[p]) << kParamKeys[p];
    for (const OutputState& o : m.out) {
        EXPECT_EQ(o.video, nullptr);
        EXPECT_EQ(o.audio, nullptr);
        // -1 stands for no switch yet, which goes with the two null sources.
        EXPECT_EQ(o.how, -1);
    }
}

// A new model per entry keeps earlier entries from affecting the result. Only recognition is
// checked here; the effects on fields belong to the table above.
TEST(DeviceModel, EveryStringOfTheVocabularyIsKnown) {
    for (const Entry& e : CommandDecoder::instance().entries()) {
        DeviceModel m;
        EXPECT_TRUE(m.apply(e.text)) << e.text;
    }
}

// The real sink's answer for each command.
struct ScriptedSink : CommandSink {
    // Returned as is for whatever command comes in, so whole, partial and failed sends can be
    // played without a socket.
    int answer = 0;
    std::vector<std::string> got;
    int sendCommand(std::string_view command) override {
        // Stores a copy, because the viewed characters need not outlive the call.
        got.emplace_back(command);
        return answer;
    }
};

struct SinkRow {
    const char* name;
    int answer;  // what the real sink returns for "18*02!" (6 bytes)
    bool applied;
};

std::ostream& operator<<(std::ostream& os, const SinkRow& r) {
    return os << r.name;
}

class SentModelSinkTable : public testing::TestWithParam<SinkRow> {};

// The sink passes the command on, returns the link's answer unchanged, and updates the model only
// if that answer equals the command's length. For the 6 bytes of "18*02!", 6 sets main to DVI
// video, while 3, 0 and -1 leave the power-on model and trigger no callback.
TEST_P(SentModelSinkTable, AppliesOnlyWhatWasSentWhole) {
    const SinkRow& row = GetParam();
    ScriptedSink link;
    link.answer = row.answer;
    SentModelSink sink(&link);
    int changes = 0;
    // The lambda captures nothing and reaches the counter through the void pointer, so `changes`
    // must be alive whenever a command is sent.
    sink.setChangedCallback([](void* n) { ++*static_cast<int*>(n); }, &changes);
    EXPECT_EQ(sink.sendCommand("18*02!"), row.answer);
    EXPECT_EQ(link.got, std::vector<std::string>{"18*02!"});
    DeviceModel want;
    if (row.applied) switched(want, kMain, "DVI", nullptr, kVideo);
    EXPECT_EQ(differences(want, sink.model()), "");
    EXPECT_EQ(changes, row.applied ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, SentModelSinkTable,
    testing::Values(SinkRow{"sent_whole", 6, true}, SinkRow{"not_connected", 0, false},
                    SinkRow{"send_failed", -1, false}, SinkRow{"part_sent", 3, false}),
    [](const testing::TestParamInfo<SinkRow>& info) { return std::string(info.param.name); });

TEST(SentModelSink, UnknownStringsAreForwardedButChangeNothing) {
    ScriptedSink link;
    // 6 means sent whole, so the unknown string is the only reason left for the model to stay
    // unchanged.
    link.answer = 6;
    SentModelSink sink(&link);
    int changes = 0;
    sink.setChangedCallback([](void* n) { ++*static_cast<int*>(n); }, &changes);
    EXPECT_EQ(sink.sendCommand("01*99!"), 6);
    EXPECT_EQ(link.got.size(), 1u);
    EXPECT_EQ(differences(DeviceModel{}, sink.model()), "");
    EXPECT_EQ(changes, 0);
}

TEST(SentModelSink, WithoutATargetNothingIsSentOrApplied) {
    // A null target is allowed: the answer is 0, as for a link that is not connected, and even a
    // known command leaves the model alone.
    SentModelSink sink(nullptr);
    EXPECT_EQ(sink.sendCommand("18*02!"), 0);
    EXPECT_EQ(differences(DeviceModel{}, sink.model()), "");
}

}  // namespace
}  // namespace vex::model
