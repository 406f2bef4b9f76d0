// The device model: sequences of commands give the state a device would be in.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tools/sim/simparser.h"
#include "tools/sim/simstate.h"

namespace vex::sim {
namespace {

// The count comes before the value in the vector constructor, the reverse of the parameters here,
// so swapping them at a call would not mean the same thing.
std::vector<std::string> times(const std::string& s, int n) {
    return std::vector<std::string>(n, s);
}

// Runs the commands through the parser, decoder and model as the server does.
SimState feed(const std::vector<std::string>& commands) {
    // A new state and parser for each call, so nothing carries over from one sequence to the next.
    SimState s;
    SimParser p;
    std::string stream;
    for (const auto& c : commands) stream += c;
    // The commands are joined and fed as one block, so the parser has to find where each ends. The
    // size is passed with the data because a command may hold a zero byte, as the junk case does.
    p.feed(stream.data(), stream.size(), [&](ChunkKind k, std::string_view b) {
        // Only a complete chunk is decoded. Other kinds reach the model as malformed with no
        // instruction, so they are still counted.
        s.apply(k, b,
                k == ChunkKind::Complete ? SimDecoder::instance().decode(b)
                                         : Decoded{Status::Malformed, nullptr});
    });
    // Text left without its end mark, such as the "01*0" that closes the junk case, is reported
    // only here. Without this call it would never be counted.
    p.finish([&](ChunkKind k, std::string_view b) { s.apply(k, b, {Status::Malformed, nullptr}); });
    return s;
}

// Turns a pointer into a std::string so that EXPECT_EQ compares the text and not the addresses.
// Null becomes "(null)", since building a std::string from a null pointer is undefined, and a
// missing value then shows up as a readable mismatch.
std::string orDash(const char* s) {
    return s ? s : "(null)";
}

// These values are the starting point for the sums in the sequences below: one step down from a
// size of 50 gives 49, and one step up from a position of 49 gives 50.
TEST(SimState, PowerOnState) {
    const SimState s;
    for (const OutputState& o : s.out) {
        EXPECT_EQ(o.video, nullptr);
        // -1 stands for an output that has not been switched yet.
        EXPECT_EQ(o.how, -1);
    }
    EXPECT_EQ(orDash(s.display), "PIP");
    EXPECT_TRUE(s.pipOpen);
    EXPECT_EQ(s.param[kHSize], 50);
    EXPECT_EQ(s.param[kVSize], 50);
    EXPECT_EQ(s.param[kHPos], 49);
    EXPECT_EQ(s.param[kVPos], 49);
    EXPECT_EQ(s.param[kSpeed], 50);
    // The × is a multi-byte UTF-8 character, so this file has to stay in UTF-8 for the texts to
    // match.
    EXPECT_EQ(orDash(s.resolution), "1024×768");
    EXPECT_EQ(orDash(s.effect), "no transition effect");
    EXPECT_TRUE(s.border);
    EXPECT_EQ(orDash(s.borderColour), "white");
    for (const ChannelState& c : s.audio) {
        EXPECT_EQ(c.volume, 50);
        EXPECT_FALSE(c.muted);
    }
}

// One row of the sequence test. The rows are brace-initialised by position, so the order of the
// members matters.
struct Case {
    const char* name;
    std::vector<std::string> commands;
    std::function<void(const SimState&)> check;
};

// Flattens one level and keeps the order, so a row can mix long runs from times() with single
// commands.
std::vector<std::string> cat(std::vector<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(SimState, CommandSequences) {
    const Case cases[] = {
        {"audiovisual switch",
         {"01*02!"},
         [](const SimState& s) {
             EXPECT_EQ(orDash(s.out[kMain].video), "YPbPr 1");
             EXPECT_EQ(orDash(s.out[kMain].audio), "YPbPr 1");
             EXPECT_EQ(s.out[kMain].how, kAudiovisual);
             // One audiovisual switch sets video and audio together but counts once.
             EXPECT_EQ(s.out[kMain].switches, 1u);
         }},
        {"video then audio to PIP",
         {"18*03!", "23*03!"},
         [](const SimState& s) {
             // 18*03! changes only the video and 23*03! only the audio, so the DVI picture
             // survives the second command. The kind kept in how is that of the latest switch.
             EXPECT_EQ(orDash(s.out[kPip].video), "DVI");
             EXPECT_EQ(orDash(s.out[kPip].audio), "CV 1");
             EXPECT_EQ(s.out[kPip].how, kAudio);
             EXPECT_EQ(s.out[kMain].video, nullptr);
         }},
        {"every output switched",
         {"07*01!", "14*02!", "26*03!"},
         [](const SimState& s) {
             // The number after the star picks the output: 01 is PREVIEW, 02 is MAIN and 03 is
             // PIP. The half of an output that a command does not address stays null.
             EXPECT_EQ(orDash(s.out[kPreview].video), "VGA");
             EXPECT_EQ(orDash(s.out[kMain].video), "CV 2");
             EXPECT_EQ(s.out[kMain].audio, nullptr);
             EXPECT_EQ(orDash(s.out[kPip].audio), "Y/C 2");
             EXPECT_EQ(s.out[kPip].video, nullptr);
         }},
        {"take brings PREVIEW to MAIN",
         {"05*01!", "08*02!", "10*07!"},
         [](const SimState& s) {
             // MAIN held DVI from 08*02!, so finding Y/C 1 there shows that the take replaced it
             // with PREVIEW's source.
             EXPECT_EQ(orDash(s.out[kMain].video), "Y/C 1");
             EXPECT_EQ(s.out[kMain].how, kTake);
             EXPECT_EQ(s.counters.takes, 1u);
         }},
        {"switch swaps MAIN and PIP",
         {"01*02!", "08*03!", "01*07!"},
         [](const SimState& s) {
             EXPECT_EQ(orDash(s.out[kMain].video), "DVI");
             EXPECT_EQ(orDash(s.out[kPip].video), "YPbPr 1");
             EXPECT_EQ(s.counters.pipSwaps, 1u);
         }},
        {"display and window",
         {"03*06!", "03*07!", "06*07!", "04*07!", "09*07!"},
         [](const SimState& s) {
             // The display mode, the open flag, blank, freeze and enlarge are separate fields, and
             // all of them hold at once after this run.
             EXPECT_EQ(orDash(s.display), "dual screen");
             EXPECT_FALSE(s.pipOpen);
             EXPECT_TRUE(s.blank);
             EXPECT_TRUE(s.frozen);
             EXPECT_EQ(orDash(s.enlarge), "left picture to enlarge");
         }},
        {"window undone",
         {"02*06!", "06*07!", "04*07!", "07*07!", "05*07!", "03*07!", "02*07!", "08*07!"},
         [](const SimState& s) {
             // The run first closes, blanks and freezes and then reverses each, because these end
             // values are also the power-on ones and would prove nothing without the earlier
             // changes.
             EXPECT_EQ(orDash(s.display), "single screen");
             EXPECT_TRUE(s.pipOpen);
             EXPECT_FALSE(s.blank);
             EXPECT_FALSE(s.frozen);
             EXPECT_EQ(orDash(s.enlarge), "PIP to enlarge");
         }},
        {"resolution and default",
         {"07*09!", "02*09!"},
         [](const SimState& s) { EXPECT_EQ(orDash(s.resolution), "1024×768"); }},
        {"resolution",
         {"05*09!"},
         [](const SimState& s) { EXPECT_EQ(orDash(s.resolution), "1366×768"); }},
        {"steps clamp at the ends",
         cat({times("21*20!", 60), times("10*20!", 60), {"30*20!"}, {"01*20!"}}),
         [](const SimState& s) {
             // The two commands sent 60 times have more steps than they need: 50 take the width
             // from 50 to 100 and 49 take the vertical position from 49 to 0. The surplus must
             // change nothing. The two sent once move the height from 50 to 49 and the horizontal
             // position from 49 to 50.
             EXPECT_EQ(s.param[kHSize], 100);
             EXPECT_EQ(s.param[kVPos], 0);
             EXPECT_EQ(s.param[kVSize], 49);
             EXPECT_EQ(s.param[kHPos], 50);
         }},
        {"slider values",
         {"100*18!", "01*19!", "00*16!", "99*17!", "07*15!"},
         [](const SimState& s) {
             // Here the number before the star is the new value itself and the one after it picks
             // the setting, so 100*18! makes the width 100 in one go.
             EXPECT_EQ(s.param[kHSize], 100);
             EXPECT_EQ(s.param[kVSize], 1);
             EXPECT_EQ(s.param[kHPos], 0);
             EXPECT_EQ(s.param[kVPos], 99);
             EXPECT_EQ(s.param[kSpeed], 7);
         }},
        {"volumes per channel", cat({times("85*12!", 51), times("84*10!", 3), {"86*11!"}}),
         [](const SimState& s) {
             // 51 steps down from 50 stop at 0 and do not wrap or go negative. Three steps up on
             // the main channel give 53.
             EXPECT_EQ(s.audio[kMicChannel].volume, 0);
             EXPECT_EQ(s.audio[kMainChannel].volume, 53);
             // Muting is a flag beside the volume, so the muted channel keeps its 50.
             EXPECT_EQ(s.audio[kSourceChannel].volume, 50);
             EXPECT_TRUE(s.audio[kSourceChannel].muted);
             EXPECT_FALSE(s.audio[kMainChannel].muted);
         }},
        {"volume top and sound on", cat({times("84*12!", 70), {"86*12!", "87*12!"}}),
         [](const SimState& s) {
             // 70 steps up from 50 stop at 100, and muting and unmuting afterwards leaves that
             // level alone.
             EXPECT_EQ(s.audio[kMicChannel].volume, 100);
             EXPECT_FALSE(s.audio[kMicChannel].muted);
         }},
        {"effect, speed, view",
         {"21*14!", "37*14!", "37*14!", "52*15!"},
         [](const SimState& s) {
             // 37*14! is counted each time but does not replace the effect chosen by 21*14!.
             EXPECT_EQ(orDash(s.effect), "Fade-in Fade-out");
             EXPECT_EQ(s.counters.viewEffect, 2u);
             EXPECT_EQ(s.param[kSpeed], 52);
         }},
        {"border",
         {"32*14!", "35*14!"},
         [](const SimState& s) {
             // The colour is kept even while the border is off.
             EXPECT_FALSE(s.border);
             EXPECT_EQ(orDash(s.borderColour), "grey");
         }},
        {"OSD moves",
         {"01*08!", "02*08!", "02*08!", "04*08!", "05*08!", "03*08!"},
         [](const SimState& s) {
             EXPECT_EQ(orDash(s.osdLastKey), "right");
             EXPECT_EQ(s.osdMoves, 6u);
             const auto& keys = SimDecoder::instance().osdKeys();
             // osdCount runs parallel to osdKeys(), so the same index serves both. Only "left" is
             // sent twice, and every key in the decoder's list has to appear in the commands
             // above, or its count of 0 fails here.
             for (std::size_t i = 0; i < keys.size(); ++i)
                 EXPECT_EQ(s.osdCount[i], std::string(keys[i]) == "left" ? 2u : 1u) << keys[i];
         }},
        {"other instructions",
         {"01*13!", "04*13!", "08*13!", "03*13!", "07*13!"},
         [](const SimState& s) {
             // The erase command comes after the lock, EDID and background ones, yet their values
             // still hold: it is counted and resets none of them.
             EXPECT_TRUE(s.buttonLock);
             EXPECT_EQ(orDash(s.edid), "projection");
             EXPECT_EQ(orDash(s.background), "black");
             EXPECT_EQ(s.counters.eraseMemory, 1u);
             EXPECT_EQ(s.counters.statusRequests, 1u);
         }},
        {"lock cancelled",
         {"01*13!", "02*13!", "05*13!", "09*13!"},
         [](const SimState& s) {
             // The commands after 01*13! still take effect, so the lock is only recorded and does
             // not block later commands.
             EXPECT_FALSE(s.buttonLock);
             EXPECT_EQ(orDash(s.edid), "preview");
             EXPECT_EQ(orDash(s.background), "blue");
         }},
        {"junk changes only the counters",
         {"999*99!", "1*!", std::string("\0\xff!", 3), std::string(70, 'q'), "!", "01*0"},
         [](const SimState& s) {
             const SimState fresh;
             // 999*99! is well formed but unknown. The other four are malformed: "1*!", the two
             // raw bytes, the run of 70 letters together with its "!", and the unfinished tail.
             // Hence 5 = 0 + 1 + 4.
             EXPECT_EQ(s.counters.commands, 5u);
             EXPECT_EQ(s.counters.known, 0u);
             EXPECT_EQ(s.counters.unknown, 1u);
             EXPECT_EQ(s.counters.malformed, 4u);
             EXPECT_EQ(stateText(SimState()).substr(0, 200), stateText(fresh).substr(0, 200));
             EXPECT_EQ(s.param[kHSize], fresh.param[kHSize]);
             EXPECT_EQ(orDash(s.display), orDash(fresh.display));
         }},
    };
    for (const Case& c : cases) {
        // Names the row in any failure message. It lasts until the end of the loop body, so each
        // row gets its own.
        SCOPED_TRACE(c.name);
        c.check(feed(c.commands));
    }
}

// The last line of the text state, and the OSD key count: each count in the number it is.
struct CountRow {
    std::vector<std::string> commands;
    // Set directly on the state, since no command changes it.
    std::uint64_t connections;
    const char* counters;
    // The bracket before the number and the semicolon after the word pin the whole phrase, so "1
    // keys" cannot pass for "1 key".
    const char* keys;
};

class SimStateCounts : public testing::TestWithParam<CountRow> {};

TEST_P(SimStateCounts, ReadInTheRightNumber) {
    SimState s = feed(GetParam().commands);
    s.counters.connections = GetParam().connections;
    const std::string text = stateText(s);
    // The text is compared from here to its end, so the counters must be the last line and nothing
    // may follow its newline.
    const std::size_t at = text.find("  counters: ");
    // This has to stop the test, because substr() throws when given npos.
    ASSERT_NE(at, std::string::npos) << text;
    EXPECT_EQ(text.substr(at), GetParam().counters);
    EXPECT_NE(text.find(GetParam().keys), std::string::npos) << text;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Plurals, SimStateCounts,
    testing::Values(
        CountRow{{}, 0, "  counters: 0 commands (0 known, 0 unknown, 0 malformed), 0 connections, 0 takes, 0 PIP switches, 0 erase memory, 0 status requests\n", " (0 keys);"},
        CountRow{{"10*07!"}, 1, "  counters: 1 command (1 known, 0 unknown, 0 malformed), 1 connection, 1 take, 0 PIP switches, 0 erase memory, 0 status requests\n", " (0 keys);"},
        CountRow{{"01*07!", "07*13!", "01*08!"}, 1, "  counters: 3 commands (3 known, 0 unknown, 0 malformed), 1 connection, 0 takes, 1 PIP switch, 0 erase memory, 1 status request\n", " (1 key);"},
        CountRow{{"10*07!", "10*07!", "01*07!", "01*07!", "07*13!", "07*13!", "01*08!", "02*08!", "03*13!"}, 2, "  counters: 9 commands (9 known, 0 unknown, 0 malformed), 2 connections, 2 takes, 2 PIP switches, 1 erase memory, 2 status requests\n", " (2 keys);"}));
// clang-format on

TEST(SimState, JsonHoldsEveryPart) {
    const SimState s = feed({"18*03!", "86*11!", "100*18!", "21*14!", "06*13!"});
    const std::string j = stateJson(s);
    // Each part is looked for on its own, so the order of the top-level members is free, but the
    // order inside a fragment is fixed. The audio is null because 18*03! switches video only.
    for (const char* part :
         {"\"PIP\":{\"video\":\"DVI\",\"audio\":null,\"switched\":\"video\",\"switches\":1}",
          "\"SOURCE\":{\"volume\":50,\"muted\":true}", "\"hsize\":100",
          "\"effect\":\"Fade-in Fade-out\"", "\"edid\":\"default\"", "\"resolution\":\"1024×768\"",
          "\"display\":\"PIP\"", "\"counters\":{\"commands\":5,\"known\":5"}) {
        EXPECT_NE(j.find(part), std::string::npos) << part << "\n" << j;
    }
    EXPECT_EQ(j.front(), '{');
    // Together with the check for newlines, this keeps the JSON to one line with no line end of
    // its own.
    EXPECT_EQ(j.back(), '}');
    EXPECT_EQ(j.find('\n'), std::string::npos);
}

}  // namespace
}  // namespace vex::sim
