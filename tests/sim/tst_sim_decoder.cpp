// The decoder: every string the page tables can produce has one known meaning.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>

#include "pages/core/pagelogic.h"
#include "tools/sim/simdecoder.h"

namespace vex::sim {
namespace {

// Keeps the last string the page logic sent.
struct LastSent : CommandSink {
    std::string last;
    int sendCommand(std::string_view t) override {
        // Copies the text, since a view need not outlive the call. A second send within one press
        // would overwrite the first, so only the final string is seen.
        last = std::string(t);
        return static_cast<int>(t.size());
    }
};

// Every string each page sends, by pressing its buttons in every selector state and moving its
// sliders over their whole range, through the pages' own logic.
std::map<std::string, std::set<std::string>> everythingThePagesSend() {
    std::map<std::string, std::set<std::string>> sent;  // string -> "page/label"
    for (const PageDef* page : allPages()) {
        LastSent sink;
        std::string& last = sink.last;
        // Groups the selectors by slot, so that one row's buttons are alternatives to each other
        // and rows combine freely.
        std::map<int, std::vector<const ButtonDef*>> rows;
        for (const ButtonDef& b : page->buttons)
            if (b.kind == ButtonKind::Selector) rows[b.slot].push_back(&b);
        // Up to two selector rows on any page: try one selector of each row (or none).
        std::vector<std::vector<const ButtonDef*>> states = {{}};
        // Each row multiplies the states by its size plus one. With rows of two and three
        // selectors the count goes 1, 3, 12, including states where a row is left unpressed.
        for (const auto& [slot, sel] : rows) {
            std::vector<std::vector<const ButtonDef*>> next;
            for (const auto& s : states) {
                next.push_back(s);
                for (const ButtonDef* b : sel) {
                    auto t = s;
                    t.push_back(b);
                    next.push_back(t);
                }
            }
            // Replaced only after the inner loop, which is still iterating over `states`. The new
            // list already contains the old states, so nothing is lost.
            states = next;
        }
        for (const ButtonDef& b : page->buttons) {
            if (b.kind == ButtonKind::Selector) continue;
            for (const auto& state : states) {
                // Fresh positions and logic for each press, so that a slider moved or a selector
                // chosen in one round cannot change what the next one sends.
                SliderPositions pos(*page);
                PageLogic logic(*page, &pos, &sink);
                logic.init();
                for (const ButtonDef* s : state) logic.press(s->id);
                // Cleared after the selectors and before the button, so what is recorded comes
                // from this button alone. A press that sends nothing leaves it empty and is
                // skipped below.
                last.clear();
                logic.press(b.id);
                // The inner set folds repeats: a button sending the same string in twelve states
                // counts as one sender, while two labels sharing a string give a size of two.
                if (!last.empty()) sent[last].insert(std::string(page->name) + "/" + b.label);
            }
        }
        for (const SliderDef& s : page->sliders) {
            SliderPositions pos(*page);
            PageLogic logic(*page, &pos, &sink);
            for (int p = s.min; p <= s.max; ++p) {
                // The position has to be set before `sliderMoved`, which is given only the
                // slider's id and so has to look the value up.
                pos.setSliderPosition(s.id, p);
                last.clear();
                logic.sliderMoved(s.id);
                EXPECT_FALSE(last.empty());
                sent[last].insert(std::string(page->name) + "/" + s.meaning);
            }
        }
    }
    return sent;
}

TEST(SimDecoder, EveryStringThePagesSendIsKnownWithOneMeaning) {
    const SimDecoder& v = SimDecoder::instance();
    EXPECT_TRUE(v.rejected().empty()) << testing::PrintToString(v.rejected());
    EXPECT_TRUE(v.unmapped().empty()) << testing::PrintToString(v.unmapped());
    const auto sent = everythingThePagesSend();
    // 72 signal switches, 12 volume, 5 OSD, 5 border, 8 steps, 400 PIP values, 15 effects,
    // 99 speeds, 20 distinct output strings, 9 others.
    EXPECT_EQ(sent.size(), 645u);
    // The texts are already unique as map keys. Requiring each meaning to be new as well makes the
    // relation one to one, so no two strings may read alike.
    std::set<std::string> meanings;
    for (const auto& [text, who] : sent) {
        SCOPED_TRACE(text);
        const Decoded d = v.decode(text);
        // Fatal, unlike the checks around it, because the following lines dereference `d.entry`.
        ASSERT_EQ(d.status, Status::Known);
        EXPECT_EQ(d.entry->text, text);
        EXPECT_FALSE(d.entry->meaning.empty());
        EXPECT_EQ(d.entry->meaning.find('\n'), std::string::npos);
        EXPECT_TRUE(meanings.insert(d.entry->meaning).second)
            << "meaning twice: " << d.entry->meaning;
        // A string with several senders must name them in its meaning, joined by " / ", as in
        // "1024×768 / default".
        if (who.size() > 1) {
            EXPECT_NE(d.entry->meaning.find(" / "), std::string::npos) << d.entry->meaning;
        }
    }
    // Nothing else is in the vocabulary.
    EXPECT_EQ(v.entries().size(), sent.size());
}

TEST(SimDecoder, MeaningsReadAsTheDeviceDoes) {
    // Spelled out by hand rather than built from the tables, so a wrong table entry shows up here.
    // The PIP rows sit at 100 and 1 for sizes, and at 0 and 99 for positions.
    const std::pair<const char*, const char*> rows[] = {
        {"02*09!", "output resolution 1024×768 / default"},
        {"18*03!", "switch DVI to PIP, video"},
        {"01*02!", "switch YPbPr 1 to MAIN, audiovisual"},
        {"27*01!", "switch VGA to PREVIEW, audio"},
        {"100*18!", "PIP horizontal size 100"},
        {"01*19!", "PIP vertical size 1"},
        {"00*16!", "PIP horizontal position 0"},
        {"99*17!", "PIP vertical position 99"},
        {"08*07!", "PIP window PIP to enlarge / right picture to enlarge"},
        {"09*07!", "PIP window left picture to enlarge"},
        {"10*07!", "PIP window take"},
        {"03*06!", "display mode dual screen"},
        {"85*12!", "MIC volume down"},
        {"84*10!", "MAIN volume up"},
        {"86*11!", "SOURCE mute"},
        {"87*11!", "SOURCE sound on"},
        {"21*20!", "PIP horizontal size step +1"},
        {"10*20!", "PIP vertical position step -1"},
        {"33*14!", "PIP border on"},
        {"34*14!", "PIP border colour black"},
        {"14*14!", "transition effect Topleft-downright Extend"},
        {"37*14!", "view transition effect"},
        {"01*15!", "transition speed 1"},
        {"99*15!", "transition speed 99"},
        {"04*08!", "OSD menu ok"},
        {"03*13!", "erase memory"},
        {"06*13!", "EDID default"},
        {"09*13!", "projector background blue"},
    };
    for (const auto& [text, meaning] : rows) {
        const Entry* e = SimDecoder::instance().find(text);
        ASSERT_NE(e, nullptr) << text;
        EXPECT_EQ(e->meaning, meaning) << text;
    }
}

TEST(SimDecoder, SharedStringsAreOneEntryNamingEveryButton) {
    const SimDecoder& v = SimDecoder::instance();
    std::set<std::string> texts;
    int shared = 0;
    for (const Entry& e : v.entries()) {
        EXPECT_TRUE(texts.insert(e.text).second) << e.text;
        if (e.buttons.size() > 1) ++shared;
    }
    EXPECT_EQ(shared, 2);
    const Entry* enlarge = v.find("08*07!");
    ASSERT_NE(enlarge, nullptr);
    // Compared as vectors, so the order of the labels counts as well as their presence.
    EXPECT_EQ(enlarge->buttons,
              (std::vector<std::string>{"PIP to enlarge", "right picture to enlarge"}));
    EXPECT_EQ(enlarge->action.op, Op::Enlarge);
    const Entry* res = v.find("02*09!");
    ASSERT_NE(res, nullptr);
    EXPECT_EQ(res->buttons, (std::vector<std::string>{"1024×768", "default"}));
    EXPECT_EQ(res->action.op, Op::Resolution);
    // The action carries a single name even though two buttons share the entry: the resolution
    // itself, not "default".
    EXPECT_STREQ(res->action.name, "1024×768");
}

TEST(SimDecoder, NamesComeFromTheTables) {
    const SimDecoder& v = SimDecoder::instance();
    // Fatal, because `front()` and `back()` below must not be called on an empty list.
    ASSERT_EQ(v.inputs().size(), 8u);
    EXPECT_STREQ(v.inputs().front(), "YPbPr 1");
    EXPECT_STREQ(v.inputs().back(), "DVI");
    EXPECT_EQ(v.osdKeys().size(), 5u);
    const auto& init = v.initials();
    // Size 50 and position 49 are both the fiftieth value of their ranges, as sizes count from 1
    // and positions from 0.
    EXPECT_EQ(init.param[kHSize], 50);
    EXPECT_EQ(init.param[kHPos], 49);
    EXPECT_EQ(init.param[kSpeed], 50);
    EXPECT_EQ(init.min[kHSize], 1);
    EXPECT_EQ(init.max[kHSize], 100);
    EXPECT_EQ(init.min[kSpeed], 1);
    EXPECT_EQ(init.max[kSpeed], 99);
    EXPECT_STREQ(init.resolution, "1024×768");
    EXPECT_STREQ(init.display, "PIP");
}

}  // namespace
}  // namespace vex::sim
