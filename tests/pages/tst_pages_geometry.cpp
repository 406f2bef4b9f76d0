// Every control's pixel rectangle, as the panel has always placed it: a literal table generated
// once from the tables' dialog-unit rectangles and the pixels they were drawn at, checked against
// what pages/core computes now. A row that moves by one pixel fails here.
#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <set>
#include <string>

#include "pages/core/dialogunits.h"
#include "pages/core/navtable.h"
#include "pages/core/pagetable.h"

namespace {

// "nav" for the navigation column, else the page's name; the control's id; its pixels.
struct Row {
    // Picks the table to search: "nav" is tested for first, and anything else goes to findPage, so
    // it must match a page's name exactly.
    const char* page;
    // Unique only within its page: 1008 stands in signal, preview and switch, so lookups and the
    // duplicate check use page and id together.
    int id;
    // Left, top, width and height, not a right and bottom edge: {89, 93, 96, 40} ends at x = 185.
    vex::Rect px;
};

// clang-format off
const Row kRows[] = {
    {"signal", 1002, {89, 93, 96, 40}},
    {"signal", 1018, {219, 91, 96, 41}},
    {"signal", 1019, {357, 91, 96, 41}},
    {"signal", 1020, {357, 184, 96, 40}},
    {"signal", 1021, {89, 184, 96, 40}},
    {"signal", 1022, {219, 184, 96, 40}},
    {"signal", 1010, {38, 297, 96, 41}},
    {"signal", 1011, {155, 297, 96, 41}},
    {"signal", 1012, {273, 297, 96, 41}},
    {"signal", 1013, {396, 297, 96, 41}},
    {"signal", 1008, {36, 349, 96, 41}},
    {"signal", 1014, {155, 349, 96, 41}},
    {"signal", 1015, {273, 349, 96, 41}},
    {"signal", 1016, {396, 349, 96, 41}},
    {"preview", 1003, {90, 307, 96, 41}},
    {"preview", 1004, {374, 309, 96, 40}},
    {"preview", 1005, {89, 392, 96, 40}},
    {"preview", 1006, {228, 393, 96, 41}},
    {"preview", 1007, {374, 393, 96, 41}},
    {"preview", 1008, {108, 72, 42, 40}},
    {"preview", 1009, {432, 72, 42, 40}},
    {"preview", 1010, {108, 122, 42, 41}},
    {"preview", 1011, {432, 122, 42, 41}},
    {"preview", 1012, {108, 185, 42, 41}},
    {"preview", 1013, {432, 185, 42, 41}},
    {"preview", 1014, {108, 232, 42, 41}},
    {"preview", 1015, {432, 232, 42, 41}},
    {"preview", 1024, {156, 78, 270, 28}},
    {"preview", 1025, {156, 130, 270, 28}},
    {"preview", 1026, {156, 192, 270, 27}},
    {"preview", 1027, {156, 237, 270, 28}},
    {"switch", 1008, {26, 83, 154, 41}},
    {"switch", 1009, {192, 83, 155, 41}},
    {"switch", 1010, {359, 83, 154, 41}},
    {"switch", 1011, {26, 132, 154, 40}},
    {"switch", 1012, {192, 132, 155, 40}},
    {"switch", 1013, {359, 132, 154, 40}},
    {"switch", 1014, {26, 182, 154, 41}},
    {"switch", 1015, {192, 182, 155, 41}},
    {"switch", 1016, {359, 182, 154, 41}},
    {"switch", 1017, {26, 234, 154, 41}},
    {"switch", 1022, {192, 234, 155, 41}},
    {"switch", 1019, {359, 234, 154, 41}},
    {"switch", 1018, {26, 286, 154, 41}},
    {"switch", 1020, {192, 286, 155, 41}},
    {"switch", 1021, {377, 306, 118, 40}},
    {"switch", 1023, {86, 384, 360, 27}},
    {"audio", 1019, {81, 112, 96, 41}},
    {"audio", 1020, {213, 112, 96, 41}},
    {"audio", 1021, {344, 112, 96, 41}},
    {"audio", 1022, {117, 216, 45, 41}},
    {"audio", 1023, {206, 216, 40, 41}},
    {"audio", 1024, {338, 216, 42, 41}},
    {"audio", 1025, {426, 216, 41, 41}},
    {"audio", 1026, {74, 320, 96, 41}},
    {"audio", 1029, {347, 320, 96, 41}},
    {"audio", 1028, {212, 345, 96, 40}},
    {"audio", 1027, {74, 367, 96, 41}},
    {"audio", 1030, {347, 367, 96, 41}},
    {"output", 1025, {86, 75, 96, 40}},
    {"output", 1026, {225, 75, 96, 40}},
    {"output", 1027, {363, 75, 96, 40}},
    {"output", 1028, {87, 143, 96, 41}},
    {"output", 1029, {227, 143, 96, 41}},
    {"output", 1030, {363, 143, 96, 41}},
    {"output", 1010, {39, 218, 96, 40}},
    {"output", 1011, {159, 216, 96, 41}},
    {"output", 1012, {284, 216, 96, 41}},
    {"output", 1031, {408, 216, 96, 41}},
    {"output", 1013, {39, 267, 96, 40}},
    {"output", 1014, {159, 267, 96, 40}},
    {"output", 1015, {284, 267, 96, 40}},
    {"output", 1016, {408, 267, 96, 40}},
    {"output", 1017, {41, 340, 96, 40}},
    {"output", 1018, {161, 340, 96, 40}},
    {"output", 1019, {287, 340, 96, 40}},
    {"output", 1020, {410, 340, 96, 40}},
    {"output", 1021, {41, 392, 96, 40}},
    {"output", 1022, {161, 392, 96, 40}},
    {"output", 1023, {287, 392, 96, 40}},
    {"output", 1024, {410, 392, 96, 40}},
    {"other", 1014, {80, 119, 96, 40}},
    {"other", 1013, {212, 119, 96, 40}},
    {"other", 1016, {348, 120, 96, 41}},
    {"other", 1015, {80, 184, 96, 40}},
    {"other", 1017, {80, 271, 96, 41}},
    {"other", 1018, {212, 271, 96, 41}},
    {"other", 1019, {348, 270, 96, 40}},
    {"other", 1020, {80, 371, 96, 40}},
    {"other", 1021, {348, 369, 96, 41}},
    {"nav", 1000, {26, 39, 216, 56}},
    {"nav", 1003, {26, 100, 217, 56}},
    {"nav", 1002, {26, 159, 217, 56}},
    {"nav", 1004, {26, 219, 217, 56}},
    {"nav", 1005, {26, 280, 217, 56}},
    {"nav", 1001, {26, 341, 217, 56}},
    {"nav", 1006, {77, 408, 74, 61}},
};
// clang-format on

bool operator==(const vex::Rect& a, const vex::Rect& b) {
    // Exact, with no tolerance. It lives outside namespace vex, where EXPECT_EQ's templates would
    // not find it by argument-dependent lookup, so the tests apply == themselves inside
    // EXPECT_TRUE.
    return a.x == b.x && a.y == b.y && a.w == b.w && a.h == b.h;
}

// Gives a failure message its numbers, as EXPECT_TRUE alone reports just true or false: {89, 93,
// 96, 40} reads "89,93 96x40".
std::string text(const vex::Rect& r) {
    return std::to_string(r.x) + "," + std::to_string(r.y) + " " + std::to_string(r.w) + "x" +
           std::to_string(r.h);
}

// The rectangle the panel places the control at, as pages/core computes it.
std::optional<vex::Rect> placed(const Row& row) {
    // The page is a C string, so == would compare addresses instead of characters.
    if (std::strcmp(row.page, "nav") == 0) {
        for (const vex::NavButtonDef& n : vex::navButtons())
            if (n.id == row.id) return n.px();
        // An id missing from the column ends the search here; "nav" is never looked up as a page.
        return std::nullopt;
    }
    const vex::PageDef* page = vex::findPage(row.page);
    // An unknown page name becomes an empty result, which the caller reports as a failure, instead
    // of a null dereference below.
    if (!page) return std::nullopt;
    // Buttons are tried before sliders, so an id present in both would give the button's
    // rectangle. Preview's 1024 is found by the second lookup.
    if (const vex::ButtonDef* b = vex::findButton(*page, row.id)) return b->px();
    if (const vex::SliderDef* s = vex::findSlider(*page, row.id)) return s->px();
    return std::nullopt;
}

TEST(PageGeometry, EveryControlKeepsItsPixels) {
    for (const Row& row : kRows) {
        // Adds the page and id, such as "signal 1002", to any failure in this pass; without it a
        // failed assertion would not say which row it came from.
        SCOPED_TRACE(std::string(row.page) + " " + std::to_string(row.id));
        const std::optional<vex::Rect> got = placed(row);
        // Leaves the whole test at the first row that names no control, since dereferencing an
        // empty optional below is undefined.
        ASSERT_TRUE(got.has_value());
        // A mismatch does not stop the loop, so one run lists every row that moved.
        EXPECT_TRUE(*got == row.px) << text(*got) << " instead of " << text(row.px);
    }
}

// Compares just the number of distinct rows with the number of controls. A row with a wrong id
// could still pass here, but it fails in the test above; the two together tie the rows to the
// controls one to one.
TEST(PageGeometry, TheTableNamesEveryControlOnce) {
    std::set<std::string> rows;
    // insert's second is false when the key is already there, so a repeated row is reported by
    // name.
    for (const Row& row : kRows)
        EXPECT_TRUE(rows.insert(std::string(row.page) + " " + std::to_string(row.id)).second)
            << row.page << " " << row.id;
    // The navigation buttons belong to no PageDef, so they are counted separately from the pages.
    std::size_t controls = vex::navButtons().size();
    for (const vex::PageDef* page : vex::allPages())
        controls += page->buttons.size() + page->sliders.size();
    // A control added to a page or to the navigation column without a row here makes the right
    // side larger.
    EXPECT_EQ(rows.size(), controls);
}

// Edges round half away from zero, each on its own: 59 * 1.5 = 88.5 gives 89, and the right edge
// (59 + 64) * 1.5 = 184.5 gives 185, so the width is 96.
TEST(PageGeometry, EdgesRoundHalfAwayFromZero) {
    EXPECT_TRUE(vex::dialogUnitRect({59, 57, 64, 25}, vex::kSmallFontScale) ==
                (vex::Rect{89, 93, 96, 40}));
    // Negative edges go away from zero too: -1 * 1.5 = -1.5 gives -2 and the right edge 1 * 1.5 =
    // 1.5 gives 2, so the width is 4, where rounding 2 * 1.5 would give 3.
    EXPECT_TRUE(vex::dialogUnitRect({-1, -1, 2, 2}, vex::kSmallFontScale) ==
                (vex::Rect{-2, -2, 4, 4}));
    // The opposite case: edges 22 and 24 land on 39 and 42, so the size is 3. Reaching 39 from 22
    // takes a factor of at least 1.75, so a size of 2 scaled by itself would round to 4.
    EXPECT_TRUE(vex::dialogUnitRect({22, 22, 2, 2}, vex::kMainScale) == (vex::Rect{39, 39, 3, 3}));
}

}  // namespace
