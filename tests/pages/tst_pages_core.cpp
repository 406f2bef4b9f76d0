// The page tables and the page logic without any window system: every control's geometry and
// string checked against literal tables, the whole vocabulary per command code, and the logic's
// rules (selectors, composed strings, steps at the ends, value formatting).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "link/commandstring.h"
#include "pages/core/labels.h"
#include "pages/core/navtable.h"
#include "pages/core/pagelogic.h"
#include "pages/core/pagetable.h"
#include "pages/core/vocabulary.h"

namespace {

using vex::ButtonKind;
using vex::PageDef;

// Records every string the page logic sends.
struct Captured : vex::CommandSink {
    // Holds copies, because the string_view handed to sendCommand is only sure to be valid during
    // that call, while the tests compare the strings after many presses.
    std::vector<std::string> sent;
    int sendCommand(std::string_view text) override {
        sent.emplace_back(text);
        // Reporting the full length tells the page logic that the string was taken whole. A
        // smaller count or a negative result makes the outcome NotSent, which ScriptedSink further
        // down uses on purpose.
        return static_cast<int>(text.size());
    }
};

// One row of a page's button table: id, face, template rectangle, pixel rectangle, what it sends
// ("" for selectors and state-dependent buttons).
struct ButtonRow {
    // Ids are unique only within one page: 1010, for example, appears in several of the tables
    // below with a different face and string.
    int id, face;
    // Both rectangles are written out as literals, so a wrong conversion and a wrong template
    // value show up as separate failures in ButtonsMatchTheirRowsInOrder.
    vex::Rect units, px;
    const char* sends;
};

// clang-format off
const ButtonRow kSignalRows[] = {
    {1002, 156, {59, 57, 64, 25}, {89, 93, 96, 40}, ""},
    {1018, 157, {146, 56, 64, 25}, {219, 91, 96, 41}, ""},
    {1019, 158, {238, 56, 64, 25}, {357, 91, 96, 41}, ""},
    {1020, 168, {238, 113, 64, 25}, {357, 184, 96, 40}, ""},
    {1021, 169, {59, 113, 64, 25}, {89, 184, 96, 40}, ""},
    {1022, 159, {146, 113, 64, 25}, {219, 184, 96, 40}, ""},
    {1010, 160, {25, 183, 64, 25}, {38, 297, 96, 41}, ""},
    {1011, 161, {103, 183, 64, 25}, {155, 297, 96, 41}, ""},
    {1012, 162, {182, 183, 64, 25}, {273, 297, 96, 41}, ""},
    {1013, 163, {264, 183, 64, 25}, {396, 297, 96, 41}, ""},
    {1008, 164, {24, 215, 64, 25}, {36, 349, 96, 41}, ""},
    {1014, 165, {103, 215, 64, 25}, {155, 349, 96, 41}, ""},
    {1015, 166, {182, 215, 64, 25}, {273, 349, 96, 41}, ""},
    {1016, 167, {264, 215, 64, 25}, {396, 349, 96, 41}, ""},
};
// Rows 1008 to 1015 are minus/plus pairs, one pair per slider, and all use code 20. The tens digit
// of the argument picks the row and the units digit the direction: 20 and 21 are minus and plus
// for slider 1024, 00 and 01 for slider 1026.
const ButtonRow kPreviewRows[] = {
    {1003, 182, {60, 189, 64, 25}, {90, 307, 96, 41}, "33*14!"},
    {1004, 183, {249, 190, 64, 25}, {374, 309, 96, 40}, "32*14!"},
    {1005, 184, {59, 241, 64, 25}, {89, 392, 96, 40}, "36*14!"},
    {1006, 185, {152, 242, 64, 25}, {228, 393, 96, 41}, "35*14!"},
    {1007, 186, {249, 242, 64, 25}, {374, 393, 96, 41}, "34*14!"},
    {1008, 252, {72, 44, 28, 25}, {108, 72, 42, 40}, "20*20!"},
    {1009, 253, {288, 44, 28, 25}, {432, 72, 42, 40}, "21*20!"},
    {1010, 252, {72, 75, 28, 25}, {108, 122, 42, 41}, "30*20!"},
    {1011, 253, {288, 75, 28, 25}, {432, 122, 42, 41}, "31*20!"},
    {1012, 252, {72, 114, 28, 25}, {108, 185, 42, 41}, "00*20!"},
    {1013, 253, {288, 114, 28, 25}, {432, 185, 42, 41}, "01*20!"},
    {1014, 252, {72, 143, 28, 25}, {108, 232, 42, 41}, "10*20!"},
    {1015, 253, {288, 143, 28, 25}, {432, 232, 42, 41}, "11*20!"},
};
// Rows are compared with the page by index, so their order counts and must not be sorted by id:
// 1022 stands between 1017 and 1019 here. Equal unit widths can differ by a pixel: 17 to 120 gives
// 26 to 180, so 154, while 128 to 231 gives 192 to 347, so 155.
const ButtonRow kSwitchRows[] = {
    {1008, 187, {17, 51, 103, 25}, {26, 83, 154, 41}, "09*14!"},
    {1009, 188, {128, 51, 103, 25}, {192, 83, 155, 41}, "31*14!"},
    {1010, 189, {239, 51, 103, 25}, {359, 83, 154, 41}, "10*14!"},
    {1011, 190, {17, 81, 103, 25}, {26, 132, 154, 40}, "11*14!"},
    {1012, 191, {128, 81, 103, 25}, {192, 132, 155, 40}, "12*14!"},
    {1013, 192, {239, 81, 103, 25}, {359, 132, 154, 40}, "13*14!"},
    {1014, 193, {17, 112, 103, 25}, {26, 182, 154, 41}, "14*14!"},
    {1015, 194, {128, 112, 103, 25}, {192, 182, 155, 41}, "15*14!"},
    {1016, 195, {239, 112, 103, 25}, {359, 182, 154, 41}, "16*14!"},
    {1017, 196, {17, 144, 103, 25}, {26, 234, 154, 41}, "17*14!"},
    {1022, 197, {128, 144, 103, 25}, {192, 234, 155, 41}, "18*14!"},
    {1019, 198, {239, 144, 103, 25}, {359, 234, 154, 41}, "19*14!"},
    {1018, 199, {17, 176, 103, 25}, {26, 286, 154, 41}, "20*14!"},
    {1020, 201, {128, 176, 103, 25}, {192, 286, 155, 41}, "21*14!"},
    {1021, 200, {251, 188, 79, 25}, {377, 306, 118, 40}, "37*14!"},
};
// Two strings occur twice here: 08*07! for 1028 and 1030, and 02*09! for 1018 and 1024.
// OnlyTheTwoDocumentedPairsShareAString names exactly these pairs, so a change to one of these
// strings has to be carried there too.
const ButtonRow kOutputRows[] = {
    {1025, 242, {57, 46, 64, 25}, {86, 75, 96, 40}, "01*06!"},
    {1026, 245, {150, 46, 64, 25}, {225, 75, 96, 40}, "02*06!"},
    {1027, 240, {242, 46, 64, 25}, {363, 75, 96, 40}, "03*06!"},
    {1028, 243, {58, 88, 64, 25}, {87, 143, 96, 41}, "08*07!"},
    {1029, 241, {151, 88, 64, 25}, {227, 143, 96, 41}, "09*07!"},
    {1030, 244, {242, 88, 64, 25}, {363, 143, 96, 41}, "08*07!"},
    {1010, 202, {26, 134, 64, 25}, {39, 218, 96, 40}, "01*07!"},
    {1011, 203, {106, 133, 64, 25}, {159, 216, 96, 41}, "02*07!"},
    {1012, 204, {189, 133, 64, 25}, {284, 216, 96, 41}, "03*07!"},
    {1031, 259, {272, 133, 64, 25}, {408, 216, 96, 41}, "10*07!"},
    {1013, 205, {26, 164, 64, 25}, {39, 267, 96, 40}, "06*07!"},
    {1014, 206, {106, 164, 64, 25}, {159, 267, 96, 40}, "07*07!"},
    {1015, 207, {189, 164, 64, 25}, {284, 267, 96, 40}, "04*07!"},
    {1016, 208, {272, 164, 64, 25}, {408, 267, 96, 40}, "05*07!"},
    {1017, 209, {27, 209, 64, 25}, {41, 340, 96, 40}, "01*09!"},
    {1018, 210, {107, 209, 64, 25}, {161, 340, 96, 40}, "02*09!"},
    {1019, 211, {191, 209, 64, 25}, {287, 340, 96, 40}, "03*09!"},
    {1020, 212, {273, 209, 64, 25}, {410, 340, 96, 40}, "04*09!"},
    {1021, 213, {27, 241, 64, 25}, {41, 392, 96, 40}, "05*09!"},
    {1022, 214, {107, 241, 64, 25}, {161, 392, 96, 40}, "06*09!"},
    {1023, 215, {191, 241, 64, 25}, {287, 392, 96, 40}, "07*09!"},
    {1024, 216, {273, 241, 64, 25}, {410, 392, 96, 40}, "02*09!"},
};
// The first three rows are the selectors for the target and the next four depend on it, so none of
// the seven has a fixed string. The widths of 1023 and 1025 show the rounding: both are 27 units,
// but 137 to 164 gives 206 to 246, so 40, and 284 to 311 gives 426 to 467, so 41.
const ButtonRow kAudioRows[] = {
    {1019, 226, {54, 69, 64, 25}, {81, 112, 96, 41}, ""},
    {1020, 225, {142, 69, 64, 25}, {213, 112, 96, 41}, ""},
    {1021, 224, {229, 69, 64, 25}, {344, 112, 96, 41}, ""},
    {1022, 223, {78, 133, 30, 25}, {117, 216, 45, 41}, ""},
    {1023, 222, {137, 133, 27, 25}, {206, 216, 40, 41}, ""},
    {1024, 235, {225, 133, 28, 25}, {338, 216, 42, 41}, ""},
    {1025, 234, {284, 133, 27, 25}, {426, 216, 41, 41}, ""},
    {1026, 217, {49, 197, 64, 25}, {74, 320, 96, 41}, "01*08!"},
    {1029, 220, {231, 197, 64, 25}, {347, 320, 96, 41}, "05*08!"},
    {1028, 219, {141, 212, 64, 25}, {212, 345, 96, 40}, "04*08!"},
    {1027, 218, {49, 226, 64, 25}, {74, 367, 96, 41}, "02*08!"},
    {1030, 221, {231, 226, 64, 25}, {347, 367, 96, 41}, "03*08!"},
};
// Each row has a fixed string with code 13, and the arguments cover 01 to 09 once each, though not
// in row order. VocabularyByCode expects that same range for this page.
const ButtonRow kOtherRows[] = {
    {1014, 236, {53, 73, 64, 25}, {80, 119, 96, 40}, "01*13!"},
    {1013, 237, {141, 73, 64, 25}, {212, 119, 96, 40}, "02*13!"},
    {1016, 249, {232, 74, 64, 25}, {348, 120, 96, 41}, "07*13!"},
    {1015, 238, {53, 113, 64, 25}, {80, 184, 96, 40}, "03*13!"},
    {1017, 246, {53, 167, 64, 25}, {80, 271, 96, 41}, "04*13!"},
    {1018, 247, {141, 167, 64, 25}, {212, 271, 96, 41}, "05*13!"},
    {1019, 248, {232, 166, 64, 25}, {348, 270, 96, 40}, "06*13!"},
    {1020, 260, {53, 228, 64, 25}, {80, 371, 96, 40}, "08*13!"},
    {1021, 261, {232, 227, 64, 25}, {348, 369, 96, 41}, "09*13!"},
};

// The expected commands at both ends pin the slider's value offset and suffix together, so neither
// needs a field of its own. The thumb face has none either, since it is the same for every slider
// and is checked as a literal.
struct SliderRow {
    int id, channel, min, max, initial;
    const char* atMin;  // value command at the left end
    const char* atMax;  // value command at the right end
    vex::Rect units, px;
};
// The first two sliders send their position plus one, so 0 to 99 becomes 01 to 100 and the top
// value has three digits. The other two send the position itself, 00 to 99.
const SliderRow kPreviewSliders[] = {
    {1024, 254, 0, 99, 49, "01*18!", "100*18!", {104, 48, 180, 17}, {156, 78, 270, 28}},
    {1025, 257, 0, 99, 49, "01*19!", "100*19!", {104, 80, 180, 17}, {156, 130, 270, 28}},
    {1026, 255, 0, 99, 49, "00*16!", "99*16!", {104, 118, 180, 17}, {156, 192, 270, 27}},
    {1027, 256, 0, 99, 49, "00*17!", "99*17!", {104, 146, 180, 17}, {156, 237, 270, 28}},
};
// The only slider whose range starts at 1. SliderValuesAndUnknownIds relies on that to show that a
// position of 0 is raised to 1.
const SliderRow kSwitchSliders[] = {
    {1023, 250, 1, 99, 50, "01*15!", "99*15!", {57, 236, 240, 17}, {86, 384, 360, 27}},
};
// clang-format on

struct PageRows {
    // Ties one page definition to its expected rows. The spans do not own anything: they point at
    // the constant arrays above, which live as long as the program, and a page without sliders
    // gets an empty span.
    const PageDef* page;
    const char* name;
    int templateId, background;
    std::span<const ButtonRow> buttons;
    std::span<const SliderRow> sliders;
};

// The order here is not the one allPages() returns: output comes before audio in this table and
// after it there. The count arrays in CountsTemplatesAndBackgrounds are indexed by this table, so
// a reordering must be made in both places.
const PageRows kPages[] = {
    {&vex::kSignalPage, "signal", 154, 155, kSignalRows, {}},
    {&vex::kPreviewPage, "preview", 155, 173, kPreviewRows, kPreviewSliders},
    {&vex::kSwitchPage, "switch", 174, 175, kSwitchRows, kSwitchSliders},
    {&vex::kOutputPage, "output", 179, 176, kOutputRows, {}},
    {&vex::kAudioPage, "audio", 181, 178, kAudioRows, {}},
    {&vex::kOtherPage, "other", 180, 177, kOtherRows, {}},
};

// Compares field by field, so the tests need no equality operator or printer for vex::Rect. The
// price is that a failing check says only that the rectangles differ, not by how much.
bool sameRect(const vex::Rect& a, const vex::Rect& b) {
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// Each edge converted on its own at 1.5 px per horizontal and 1.625 px per vertical unit.
vex::Rect toPixels(const vex::Rect& u) {
    // lround takes halves away from zero, so for these coordinates a half goes up: 59 units become
    // 88.5 and then 89 pixels.
    auto h = [](int v) { return static_cast<int>(std::lround(v * 1.5)); };
    auto v = [](int v) { return static_cast<int>(std::lround(v * 1.625)); };
    // Width and height are differences of rounded edges, not rounded sizes, so neighbouring edges
    // stay aligned and the same size may vary by a pixel. A height of 25 units from 57 runs from
    // 93 to 133, giving 40; from 56 it runs from 91 to 132, giving 41.
    return {h(u.x), v(u.y), h(u.x + u.w) - h(u.x), v(u.y + u.h) - v(u.y)};
}

// Every (text, control) a page can send, over every combination of its selector values.
std::multimap<std::string, int> everythingSent(const PageDef& def) {
    // Groups the selectors by slot, since one choice per slot is in force at a time. The signal
    // page yields two slots of three, the audio page one slot of three, and the remaining pages
    // none.
    std::map<int, std::vector<int>> selectorsBySlot;
    for (const auto& b : def.buttons)
        if (b.kind == ButtonKind::Selector) selectorsBySlot[b.slot].push_back(b.id);
    // Starts with one empty combination rather than none. Each slot then multiplies the list, 1 to
    // 3 to 9 on the signal page, and a page without selectors keeps the empty one, so its buttons
    // are still pressed once.
    std::vector<std::vector<int>> combos{{}};
    for (const auto& [slot, ids] : selectorsBySlot) {
        std::vector<std::vector<int>> next;
        for (const auto& c : combos)
            for (int id : ids) {
                // Each partial combination is copied once per id of this slot and extended by it,
                // so every finished combination holds exactly one selector from each slot.
                next.push_back(c);
                next.back().push_back(id);
            }
        combos = std::move(next);
    }
    std::multimap<std::string, int> out;
    // Lets a string count once per control. Two controls that send the same string remain two
    // entries in the multimap, which is what the test for shared strings looks for.
    std::set<std::pair<std::string, int>> seen;
    for (const auto& combo : combos) {
        for (const auto& b : def.buttons) {
            if (b.kind == ButtonKind::Selector) continue;
            // Only state-dependent buttons change with the selectors, so the others are pressed
            // under the first combination alone.
            if (b.kind != ButtonKind::StateDependent && combo != combos.front()) continue;
            // Positions, sink and logic are new for each button and combination, so no earlier
            // selection or slider step can leak into the result.
            vex::SliderPositions pos(def);
            Captured cap;
            vex::PageLogic logic(def, &pos, &cap);
            logic.init();
            // The selectors are pressed through the same sink as the button. If one of them sent a
            // string, it would be recorded under b.id and show up in the tests that compare this
            // list.
            for (int sel : combo) logic.press(sel);
            logic.press(b.id);
            for (const auto& s : cap.sent)
                if (seen.insert({s, b.id}).second) out.emplace(s, b.id);
        }
    }
    for (const auto& s : def.sliders) {
        vex::SliderPositions pos(def);
        Captured cap;
        vex::PageLogic logic(def, &pos, &cap);
        // Walks every position with both ends included, so a slider from 0 to 99 yields 100
        // strings. These go in without a duplicate check, so two positions giving the same string
        // would leave two entries and break the comparison in ItemsAreWhatThePagesSend.
        for (int p = s.min; p <= s.max; ++p) {
            pos.setSliderPosition(s.id, p);
            logic.sliderMoved(s.id);
        }
        for (const auto& t : cap.sent) out.emplace(t, s.id);
    }
    return out;
}

TEST(PageTables, PagesInCreationOrder) {
    const char* names[] = {"signal", "preview", "switch", "audio", "output", "other"};
    auto pages = vex::allPages();
    // An assert rather than an expectation, because the loop below indexes six pages and must not
    // run past a shorter list.
    ASSERT_EQ(pages.size(), 6u);
    for (size_t i = 0; i < 6; ++i) EXPECT_STREQ(pages[i]->name, names[i]);
    // By name, without regard to case.
    EXPECT_EQ(vex::findPage("signal"), &vex::kSignalPage);
    EXPECT_EQ(vex::findPage("PREVIEW"), &vex::kPreviewPage);
    EXPECT_EQ(vex::findPage("Other"), &vex::kOtherPage);
    EXPECT_EQ(vex::findPage("nothing"), nullptr);
    EXPECT_EQ(vex::findPage(""), nullptr);
}

TEST(PageTables, CountsTemplatesAndBackgrounds) {
    // Both arrays follow kPages, so the fourth number, 22, belongs to output and the fifth, 12, to
    // audio. They are kept apart from the row tables, so dropping a button from a page and its row
    // together still fails here.
    const size_t buttons[] = {14, 13, 15, 22, 12, 9};
    const size_t sliders[] = {0, 4, 1, 0, 0, 0};
    for (size_t i = 0; i < std::size(kPages); ++i) {
        const PageRows& r = kPages[i];
        SCOPED_TRACE(r.name);
        EXPECT_STREQ(r.page->name, r.name);
        EXPECT_EQ(r.page->templateId, r.templateId);
        EXPECT_EQ(r.page->background, r.background);
        EXPECT_EQ(r.page->buttons.size(), buttons[i]);
        EXPECT_EQ(r.page->sliders.size(), sliders[i]);
    }
}

TEST(PageTables, ButtonsMatchTheirRowsInOrder) {
    for (const PageRows& r : kPages) {
        SCOPED_TRACE(r.name);
        // Stops the test on a size mismatch, since the loop then reads both lists with the same
        // index.
        ASSERT_EQ(r.page->buttons.size(), r.buttons.size());
        for (size_t i = 0; i < r.buttons.size(); ++i) {
            const vex::ButtonDef& b = r.page->buttons[i];
            const ButtonRow& row = r.buttons[i];
            SCOPED_TRACE(row.id);
            EXPECT_EQ(b.id, row.id);
            EXPECT_EQ(b.face, row.face);
            EXPECT_TRUE(sameRect(b.units, row.units));
            EXPECT_TRUE(sameRect(b.px(), row.px));
            // The pixel rectangle is the template rectangle at the reference scale.
            EXPECT_TRUE(sameRect(b.px(), toPixels(b.units)));
            // A row with a string must belong to a button whose text is fixed, either a plain
            // command or a step. A row without one must be a selector or a button whose string
            // depends on the selectors.
            if (*row.sends) {
                EXPECT_TRUE(b.kind == ButtonKind::Command || b.kind == ButtonKind::Step);
                EXPECT_STREQ(b.text, row.sends);
            } else {
                EXPECT_TRUE(b.kind == ButtonKind::Selector || b.kind == ButtonKind::StateDependent);
            }
        }
    }
}

TEST(PageTables, SlidersMatchTheirRows) {
    for (const PageRows& r : kPages) {
        SCOPED_TRACE(r.name);
        ASSERT_EQ(r.page->sliders.size(), r.sliders.size());
        for (size_t i = 0; i < r.sliders.size(); ++i) {
            const vex::SliderDef& s = r.page->sliders[i];
            const SliderRow& row = r.sliders[i];
            SCOPED_TRACE(row.id);
            EXPECT_EQ(s.id, row.id);
            EXPECT_EQ(s.channel, row.channel);
            EXPECT_EQ(s.thumb, 251);
            EXPECT_EQ(s.min, row.min);
            EXPECT_EQ(s.max, row.max);
            EXPECT_EQ(s.initial, row.initial);
            EXPECT_TRUE(sameRect(s.units, row.units));
            EXPECT_TRUE(sameRect(s.px(), row.px));
            EXPECT_TRUE(sameRect(s.px(), toPixels(s.units)));
            // Checks offset and suffix through the finished string. For slider 1024 the left end
            // is 0 plus an offset of 1, giving 01*18!, and the right end is 99 plus 1, giving
            // 100*18!.
            EXPECT_EQ(vex::valueCommand(s.min + s.valueOffset, s.suffix), row.atMin);
            EXPECT_EQ(vex::valueCommand(s.max + s.valueOffset, s.suffix), row.atMax);
        }
    }
}

TEST(PageTables, IdsUniquePerPage) {
    for (const PageDef* p : vex::allPages()) {
        SCOPED_TRACE(p->name);
        // Buttons and sliders share one set because everythingSent and the vocabulary test record
        // a control by its id alone. A button and a slider with the same id would be
        // indistinguishable there.
        std::set<int> ids;
        for (const auto& b : p->buttons) EXPECT_TRUE(ids.insert(b.id).second) << b.id;
        for (const auto& s : p->sliders) EXPECT_TRUE(ids.insert(s.id).second) << s.id;
    }
}

TEST(PageTables, EveryFixedTextIsWellFormed) {
    for (const PageDef* p : vex::allPages()) {
        for (const auto& b : p->buttons) {
            // Selectors and state-dependent buttons are skipped, as their text is at most a part
            // of a command and would not pass the check by itself.
            if (b.kind != ButtonKind::Command && b.kind != ButtonKind::Step) continue;
            EXPECT_TRUE(vex::isWellFormedCommand(b.text)) << p->name << " " << b.id;
            // Fixed texts are two digits, a star, two digits and an exclamation mark. The length
            // is not checked for sliders below, because a value of 100 makes seven characters.
            EXPECT_EQ(std::string(b.text).size(), 6u);
        }
        for (const auto& s : p->sliders)
            for (int v = s.min; v <= s.max; ++v)
                EXPECT_TRUE(
                    vex::isWellFormedCommand(vex::valueCommand(v + s.valueOffset, s.suffix)));
    }
}

TEST(PageTables, StepButtonsMoveTheirRowSlider) {
    // minus, plus per row: H-SIZE 1024, V-SIZE 1025, H-POS 1026, V-POS 1027.
    const struct {
        int id, slider, step;
    } steps[] = {{1008, 1024, -1}, {1009, 1024, +1}, {1010, 1025, -1}, {1011, 1025, +1},
                 {1012, 1026, -1}, {1013, 1026, +1}, {1014, 1027, -1}, {1015, 1027, +1}};
    // For a step button, slot holds the id of the slider it moves, whereas for a selector it is
    // the group the choice belongs to. Code that reads slot therefore has to look at the kind
    // first.
    for (const auto& s : steps) {
        const vex::ButtonDef* b = vex::findButton(vex::kPreviewPage, s.id);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->kind, ButtonKind::Step);
        EXPECT_EQ(b->slot, s.slider);
        EXPECT_EQ(b->step, s.step);
    }
}

TEST(PageTables, SliderKeysAreTheNamesToolsTake) {
    const struct {
        const PageDef* page;
        int id;
        const char* key;
    } keys[] = {{&vex::kPreviewPage, 1024, "pip-h-size"},
                {&vex::kPreviewPage, 1025, "pip-v-size"},
                {&vex::kPreviewPage, 1026, "pip-h-pos"},
                {&vex::kPreviewPage, 1027, "pip-v-pos"},
                {&vex::kSwitchPage, 1023, "speed"}};
    std::size_t sliders = 0;
    for (const PageDef* p : vex::allPages()) sliders += p->sliders.size();
    // Compares the number of sliders on all pages with the list above, so a new slider fails here
    // until its key is added.
    EXPECT_EQ(sliders, std::size(keys));
    for (const auto& k : keys) {
        const vex::SliderDef* s = vex::findSlider(*k.page, k.id);
        ASSERT_NE(s, nullptr) << k.key;
        EXPECT_STREQ(s->key, k.key);
    }
}

// Selectors say what they choose, step buttons that they step, and every other button what it
// does: no button is left without a purpose.
TEST(PageTables, EveryButtonHasAPurposeFittingItsKind) {
    using vex::Purpose;
    for (const PageDef* p : vex::allPages())
        for (const auto& b : p->buttons) {
            SCOPED_TRACE(std::string(p->name) + " " + std::to_string(b.id));
            const bool selects = b.purpose == Purpose::SelectOutput ||
                                 b.purpose == Purpose::SelectMode ||
                                 b.purpose == Purpose::SelectChannel;
            EXPECT_NE(b.purpose, Purpose::None);
            // The comparison works both ways: a selector with some other purpose fails, and so
            // does a button of another kind that claims to select. The next line does the same for
            // steps.
            EXPECT_EQ(selects, b.kind == ButtonKind::Selector);
            EXPECT_EQ(b.purpose == Purpose::Step, b.kind == ButtonKind::Step);
        }
}

TEST(PageTables, PurposesOfTheOddButtons) {
    using vex::Purpose;
    // The kind alone cannot tell these purposes apart, so the general test above would pass if two
    // of them were swapped. Here 1020 and 1021 are both plain commands on the switch page, yet
    // they differ in purpose.
    EXPECT_EQ(vex::findButton(vex::kSwitchPage, 1021)->purpose, Purpose::ViewEffect);
    EXPECT_EQ(vex::findButton(vex::kSwitchPage, 1020)->purpose, Purpose::Effect);
    EXPECT_EQ(vex::findButton(vex::kOutputPage, 1030)->purpose, Purpose::Enlarge);
    EXPECT_EQ(vex::findButton(vex::kOutputPage, 1025)->purpose, Purpose::DisplayMode);
    EXPECT_EQ(vex::findButton(vex::kOutputPage, 1010)->purpose, Purpose::PipSwap);
    EXPECT_EQ(vex::findButton(vex::kOutputPage, 1024)->purpose, Purpose::DefaultResolution);
    EXPECT_EQ(vex::findButton(vex::kAudioPage, 1024)->purpose, Purpose::SoundOn);
    EXPECT_EQ(vex::findButton(vex::kOtherPage, 1013)->purpose, Purpose::Unlock);
}

TEST(Labels, OnOneLineNormalizedAndRespelt) {
    EXPECT_EQ(vex::oneLine("Topleft-downright\nExtend"), "Topleft-downright Extend");
    EXPECT_EQ(vex::oneLine("VGA"), "VGA");
    // Normalizing trims the ends, turns a line break into a space and lowers the case, so labels
    // can be compared however they were typed or wrapped.
    EXPECT_EQ(vex::normalizeLabel("  Topleft-downright\nExtend "), "topleft-downright extend");
    // The two bytes are the multiplication sign in UTF-8, which becomes a plain x. The literal is
    // split because a hex escape takes in every hex digit that follows, so 768 would otherwise
    // become part of it.
    EXPECT_EQ(vex::normalizeLabel("1024\xC3\x97"
                                  "768"),
              "1024x768");
    // A tab followed by a space shrinks to one space, so runs of blanks do not matter.
    EXPECT_EQ(vex::normalizeLabel("Y/C\t 1"), "y/c 1");
    // Only the misspelt word changes. Its capital is kept, Buttom to Bottom and buttom to bottom,
    // and a label without it comes back as it was.
    EXPECT_EQ(vex::respelt("Buttom-top Cover"), "Bottom-top Cover");
    EXPECT_EQ(vex::respelt("Top-buttom Cover"), "Top-bottom Cover");
    EXPECT_EQ(vex::respelt("Fade-in Fade-out"), "Fade-in Fade-out");
}

TEST(PageTables, OnlyTheTwoDocumentedPairsShareAString) {
    std::set<std::set<int>> shared;
    for (const PageDef* p : vex::allPages()) {
        // Groups the controls by string. The set drops repeats of one control, so a size above one
        // means that different controls send the same string.
        std::map<std::string, std::set<int>> byText;
        for (const auto& [text, id] : everythingSent(*p)) byText[text].insert(id);
        for (const auto& [text, ids] : byText)
            if (ids.size() > 1) {
                // The shared sets hold only ids, which repeat from page to page, so the page has
                // to be checked separately.
                EXPECT_EQ(p, &vex::kOutputPage) << text;
                shared.insert(ids);
            }
    }
    // "PIP to enlarge" / "right picture to enlarge", "1024×768" / "default".
    EXPECT_EQ(shared, (std::set<std::set<int>>{{1028, 1030}, {1018, 1024}}));
}

std::set<std::string> args(std::initializer_list<int> values, int width = 2) {
    std::set<std::string> out;
    // Pads on the left to the given width and never cuts: 1 becomes 01, while 100 stays 100. This
    // matches valueCommand, so slider values of 100 compare correctly.
    for (int v : values) {
        std::string s = std::to_string(v);
        while (static_cast<int>(s.size()) < width) s.insert(0, "0");
        out.insert(s);
    }
    return out;
}
std::set<std::string> range(int from, int to) {
    std::set<std::string> out;
    // Both ends are included, so range(1, 100) holds 100 strings, from 01 to 100.
    for (int v = from; v <= to; ++v) out.merge(args({v}));
    return out;
}

TEST(PageTables, VocabularyByCode) {
    // code -> page -> the arguments it sends with that code
    std::map<std::string, std::map<std::string, std::set<std::string>>> seen;
    for (const PageDef* p : vex::allPages())
        for (const auto& [text, id] : everythingSent(*p)) {
            ASSERT_TRUE(vex::isWellFormedCommand(text)) << text;
            // Everything before the star is the argument and the two characters after it are the
            // code: 100*18! is split into 100 and 18. The search starts from the star because the
            // argument may have two or three digits.
            const size_t star = text.find('*');
            seen[text.substr(star + 1, 2)][p->name].insert(text.substr(0, star));
        }
    // On the signal page the argument is a control digit followed by an input digit. Three
    // controls and eight inputs give 24 arguments, 01 to 28 without those ending in 0 or 9, and
    // each appears with all three output codes.
    std::set<std::string> composed;
    for (const char* c : {"0", "1", "2"})
        for (const char* i : {"1", "2", "3", "4", "5", "6", "7", "8"})
            composed.insert(std::string(c) + i);
    using Pages = std::map<std::string, std::set<std::string>>;
    const std::map<std::string, Pages> expected = {
        {"01", {{"signal", composed}}},
        {"02", {{"signal", composed}}},
        {"03", {{"signal", composed}}},
        {"06", {{"output", range(1, 3)}}},
        {"07", {{"output", range(1, 10)}}},
        {"08", {{"audio", range(1, 5)}}},
        {"09", {{"output", range(1, 7)}}},
        {"10", {{"audio", range(84, 87)}}},
        {"11", {{"audio", range(84, 87)}}},
        {"12", {{"audio", range(84, 87)}}},
        {"13", {{"other", range(1, 9)}}},
        {"14",
         {{"switch",
           [] {
               // A local copy is needed because merge changes the set it is called on. The switch
               // page sends 09 to 21 plus the two separate values 31 and 37 with code 14.
               auto s = range(9, 21);
               s.merge(args({31, 37}));
               return s;
           }()},
          {"preview", range(32, 36)}}},
        {"15", {{"switch", range(1, 99)}}},
        {"16", {{"preview", range(0, 99)}}},
        {"17", {{"preview", range(0, 99)}}},
        {"18", {{"preview", range(1, 100)}}},
        {"19", {{"preview", range(1, 100)}}},
        {"20", {{"preview", args({0, 1, 10, 11, 20, 21, 30, 31})}}},
    };
    // Comparing whole maps catches extra codes, pages and arguments as well as absent ones.
    EXPECT_EQ(seen, expected);
}

TEST(PageLogic, SignalSendsNothingBeforeBothSelections) {
    vex::SliderPositions pos(vex::kSignalPage);
    Captured cap;
    vex::PageLogic logic(vex::kSignalPage, &pos, &cap);
    // On this page init leaves both slots unchosen, so an input button has nothing to compose yet.
    logic.init();
    // Nothing chosen would make "1*!"; video alone "11*!"; MAIN alone "1*02!".
    EXPECT_EQ(logic.pressText(1010), "");
    logic.press(1010);
    logic.press(1018);  // video
    EXPECT_EQ(logic.pressText(1010), "");
    logic.press(1010);
    EXPECT_TRUE(cap.sent.empty());

    // A second logic object on the same sink starts without the first one's video choice, which
    // shows that selections belong to the object. The sink is still empty here, so the final
    // comparison covers both.
    vex::PageLogic other(vex::kSignalPage, &pos, &cap);
    other.press(1022);  // MAIN only
    other.press(1016);
    EXPECT_TRUE(cap.sent.empty());
    other.press(1002);  // audiovisual
    other.press(1016);  // DVI
    // The string is built from audiovisual 0, DVI 8 and MAIN 02. The order in which the two
    // selectors were pressed does not matter.
    EXPECT_EQ(cap.sent, std::vector<std::string>{"08*02!"});
}

TEST(PageLogic, SignalSelectionsPersistAndLastWins) {
    vex::SliderPositions pos(vex::kSignalPage);
    Captured cap;
    vex::PageLogic logic(vex::kSignalPage, &pos, &cap);
    logic.init();
    logic.press(1018);  // video
    logic.press(1022);  // MAIN
    logic.press(1013);  // CV 2
    logic.press(1013);
    logic.press(1019);  // audio
    logic.press(1020);  // PIP
    logic.press(1013);
    logic.press(1002);  // audiovisual
    logic.press(1021);  // PREVIEW
    logic.press(1022);  // MAIN
    logic.press(1016);  // DVI
    // Selections outlive a send, so the second press of CV 2 repeats 14*02!. Audio and PIP then
    // give 24*03!. PREVIEW is replaced by MAIN before the next input, so no string with code 01
    // appears.
    EXPECT_EQ(cap.sent, (std::vector<std::string>{"14*02!", "14*02!", "24*03!", "08*02!"}));
    EXPECT_EQ(logic.pressText(1015), "07*02!");
    EXPECT_EQ(cap.sent.size(), 4u);  // PressText sends nothing
}

TEST(PageLogic, AudioTargetStartsAtMainAndComposes) {
    vex::SliderPositions pos(vex::kAudioPage);
    Captured cap;
    vex::PageLogic logic(vex::kAudioPage, &pos, &cap);
    logic.init();
    // Plus is pressed with no selector before it, and 84*10! shows that init already chose MAIN,
    // whose code is 10.
    logic.press(1023);  // plus
    logic.press(1021);  // MIC
    logic.press(1022);  // minus
    logic.press(1020);  // SOURCE
    logic.press(1025);  // mute
    logic.press(1024);  // sound on
    logic.press(1019);  // MAIN
    logic.press(1019);
    logic.press(1026);  // enter
    // The selectors leave no strings of their own, even MAIN pressed twice at the end. Codes 11
    // and 12 come from SOURCE and MIC, while enter keeps its fixed 01*08! whatever the target.
    EXPECT_EQ(cap.sent,
              (std::vector<std::string>{"84*10!", "85*12!", "86*11!", "87*11!", "01*08!"}));
}

TEST(PageLogic, StepsClampAndStillSend) {
    vex::SliderPositions pos(vex::kPreviewPage);
    Captured cap;
    vex::PageLogic logic(vex::kPreviewPage, &pos, &cap);
    logic.init();
    logic.press(1009);  // H-SIZE plus: 49 -> 50
    EXPECT_EQ(pos.sliderPosition(1024), 50);
    pos.setSliderPosition(1027, 0);
    // The slider is already at its lowest position and stays there, yet 10*20! still goes out. A
    // step's string names a row and a direction, not a position, so it is the same at the ends as
    // in the middle.
    logic.press(1014);  // V-POS minus at 0
    EXPECT_EQ(pos.sliderPosition(1027), 0);
    pos.setSliderPosition(1025, 99);
    logic.press(1011);  // V-SIZE plus at 99
    EXPECT_EQ(pos.sliderPosition(1025), 99);
    EXPECT_EQ(cap.sent, (std::vector<std::string>{"21*20!", "10*20!", "31*20!"}));
}

TEST(PageLogic, SliderValuesAndUnknownIds) {
    vex::SliderPositions pos(vex::kPreviewPage);
    Captured cap;
    vex::PageLogic logic(vex::kPreviewPage, &pos, &cap);
    // Both sliders are put at 8 to show the difference in offset: 1025 sends 8 plus 1 as 09*19!,
    // and 1027 sends 8 as 08*17!.
    pos.setSliderPosition(1025, 8);
    pos.setSliderPosition(1027, 8);
    logic.sliderMoved(1025);
    logic.sliderMoved(1027);
    pos.setSliderPosition(1024, 99);
    logic.sliderMoved(1024);
    logic.sliderMoved(1024);  // repeats are sent as often as reported
    logic.sliderMoved(1008);  // a button, not a slider
    // Buttons and sliders are looked up separately, so an id of the wrong sort is ignored just
    // like an unknown one, and nothing reaches the sink.
    logic.press(1024);        // a slider, not a button
    logic.press(4242);
    EXPECT_EQ(cap.sent, (std::vector<std::string>{"09*19!", "08*17!", "100*18!", "100*18!"}));

    vex::SliderPositions sw(vex::kSwitchPage);
    EXPECT_EQ(sw.sliderPosition(1023), 50);
    // The position is clamped when it is stored, so reading it back gives 1 and the text built
    // from it is 01*15!, never 00*15!.
    sw.setSliderPosition(1023, 0);  // the range starts at 1
    EXPECT_EQ(sw.sliderPosition(1023), 1);
    vex::PageLogic swLogic(vex::kSwitchPage, &sw, &cap);
    EXPECT_EQ(swLogic.sliderText(1023), "01*15!");
}

TEST(PageLogic, ValueCommandPadsBelowTen) {
    EXPECT_EQ(vex::valueCommand(0, "*16!"), "00*16!");
    EXPECT_EQ(vex::valueCommand(5, "*15!"), "05*15!");
    EXPECT_EQ(vex::valueCommand(10, "*15!"), "10*15!");
    // Padding sets a minimum of two digits, not a fixed width, so 100 passes through whole.
    EXPECT_EQ(vex::valueCommand(100, "*18!"), "100*18!");
}

TEST(PageLogic, NullSinkSendsNothingAndStillSteps) {
    // The other page has neither sliders nor steps, so it can run without slider positions as well
    // as without a sink.
    vex::PageLogic other(vex::kOtherPage, nullptr, nullptr);
    other.init();
    other.press(1014);  // lock buttons: nowhere to go, nothing happens
    EXPECT_EQ(other.pressText(1014), "01*13!");
    vex::SliderPositions pos(vex::kPreviewPage);
    vex::PageLogic preview(vex::kPreviewPage, &pos, nullptr);
    preview.press(1009);  // H-SIZE plus
    // The step moves the slider from 49 to 50 although there is no sink, so the position does not
    // depend on a send having succeeded. The text below then reads 51, because this slider adds
    // one.
    EXPECT_EQ(pos.sliderPosition(1024), 50);
    preview.sliderMoved(1024);
    EXPECT_EQ(preview.sliderText(1024), "51*18!");
}

// Turns pointers into ids, so a failed comparison prints readable numbers instead of addresses.
std::vector<int> ids(const std::vector<const vex::ButtonDef*>& buttons) {
    std::vector<int> out;
    for (const vex::ButtonDef* b : buttons) out.push_back(b->id);
    return out;
}

TEST(Vocabulary, SelectorGroupsBySlotAndStoredValue) {
    const auto signal = vex::selectorGroups(vex::kSignalPage);
    ASSERT_EQ(signal.size(), 2u);
    EXPECT_EQ(ids(signal[0]), (std::vector<int>{1002, 1018, 1019}));  // "0" "1" "2"
    // The order follows the stored value, not the page table, where 1020 comes before 1021 and
    // 1022. Vocabulary order is built on this, so PREVIEW comes first and PIP last.
    EXPECT_EQ(ids(signal[1]), (std::vector<int>{1021, 1022, 1020}));  // "01" "02" "03"
    const auto audio = vex::selectorGroups(vex::kAudioPage);
    ASSERT_EQ(audio.size(), 1u);
    EXPECT_EQ(ids(audio[0]), (std::vector<int>{1019, 1020, 1021}));
    for (const PageDef* p :
         {&vex::kPreviewPage, &vex::kSwitchPage, &vex::kOutputPage, &vex::kOtherPage})
        EXPECT_TRUE(vex::selectorGroups(*p).empty()) << p->name;
}

// Every item replayed on a fresh page sends exactly its command, and the items of a page are
// exactly what the page can send.
TEST(Vocabulary, ItemsAreWhatThePagesSend) {
    std::size_t total = 0;
    for (const PageDef* p : vex::allPages()) {
        SCOPED_TRACE(p->name);
        const auto items = vex::pageVocabulary(*p);
        total += items.size();
        std::multimap<std::string, int> listed;
        std::set<std::pair<std::string, int>> seen;
        for (const auto& item : items) {
            EXPECT_EQ(item.page, p);
            // A new page for every item proves that its listed selections are enough by
            // themselves, with nothing carried over from the item before.
            vex::SliderPositions pos(*p);
            Captured cap;
            vex::PageLogic logic(*p, &pos, &cap);
            if (item.button) {
                const bool stateful = item.button->kind == ButtonKind::StateDependent;
                EXPECT_NE(item.button->kind, ButtonKind::Selector);
                // A state-dependent button needs one choice from every selector group: two on the
                // signal page, one on the audio page. Any other button lists none.
                EXPECT_EQ(item.selections.size(), stateful ? vex::selectorGroups(*p).size() : 0u);
                if (item.button->kind == ButtonKind::Step) {
                    // A step item names the slider it moves, found through the button's slot.
                    // Having a slider therefore does not make it a slider item; only an item
                    // without a button is one.
                    EXPECT_EQ(item.slider, vex::findSlider(*p, item.button->slot));
                } else {
                    EXPECT_EQ(item.slider, nullptr);
                }
                logic.init();
                for (const vex::ButtonDef* s : item.selections) {
                    EXPECT_EQ(s->kind, ButtonKind::Selector);
                    logic.press(s->id);
                }
                logic.press(item.button->id);
                // Follows the same once-per-control rule as everythingSent, so that the two
                // multimaps can be compared directly.
                if (seen.insert({item.command, item.button->id}).second)
                    listed.emplace(item.command, item.button->id);
            } else {
                ASSERT_NE(item.slider, nullptr);
                EXPECT_TRUE(item.selections.empty());
                pos.setSliderPosition(item.slider->id, item.position);
                logic.sliderMoved(item.slider->id);
                listed.emplace(item.command, item.slider->id);
            }
            // Demands exactly one string, so a selector that sent something during the replay
            // would fail here as well as a wrong command.
            EXPECT_EQ(cap.sent, std::vector<std::string>{item.command});
        }
        EXPECT_EQ(listed, everythingSent(*p));
    }
    // Signal 3 x 3 x 8; Preview 13 buttons and 4 x 100 positions; Switch 15 and 99; Audio 3 x 4
    // and 5; Output 22; Other 9.
    EXPECT_EQ(total, 72u + 413 + 114 + 17 + 22 + 9);
    // The whole vocabulary must be as long as the page lists together, 647 items, with strings
    // shared between buttons counted for each of them.
    EXPECT_EQ(vex::vocabulary().size(), total);
}

std::vector<std::string> commands(const std::vector<vex::VocabularyItem>& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.command);
    return out;
}

TEST(Vocabulary, InThePagesOrder) {
    // The control choice changes slowest, then the output, then the input, so the index is 24
    // times the control plus 8 times the output plus the input, all from 0. Index 71 is 48 + 16 +
    // 7, which gives 28*03!.
    const auto signal = vex::pageVocabulary(vex::kSignalPage);
    ASSERT_EQ(signal.size(), 72u);
    // audiovisual PREVIEW, every input; then audiovisual MAIN, ...; audio PIP last.
    EXPECT_EQ(signal[0].command, "01*01!");
    EXPECT_EQ(ids(signal[0].selections), (std::vector<int>{1002, 1021}));
    EXPECT_EQ(signal[0].button->id, 1010);
    EXPECT_EQ(signal[1].command, "02*01!");
    EXPECT_EQ(signal[7].command, "08*01!");
    EXPECT_EQ(signal[8].command, "01*02!");
    EXPECT_EQ(signal[24].command, "11*01!");
    EXPECT_EQ(signal[71].command, "28*03!");
    EXPECT_EQ(ids(signal[71].selections), (std::vector<int>{1019, 1020}));

    const auto audio = vex::pageVocabulary(vex::kAudioPage);
    // The four state-dependent buttons are listed in table order for each target in turn, then the
    // fixed commands follow, also in table order. That is why minus, 85, precedes plus, 84, and
    // 05*08! comes second among the last five.
    EXPECT_EQ(commands(audio),
              (std::vector<std::string>{"85*10!", "84*10!", "87*10!", "86*10!", "85*11!", "84*11!",
                                        "87*11!", "86*11!", "85*12!", "84*12!", "87*12!", "86*12!",
                                        "01*08!", "05*08!", "04*08!", "02*08!", "03*08!"}));

    const auto preview = vex::pageVocabulary(vex::kPreviewPage);
    ASSERT_EQ(preview.size(), 413u);
    EXPECT_EQ(preview[0].command, "33*14!");
    EXPECT_EQ(preview[5].command, "20*20!");
    EXPECT_EQ(preview[5].slider, vex::findSlider(vex::kPreviewPage, 1024));
    // The sliders follow the 13 buttons with 100 positions each, so an index is 13 plus 100 times
    // the slider's place plus the position. Thus 112 is the first slider at 99 and 113 the second
    // at 0.
    EXPECT_EQ(preview[13].command, "01*18!");
    EXPECT_EQ(preview[13].position, 0);
    EXPECT_EQ(preview[112].command, "100*18!");
    EXPECT_EQ(preview[112].position, 99);
    EXPECT_EQ(preview[113].command, "01*19!");
    EXPECT_EQ(preview[412].command, "99*17!");

    const auto output = vex::pageVocabulary(vex::kOutputPage);
    ASSERT_EQ(output.size(), 22u);
    EXPECT_EQ(output[3].command, "08*07!");
    EXPECT_EQ(output[5].command, "08*07!");  // the two buttons that share a string both appear
    EXPECT_EQ(output[21].command, "02*09!");

    const auto all = vex::vocabulary();
    EXPECT_EQ(all.front().command, "01*01!");
    EXPECT_EQ(all.back().command, "09*13!");
}

TEST(NavTable, ColumnShowsEveryPageOnce) {
    auto nav = vex::navButtons();
    ASSERT_EQ(nav.size(), 7u);
    std::set<const PageDef*> shown;
    for (const auto& n : nav)
        if (n.page) {
            // insert reports false for a page already present, so a page shown twice fails here,
            // and the size check after the loop makes sure all six are there.
            EXPECT_TRUE(shown.insert(n.page).second);
        }
    EXPECT_EQ(shown.size(), 6u);
    EXPECT_EQ(nav.back().id, vex::kHostSettingsButtonId);
    EXPECT_EQ(nav.back().face, vex::kHostSettingsFace);
    // The last button opens no page, which is why the loop above skips entries with a null page.
    EXPECT_EQ(nav.back().page, nullptr);
}

// A sink that takes every string whole, none of it (0), all but its last byte, or fails (-1).
enum class Takes { All, Nothing, Part, Fails };

struct ScriptedSink : vex::CommandSink {
    // Set once per test before the press and applied to every call, so a test can play a sink that
    // refuses, cuts short or fails.
    Takes takes = Takes::All;
    std::vector<std::string> offered;
    int sendCommand(std::string_view text) override {
        // Recorded before the result is chosen, so strings that were refused or only partly taken
        // can be checked too.
        offered.emplace_back(text);
        const int size = static_cast<int>(text.size());
        switch (takes) {
            case Takes::All:
                return size;
            case Takes::Nothing:
                return 0;
            case Takes::Part:
                return size - 1;
            case Takes::Fails:
                return -1;
        }
        return size;
    }
};

using Kind = vex::PressOutcome::Kind;

// One press on a fresh page after `before` (presses that only select), and what became of it.
struct OutcomeRow {
    // Also becomes the last part of the test's name, so it has to be unique and use only letters,
    // digits and underscores.
    const char* name;
    const PageDef* page;
    // Each of these presses must come back as Selected, so only ids of selectors belong here.
    std::vector<int> before;
    int id;
    bool slider;  // a slider notification instead of a press
    bool linked;  // false: the page has no sink
    Takes takes;
    Kind kind;
    const char* text;
    // One bit per slot that still lacks a choice. On the signal page bit 0 is the control
    // selection and bit 1 the output source, so 0b011 means both are open and 0b010 only the
    // output.
    unsigned missing;
    // True only if the press altered the choice. Pressing the current selector again gives false,
    // and so does MAIN on a fresh audio page, because init has already chosen it.
    bool changed;
    const char* says;  // vex::outcomeText
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the row's own
// namespace. Without it a failure would print the row as raw bytes.
void PrintTo(const OutcomeRow& row, std::ostream* os) {
    *os << row.name;
}

class PressOutcomes : public testing::TestWithParam<OutcomeRow> {};

TEST_P(PressOutcomes, KindStringMissingChoicesAndWhatIsSaid) {
    const OutcomeRow& row = GetParam();
    vex::SliderPositions pos(*row.page);
    ScriptedSink sink;
    sink.takes = row.takes;
    // A row that is not linked gets a null sink. That is a different case from a sink that
    // refuses: the outcome is Nothing instead of NotSent, and no message is expected.
    vex::PageLogic logic(*row.page, &pos, row.linked ? &sink : nullptr);
    logic.init();
    for (int id : row.before) EXPECT_EQ(logic.press(id).kind, Kind::Selected) << id;
    // Only this last action is judged. A slider row sends the position the page starts with, which
    // is how the switch slider comes to offer 50*15!.
    const vex::PressOutcome outcome = row.slider ? logic.sliderMoved(row.id) : logic.press(row.id);
    EXPECT_EQ(outcome.kind, row.kind);
    // The text is filled in even when the send did not succeed, so a caller can still tell which
    // string was lost. It is empty for selections, incomplete presses and unknown ids.
    EXPECT_EQ(outcome.text, row.text);
    EXPECT_EQ(outcome.missingSlots, row.missing);
    EXPECT_EQ(outcome.selectionChanged, row.changed);
    EXPECT_EQ(vex::outcomeText(*row.page, outcome), row.says);
    // Whatever went to the sink is the outcome's string, offered once.
    if (row.kind == Kind::Sent || row.kind == Kind::NotSent)
        EXPECT_EQ(sink.offered, std::vector<std::string>{row.text});
    else
        EXPECT_TRUE(sink.offered.empty());
}

// The same message is expected whether the sink takes nothing, takes all but the last byte or
// returns -1: anything short of the whole string counts as not sent.
const char* const kNoConnection = "not sent: no connection";

// clang-format off
INSTANTIATE_TEST_SUITE_P(PageLogic, PressOutcomes, testing::Values(
    OutcomeRow{"SignalInputFromStart", &vex::kSignalPage, {}, 1016, false, true, Takes::All,
               Kind::Incomplete, "", 0b011, false,
               "choose a control selection and an output source first"},
    OutcomeRow{"SignalInputAfterVideoOnly", &vex::kSignalPage, {1018}, 1016, false, true,
               Takes::All, Kind::Incomplete, "", 0b010, false, "choose an output source first"},
    OutcomeRow{"SignalInputAfterMainOnly", &vex::kSignalPage, {1022}, 1010, false, true,
               Takes::All, Kind::Incomplete, "", 0b001, false, "choose a control selection first"},
    OutcomeRow{"SignalInputWithBoth", &vex::kSignalPage, {1018, 1022}, 1016, false, true,
               Takes::All, Kind::Sent, "18*02!", 0, false, ""},
    OutcomeRow{"SignalInputRefused", &vex::kSignalPage, {1018, 1022}, 1016, false, true,
               Takes::Nothing, Kind::NotSent, "18*02!", 0, false, kNoConnection},
    OutcomeRow{"SignalInputTakenInPart", &vex::kSignalPage, {1002, 1020}, 1013, false, true,
               Takes::Part, Kind::NotSent, "04*03!", 0, false, kNoConnection},
    OutcomeRow{"SignalInputSendFailed", &vex::kSignalPage, {1019, 1021}, 1008, false, true,
               Takes::Fails, Kind::NotSent, "25*01!", 0, false, kNoConnection},
    OutcomeRow{"SignalFirstChoice", &vex::kSignalPage, {}, 1018, false, true, Takes::All,
               Kind::Selected, "", 0, true, ""},
    OutcomeRow{"SignalSameChoiceAgain", &vex::kSignalPage, {1018}, 1018, false, true, Takes::All,
               Kind::Selected, "", 0, false, ""},
    OutcomeRow{"SignalOtherChoice", &vex::kSignalPage, {1018}, 1019, false, true, Takes::All,
               Kind::Selected, "", 0, true, ""},
    OutcomeRow{"AudioMainIsChosenAtStart", &vex::kAudioPage, {}, 1019, false, true, Takes::All,
               Kind::Selected, "", 0, false, ""},
    OutcomeRow{"AudioSource", &vex::kAudioPage, {}, 1020, false, true, Takes::All,
               Kind::Selected, "", 0, true, ""},
    OutcomeRow{"AudioPlusOnMain", &vex::kAudioPage, {}, 1023, false, true, Takes::All,
               Kind::Sent, "84*10!", 0, false, ""},
    OutcomeRow{"AudioPlusRefused", &vex::kAudioPage, {1021}, 1023, false, true, Takes::Nothing,
               Kind::NotSent, "84*12!", 0, false, kNoConnection},
    OutcomeRow{"OutputCommand", &vex::kOutputPage, {}, 1031, false, true, Takes::All,
               Kind::Sent, "10*07!", 0, false, ""},
    OutcomeRow{"SwitchSliderRefused", &vex::kSwitchPage, {}, 1023, true, true, Takes::Nothing,
               Kind::NotSent, "50*15!", 0, false, kNoConnection},
    OutcomeRow{"NotAButtonOfThePage", &vex::kOtherPage, {}, 4242, false, true, Takes::All,
               Kind::Nothing, "", 0, false, ""},
    OutcomeRow{"NotASliderOfThePage", &vex::kSwitchPage, {}, 4242, true, true, Takes::All,
               Kind::Nothing, "", 0, false, ""},
    OutcomeRow{"CommandWithoutSink", &vex::kOtherPage, {}, 1016, false, false, Takes::All,
               Kind::Nothing, "", 0, false, ""}),
    [](const testing::TestParamInfo<OutcomeRow>& info) { return std::string(info.param.name); });
// clang-format on

}  // namespace
