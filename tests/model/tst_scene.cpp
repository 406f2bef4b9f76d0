// Scenes: what a scene takes from the model, the exact strings its recall puts on a real
// loopback listener in recall order, the model after a recall equal to the scene, a send that
// fails half-way, and the scene keys that cannot be read.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <utility>
#include <vector>

#include "link/devicelink.h"
#include "model/devicemodel.h"
#include "model/scene.h"
#include "model/scenerecall.h"
#include "model/sentmodelsink.h"
#include "tests/support/loopbacklistener.h"

namespace {

using namespace vex::model;
using Values = std::vector<std::pair<std::string, std::string>>;

// TCP keeps no boundaries between sends, so the strings are joined into the one run of bytes the
// listener should hold.
std::string concat(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) out += p;
    return out;
}

// Only the text of each step is compared. The key a step also carries is checked in the failure
// test below.
std::vector<std::string> texts(const std::vector<RecallStep>& plan) {
    std::vector<std::string> out;
    for (const auto& s : plan) out.push_back(s.text);
    return out;
}

// A scene read from keys that must all be read.
Scene readClean(const Values& values) {
    const SceneReading r = readScene(values);
    // The streamed message is evaluated only when the expectation fails, so front() is not called
    // on an empty vector.
    EXPECT_TRUE(r.problems.empty()) << r.problems.front();
    // Unknown keys are reported apart from the problems, so a mistyped key in a test's own table
    // would go unnoticed without this second check.
    EXPECT_TRUE(r.unknownKeys.empty());
    return r.scene;
}

struct RecallCase {
    // Becomes the last part of the generated test name, so it must be unique in the suite and made
    // of letters and digits.
    const char* name;
    // A list of pairs rather than a map: the order typed and repeated keys reach readScene as they
    // stand, and some cases depend on both.
    Values values;
    std::vector<std::string> expected;  // typed by hand, in the order they must arrive
};

class SceneRecallOnTheWire : public testing::TestWithParam<RecallCase> {};

// Checks one scene at three depths: the plan as text, the bytes at the listener, and the model
// state left behind. The plan is compared before a socket is opened, so a wrong string shows up
// apart from a transport failure.
TEST_P(SceneRecallOnTheWire, SendsExactlyTheseStringsInOrder) {
    const RecallCase& c = GetParam();
    const Scene scene = readClean(c.values);
    EXPECT_EQ(texts(recallPlan(scene)), c.expected);

    LoopbackListener device;
    vex::DeviceLink link;
    ASSERT_TRUE(link.openClient("127.0.0.1", device.portText()));
    link.startReader();
    // Through the panel's sink: each string sent whole updates its model as a press does.
    SentModelSink sink(&link);
    // The recall works through a pointer to the sink and the sink through one to the link, so they
    // are declared in the order link, sink, recall and destroyed in reverse.
    SceneRecall recall(recallPlan(scene), &sink);
    ASSERT_TRUE(recall.run(std::chrono::milliseconds(1)));
    EXPECT_EQ(recall.sentCount(), c.expected.size());
    EXPECT_TRUE(recall.partsNotSent().empty());
    const std::string all = concat(c.expected);
    EXPECT_EQ(device.waitForBytes(all.size()), all);
    link.closeLink();

    // Closes the circle: keys to scene, scene to strings, strings to model, model back to an equal
    // scene.
    EXPECT_EQ(captureScene(sink.model()), scene);
    // The strings alone, on a model of their own (as the simulator keeps it), give the scene.
    DeviceModel fresh;
    for (const std::string& s : c.expected) EXPECT_TRUE(fresh.apply(s)) << s;
    EXPECT_EQ(captureScene(fresh), scene);
}

// Inputs count from YPbPr 1 as 1 to DVI as 8, and the mode adds to that number: nothing for
// audiovisual, 10 for video, 20 for audio. DVI as video with VGA sound is therefore two strings,
// 18*02! and 27*02!. "EveryPart" lists its keys roughly backwards to show that the plan has an
// order of its own: display, preview, main, pip, then the picture settings, speed and mutes.
// "NamesAsTyped" shows that case does not matter in keys or names, and that a repeated key is
// dropped without a problem, even when its value is unreadable.
INSTANTIATE_TEST_SUITE_P(
    Scenes, SceneRecallOnTheWire,
    testing::Values(RecallCase{"OneSwitch", {{"main", "DVI"}}, {"08*02!"}},
                    RecallCase{"DisplayFirstThenSwitches",
                               {{"pip", "VGA"}, {"pip-mode", "video"}, {"display", "dual screen"}},
                               {"03*06!", "17*03!"}},
                    RecallCase{"EveryPart",
                               {{"mute-mic", "on"},
                                {"mute-source", "off"},
                                {"mute-main", "on"},
                                {"speed", "1"},
                                {"effect", "Fade-in Fade-out"},
                                {"resolution", "default"},
                                {"border-colour", "grey"},
                                {"border", "on"},
                                {"pip-v-pos", "99"},
                                {"pip-h-pos", "0"},
                                {"pip-v-size", "1"},
                                {"pip-h-size", "100"},
                                {"enlarge", "left picture to enlarge"},
                                {"pip", "YPbPr 2"},
                                {"pip-mode", "audio"},
                                {"main", "DVI"},
                                {"main-mode", "video"},
                                {"main-audio", "VGA"},
                                {"preview", "CV 1"},
                                {"preview-mode", "audiovisual"},
                                {"display", "single screen"}},
                               {"02*06!", "03*01!", "18*02!", "27*02!", "22*03!", "09*07!",
                                "100*18!", "01*19!", "00*16!", "99*17!", "33*14!", "35*14!",
                                "02*09!", "21*14!", "01*15!", "86*10!", "87*11!", "86*12!"}},
                    RecallCase{"NamesAsTyped",
                               {{"MAIN", "y/c 1"},
                                {"Main-Mode", "AUDIO"},
                                {"resolution", "1920x1080"},
                                {"effect", "Bottom-top Cover"},
                                {"enlarge", "right picture to enlarge"},
                                {"border", "no"},
                                {"effect", "ignored: the first of equal keys counts"}},
                               {"25*02!", "08*07!", "32*14!", "07*09!", "12*14!"}},
                    RecallCase{"TwoLineEffectAndMutesOff",
                               {{"effect", "Topleft-downright Extend"},
                                {"mute-main", "off"},
                                {"mute-mic", "0"}},
                               {"14*14!", "87*10!", "87*12!"}}),
    [](const auto& info) { return std::string(info.param.name); });

// A session of presses: what the scene takes of it, and what it leaves out.
TEST(SceneCapture, HoldsOnlyWhatThePanelSetAndNoVolumes) {
    DeviceModel model;
    // A fresh model gives an empty scene: defaults are not captured, only what a command has set.
    EXPECT_EQ(captureScene(model).partCount(), 0u);
    // The model must accept every one of these, including those the scene leaves out. The
    // selection is thus made by captureScene, not by a refused command.
    for (const char* s : {"84*10!", "84*10!", "04*07!", "06*07!", "03*07!", "01*13!", "09*13!",
                          "14*02!", "24*02!", "49*18!", "21*20!", "16*14!", "86*11!"})
        ASSERT_TRUE(model.apply(s)) << s;
    const Scene scene = captureScene(model);
    // The video switch of CV 2 was followed by an audio switch of the same input: one input;
    // the H-SIZE value 49 and a step up make 50.
    EXPECT_EQ(sceneValues(scene), (Values{{"main", "CV 2"},
                                          {"main-mode", "audiovisual"},
                                          {"pip-h-size", "50"},
                                          {"effect", "Downleft-topright Extend"},
                                          {"mute-source", "on"}}));
    // These parts are asked for directly because a part may have no key, as kPartFreeze has none,
    // and the list of values above could not be relied on to show it.
    EXPECT_FALSE(scene.has(kPartPipOpen));
    EXPECT_FALSE(scene.has(kPartFreeze));
    EXPECT_FALSE(scene.has(kPartLock));
    EXPECT_FALSE(scene.has(kPartBackground));
    EXPECT_FALSE(scene.has(kPartMuteMain)) << "volume steps are no mute";
}

TEST(SceneCapture, ValuesReadBackAsTheSameScene) {
    DeviceModel model;
    for (const char* s : {"01*06!", "18*02!", "27*02!", "23*03!", "08*07!", "75*16!", "32*14!",
                          "34*14!", "03*09!", "31*14!", "44*15!", "86*10!", "87*12!", "06*01!"})
        ASSERT_TRUE(model.apply(s)) << s;
    const Scene scene = captureScene(model);
    // Fourteen commands make thirteen parts, because 18*02! and 27*02! both belong to MAIN.
    EXPECT_EQ(scene.partCount(), 13u);
    EXPECT_EQ(readClean(sceneValues(scene)), scene);
    // Recalled onto a fresh model, the scene is what was captured.
    DeviceModel fresh;
    // The plan's order differs from the order of the presses above (06*01! came last there, but
    // preview is recalled before main). The scenes still match because a scene holds the resulting
    // state, not the history.
    for (const RecallStep& s : recallPlan(scene)) EXPECT_TRUE(fresh.apply(s.text));
    EXPECT_EQ(captureScene(fresh), scene);
}

// A sink that hands the first `keep` strings to the link, then closes it: the next send is
// dropped as on a lost connection.
class ClosingSink : public vex::CommandSink {
public:
    ClosingSink(vex::DeviceLink& link, int keep) : m_link(link), m_keep(keep) {}
    // Returns the link's own result unchanged, so the sink wrapped around this one learns of the
    // failure.
    int sendCommand(std::string_view command) override {
        // The test reads the value before the decrement. With keep = 2 the first two calls see 2
        // and 1 and pass; the third sees 0, closes the link and then sends into it. Later calls
        // see negative values and do not close again.
        if (m_keep-- == 0) m_link.closeLink();
        return m_link.sendCommand(command);
    }

private:
    // Held by reference: the link must outlive this sink.
    vex::DeviceLink& m_link;
    int m_keep;
};

// The plan is 01*06!, 18*02!, 27*02!, 20*15!, 86*12!. The third send fails, which splits MAIN
// between its video and its audio string.
TEST(SceneRecallFailure, StopsAtTheFailedSendAndNamesThePartsNotSent) {
    const Scene scene = readClean({{"display", "PIP"},
                                   {"main", "DVI"},
                                   {"main-mode", "video"},
                                   {"main-audio", "VGA"},
                                   {"speed", "20"},
                                   {"mute-mic", "on"}});
    LoopbackListener device;
    vex::DeviceLink link;
    ASSERT_TRUE(link.openClient("127.0.0.1", device.portText()));
    link.startReader();
    ClosingSink closing(link, 2);
    SentModelSink sink(&closing);
    SceneRecall recall(recallPlan(scene), &sink);
    EXPECT_FALSE(recall.run(std::chrono::milliseconds(0)));
    EXPECT_TRUE(recall.failed());
    // A failed recall also counts as finished: finished() means nothing more will be sent, not
    // that all went well.
    EXPECT_TRUE(recall.finished());
    EXPECT_EQ(recall.sentCount(), 2u);
    // ASSERT rather than EXPECT, since the next lines dereference the pointer.
    ASSERT_NE(recall.failedStep(), nullptr);
    EXPECT_EQ(recall.failedStep()->text, "27*02!");
    EXPECT_EQ(recall.failedStep()->key, "main-audio");
    // MAIN went out only in part: it is among the parts not sent.
    EXPECT_EQ(recall.partsNotSent(), (std::vector<Part>{kPartMain, kPartSpeed, kPartMuteMic}));
    // Failure is final: another call neither retries the failed string nor goes on to the next.
    EXPECT_FALSE(recall.sendNext());
    // Two strings of six characters each make the 12 bytes.
    EXPECT_EQ(device.waitForBytes(12), "01*06!18*02!");
    // The model keeps only what went out whole.
    EXPECT_TRUE(sink.model().wasSet(kPartMain));
    EXPECT_FALSE(sink.model().wasSet(kPartSpeed));
    EXPECT_EQ(sink.model().out[kMain].audio, nullptr);
}

// A null sink is allowed and acts as a failed send: the step is not counted as done and its part
// stays in the list.
TEST(SceneRecallFailure, NoSinkSendsNothing) {
    SceneRecall recall(recallPlan(readClean({{"main", "DVI"}})), nullptr);
    EXPECT_FALSE(recall.sendNext());
    EXPECT_EQ(recall.partsNotSent(), std::vector<Part>{kPartMain});
}

TEST(SceneRecallGap, WaitsTheGapBetweenTwoStringsOnly) {
    const Scene scene = readClean({{"main", "DVI"}, {"pip", "VGA"}, {"speed", "9"}});
    struct Count : vex::CommandSink {
        // Reporting the full length is what marks a string as sent whole, so the recall runs to
        // its end without a socket.
        int sendCommand(std::string_view c) override { return static_cast<int>(c.size()); }
    } sink;
    std::vector<std::chrono::milliseconds> waits;
    SceneRecall recall(recallPlan(scene), &sink);
    // The function passed in takes the place of the real wait, so the gaps are recorded and the
    // test does not sleep.
    EXPECT_TRUE(recall.run(std::chrono::milliseconds(7),
                           [&](std::chrono::milliseconds ms) { waits.push_back(ms); }));
    // Three strings have two gaps: no wait before the first or after the last.
    EXPECT_EQ(waits, std::vector<std::chrono::milliseconds>(2, std::chrono::milliseconds(7)));
}

// ---- keys that cannot be read ------------------------------------------------------------------

struct BadCase {
    const char* name;
    Values values;
    std::vector<std::string> problems;  // each found in one problem, in order
    std::vector<std::string> unknown;
    // Empty when the bad key takes its whole part with it and the scene has no other.
    std::vector<std::string> sent;  // what the rest of the scene still sends
};

class SceneBadKeys : public testing::TestWithParam<BadCase> {};

TEST_P(SceneBadKeys, SkipsThePartWithAMessageAndSendsTheRest) {
    const BadCase& c = GetParam();
    const SceneReading r = readScene(c.values);
    // Must stop the test on a mismatch, because the loop below indexes r.problems by the expected
    // count.
    ASSERT_EQ(r.problems.size(), c.problems.size());
    for (std::size_t i = 0; i < c.problems.size(); ++i) {
        // A substring is enough, so a case may give just the start of a message, such as
        // "main-mode=both".
        EXPECT_NE(r.problems[i].find(c.problems[i]), std::string::npos) << r.problems[i];
        EXPECT_NE(r.problems[i].find("nothing is sent for it"), std::string::npos);
    }
    EXPECT_EQ(r.unknownKeys, c.unknown);
    EXPECT_EQ(texts(recallPlan(r.scene)), c.sent);
}

// Problems come in the order of sceneKeys(), not as typed: pip-v-pos is given first in
// "SliderNotANumber" but reported after pip-h-pos. A bad mode or audio key drops the whole input
// part, so main=DVI with main-mode=both sends nothing rather than a guess at the mode. Parts do
// not affect each other: with main=HDMI refused, pip=DVI still goes out as 08*03!, audiovisual
// because no mode is given.
INSTANTIATE_TEST_SUITE_P(
    Scenes, SceneBadKeys,
    testing::Values(
        BadCase{"SliderAboveRange",
                {{"pip-h-size", "101"}, {"speed", "50"}},
                {"pip-h-size=101: out of range 1 to 100"},
                {},
                {"50*15!"}},
        BadCase{"SliderBelowRange", {{"speed", "0"}}, {"speed=0: out of range 1 to 99"}, {}, {}},
        BadCase{"SliderNotANumber",
                {{"pip-v-pos", "12abc"}, {"pip-h-pos", ""}},
                {"pip-h-pos=: not a number", "pip-v-pos=12abc: not a number"},
                {},
                {}},
        BadCase{"UnknownInput",
                {{"main", "HDMI"}, {"pip", "DVI"}},
                {"main=HDMI: not an input (YPbPr 1, YPbPr 2, CV 1, CV 2, Y/C 1, Y/C 2, VGA, DVI)"},
                {},
                {"08*03!"}},
        BadCase{
            "UnknownMode", {{"main", "DVI"}, {"main-mode", "both"}}, {"main-mode=both"}, {}, {}},
        BadCase{"AudioWithoutVideoMode",
                {{"main", "DVI"}, {"main-audio", "VGA"}},
                {"main-audio=VGA: it goes with main-mode=video only"},
                {},
                {}},
        BadCase{"ModeWithoutInput",
                {{"preview-mode", "video"}},
                {"preview-mode=video: there is no preview= to go with"},
                {},
                {}},
        BadCase{"UnknownNames",
                {{"display", "triple screen"},
                 {"effect", "Wipe"},
                 {"resolution", "640x480"},
                 {"border-colour", "red"},
                 {"enlarge", "both"}},
                {"display=triple screen: not a display mode (PIP, single screen, dual screen)",
                 "enlarge=both", "border-colour=red: not a border colour (white, grey, black)",
                 "resolution=640x480", "effect=Wipe"},
                {},
                {}},
        BadCase{"NeitherOnNorOff",
                {{"border", "maybe"}, {"mute-mic", "loud"}, {"mute-main", "on"}},
                {"border=maybe: neither on nor off", "mute-mic=loud: neither on nor off"},
                {},
                {"86*10!"}},
        BadCase{"UnknownKeysAreReportedNotSent",
                {{"colour", "red"}, {"volume-main", "80"}, {"main", "VGA"}},
                {},
                {"colour", "volume-main"},
                {"07*02!"}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SceneKeys, AreTheTablesSliderKeysAndTheModelsParts) {
    // Pins both the spelling and the order of the keys. The order is also the one in which
    // problems are reported and strings recalled, so a key moved here changes the cases above.
    EXPECT_EQ(sceneKeys(),
              (std::vector<std::string>{
                  "display",   "preview",       "preview-mode", "preview-audio", "main",
                  "main-mode", "main-audio",    "pip",          "pip-mode",      "pip-audio",
                  "enlarge",   "pip-h-size",    "pip-v-size",   "pip-h-pos",     "pip-v-pos",
                  "border",    "border-colour", "resolution",   "effect",        "speed",
                  "mute-main", "mute-source",   "mute-mic"}));
    // A part that scenes do not store has an empty key, not a null one, so the result can be
    // compared as a string.
    EXPECT_STREQ(scenePartKey(kPartFreeze), "");
}

}  // namespace
