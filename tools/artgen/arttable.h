// The tables vex640-artgen draws from: every resource the panel embeds, with its number, size,
// style and label. Labels come from the page and navigation tables; only what those tables do not
// hold (the printed headings of the page backgrounds, face styles and sizes) is written down here.
#pragma once

#include <string>
#include <vector>

#include "pages/core/navtable.h"
#include "pages/core/pagetable.h"

namespace vex::artgen {

enum class Folder { Png, Bitmap, Icon };

enum class Style {
    Pill,         // translucent white pill, white label
    PillOrange,   // the same with an orange label
    CircleMinus,  // circle of the pill style with a white symbol
    CirclePlus,
    CircleSpeaker,  // speaker with sound waves
    CircleMute,     // speaker struck through
    NavFace,        // navigation face: pill, dark lens, label in capitals
    NavAlternate,   // the same filled blue, arrow tab at its right end
    House,          // Host Settings face
    PageBackground,
    Welcome,
    Channel,  // slider channel cut from its page background
    Thumb,
    AppIcon,
};

enum class Wrap {
    Auto,    // one line if it fits, else two
    Single,  // always one line (shrinks to fit)
    Two,     // always two lines
};

struct Resource {
    Folder folder;
    int id;
    int w, h;
    // Faces: the top-left part of the image their buttons show (the smallest button using the
    // face); everything drawn must stand inside it. The whole image for the other resources.
    int shownW, shownH;
    Style style;
    std::string label;  // faces; "\n" separates two lines
    Wrap wrap = Wrap::Auto;
    std::string breakBefore;  // two-line labels: the second line starts with this, when present
    int sourceBitmap = 0;     // channel: the page background it is cut from
    vex::Rect source{};       // channel: the slider's rectangle on that page
};

enum class Tone { Heading, SubLabel, OrangeLabel };

// A text printed on a page background; (x, y) is the top-left of its capitals.
struct Mark {
    const char* text;
    int x, y;
    int ruleY;  // the rule under a heading; 0 = none
    Tone tone;
};

// A 1 px orange line, inclusive ends; horizontal or vertical.
struct Line {
    int x0, y0, x1, y1;
};

struct PageArt {
    const vex::PageDef* page;
    int faceW, faceH;                    // size of the page's ordinary faces
    Wrap wrap;                           // how the page's ordinary labels may wrap
    std::vector<std::string> twoLine{};  // labels holding one of these go on two lines
    std::string breakBefore{};           // where those labels break, when present
    std::vector<Mark> marks;
    std::vector<int> extraRules{};  // rules without a heading of their own
    std::vector<Line> lines{};      // orange connector lines
};

// What each page's artwork needs, in the order Signal (background 155), Preview (173),
// Switch (175), Output (176), Other (177), Audio (178).
const std::vector<PageArt>& pageArts();
// The page whose background has this number; null if none.
const PageArt* findPageArt(int background);

// Every resource, in the order faces, bitmaps, icon. Reports inconsistencies between the tables
// (a face with two different labels, a button under a heading no background prints) in *error.
std::vector<Resource> allResources(std::string* error);

// Panels of the page backgrounds and of the welcome picture (inclusive corners).
constexpr vex::Rect kPagePanel{8, 38, 523 - 8 + 1, 442 - 38 + 1};
constexpr vex::Rect kWelcomePanel{248, 38, 763 - 248 + 1, 442 - 38 + 1};
constexpr int kRuleX0 = 66;
constexpr int kRuleX1 = 465;

}  // namespace vex::artgen
