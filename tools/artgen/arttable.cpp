/*
 * Turns the program's tables of navigation buttons, pages and sliders into one list of images to
 * draw, adding the sizes, styles and printed lettering kept here. pageArts() pairs each page with
 * its artwork, and allResources() walks the buttons and then the sliders to collect faces, bitmaps
 * and the icon. Tables that disagree do not stop it: each problem is appended to the error text,
 * so a caller has to look at that text as well as at the list.
 */
#include "tools/artgen/arttable.h"

#include <algorithm>
#include <map>
#include <set>

namespace vex::artgen {
namespace {

constexpr Tone H = Tone::Heading;
constexpr Tone S = Tone::SubLabel;
constexpr Tone O = Tone::OrangeLabel;

// Faces that differ from their page's ordinary pill.
struct FaceOverride {
    // Matched against the face number of page buttons in allResources(); navigation faces do not
    // pass through this table.
    int face;
    Style style;
    int w, h;
};
// clang-format off
constexpr FaceOverride kFaceOverrides[] = {
    {200, Style::PillOrange,    118, 45},  // View Effect
    {252, Style::CircleMinus,    39, 39},  // step buttons
    {253, Style::CirclePlus,     39, 39},
    {223, Style::CircleMinus,    44, 44},  // volume
    {222, Style::CirclePlus,     44, 44},
    {235, Style::CircleSpeaker,  46, 47},  // sound on
    {234, Style::CircleMute,     46, 47},  // mute
};
// clang-format on

constexpr int kNavW = 216, kNavH = 57;
constexpr int kHouseSize = 80;
constexpr int kPageW = 560, kPageH = 480;
constexpr int kWelcomeW = 800, kWelcomeH = 480;
// The one thumb bitmap that gets drawn; allResources() reports a slider that names another.
constexpr int kThumb = 251;
constexpr int kThumbW = 13, kThumbH = 25;
constexpr int kIconSize = 256;

// Channel bitmap sizes; each is cut from its page where its slider stands.
struct ChannelSize {
    // The id is compared with a slider's channel. A channel without a row here is reported and
    // left out of the list, so a slider with a new channel needs a new row.
    int id, w, h;
};
// clang-format off
constexpr ChannelSize kChannels[] = {
    {254, 299, 28},
    {257, 300, 29},
    {255, 298, 30},
    {256, 298, 30},
    {250, 365, 30},
};
// clang-format on

Resource makeResource(Folder folder, int id, int w, int h, Style style, std::string label = {},
                      Wrap wrap = Wrap::Auto) {
    Resource r;
    r.folder = folder, r.id = id, r.w = w, r.h = h, r.style = style;
    // The whole image counts as shown at first; addFace narrows this for faces, and bitmaps and
    // the icon keep it.
    r.shownW = w, r.shownH = h;
    r.label = std::move(label);
    r.wrap = wrap;
    return r;
}

}  // namespace

// Built on the first call and kept until the program ends, so pointers from findPageArt stay
// usable. The mark texts are more than decoration: allResources() compares them letter for letter
// with the group names of the page's buttons, so the two have to change together.
const std::vector<PageArt>& pageArts() {
    // clang-format off
    static const std::vector<PageArt> kPages = {
        {.page = &vex::kSignalPage, .faceW = 98, .faceH = 44, .wrap = Wrap::Auto,
         .marks = {
             {"CONTROL SELECTION", 49, 68, 86, H},
             {"OUTPUT SOURCE", 50, 158, 176, H},
             {"INPUT SOURCE", 51, 265, 283, H},
         }},
        {.page = &vex::kPreviewPage, .faceW = 98, .faceH = 44, .wrap = Wrap::Auto,
         .marks = {
             {"SIZE", 53, 52, 70, H},
             {"H-SIZE", 57, 87, 0, S},
             {"V-SIZE", 57, 135, 0, S},
             {"POSITION", 53, 163, 181, H},
             {"H-POS", 58, 197, 0, S},
             {"V-POS", 59, 248, 0, S},
             {"BORDER", 53, 278, 296, H},
             {"BORDER COLOR", 53, 362, 380, H},
         }},
        {.page = &vex::kSwitchPage, .faceW = 156, .faceH = 44, .wrap = Wrap::Single,
         .marks = {
             {"TRANSITION EFFECT", 53, 56, 74, H},
             {"SPEED", 51, 351, 369, H},
             {"SLOW", 43, 395, 0, S},
             {"FAST", 454, 395, 0, S},
         }},
        {.page = &vex::kOutputPage, .faceW = 98, .faceH = 44, .wrap = Wrap::Single,
         .twoLine = {"single screen", "to enlarge"},
         .breakBefore = "to enlarge",
         .marks = {
             {"DISPALY SELECTION", 54, 54, 69, H},
             {"PIP WINDOW", 53, 194, 209, H},
             {"OUTPUT RESOLUTION", 53, 321, 335, H},
         },
         .extraRules = {264},
         // "PIP" to "PIP to enlarge"; "dual screen" to both other "to enlarge" buttons.
         .lines = {
             {130, 114, 130, 145},
             {405, 114, 405, 145},
             {272, 125, 405, 125},
             {272, 126, 272, 145},
         }},
        {.page = &vex::kOtherPage, .faceW = 98, .faceH = 44, .wrap = Wrap::Auto,
         .marks = {
             {"OTHER INSTRUCTIONS", 47, 87, 105, H},
             {"READ AND WRITE EDID", 48, 243, 261, H},
             {"PROJECTOR BACKGROUND COLOR", 48, 340, 358, H},
         }},
        {.page = &vex::kAudioPage, .faceW = 98, .faceH = 44, .wrap = Wrap::Auto,
         .marks = {
             {"VOLUME", 54, 78, 96, H},
             {"VOLUME SETTING", 54, 187, 205, H},
             {"VOL-", 68, 226, 0, O},
             {"VOL+", 282, 226, 0, O},
             {"OSD MENU", 54, 292, 310, H},
         }},
    };
    // clang-format on
    return kPages;
}

// Gives null when no page has this background bitmap.
const PageArt* findPageArt(int background) {
    for (const PageArt& p : pageArts())
        if (p.page->background == background) return &p;
    return nullptr;
}

std::vector<Resource> allResources(std::string* error) {
    std::vector<Resource> out;
    std::map<int, size_t> indexOf;  // face number -> its place in `out`
    // Appends one line per problem and lets the work go on, so a single run reports them all; with
    // a null error the messages are dropped.
    auto fail = [&](const std::string& msg) {
        if (error) *error += msg + "\n";
    };
    // A face used by several buttons is drawn once, inside the part the smallest of them shows.
    auto addFace = [&](Resource r, const vex::Rect& button) {
        // For example, a 98 by 44 face on a button of 90 by 50 shows 90 by 44; a second button of
        // 95 by 40 then narrows that to 90 by 40.
        r.shownW = std::min(r.w, button.w);
        r.shownH = std::min(r.h, button.h);
        auto [it, fresh] = indexOf.emplace(r.id, out.size());
        if (!fresh) {
            // The first button to use a face settles its size, style and wrapping. Later ones only
            // narrow the shown part, and a different label is reported while the first one stays.
            Resource& first = out[it->second];
            if (first.label != r.label)
                fail("face " + std::to_string(r.id) + " has two labels: \"" + first.label +
                     "\" and \"" + r.label + "\"");
            first.shownW = std::min(first.shownW, r.shownW);
            first.shownH = std::min(first.shownH, r.shownH);
            return;
        }
        out.push_back(std::move(r));
    };

    for (const vex::NavButtonDef& n : vex::navButtons()) {
        // The host settings button gets a square picture without a label, and the continue passes
        // over the alternate face.
        if (n.id == vex::kHostSettingsButtonId) {
            addFace(makeResource(Folder::Png, n.face, kHouseSize, kHouseSize, Style::House),
                    n.px());
            continue;
        }
        addFace(
            makeResource(Folder::Png, n.face, kNavW, kNavH, Style::NavFace, n.label, Wrap::Single),
            n.px());
        // An alternate face number of 0 means that the button has none.
        if (n.alternateFace)
            addFace(makeResource(Folder::Png, n.alternateFace, kNavW, kNavH, Style::NavAlternate,
                                 n.label, Wrap::Single),
                    n.px());
    }

    for (const PageArt& art : pageArts()) {
        // The texts this background prints. A button that names a group outside this set is
        // reported but still gets its face; one without a group is not checked.
        std::set<std::string> printed;
        for (const Mark& m : art.marks) printed.insert(m.text);
        for (const vex::ButtonDef& b : art.page->buttons) {
            if (b.group && !printed.count(b.group))
                fail(std::string(art.page->name) + " page button " + std::to_string(b.id) +
                     " stands under \"" + b.group + "\", which its background does not print");
            Resource r = makeResource(Folder::Png, b.face, art.faceW, art.faceH, Style::Pill,
                                      b.label, art.wrap);
            // An override replaces the style and the page's face size but keeps the label: face
            // 200 becomes a 118 by 45 orange pill.
            for (const FaceOverride& o : kFaceOverrides)
                if (o.face == b.face) {
                    r.style = o.style;
                    r.w = o.w;
                    r.h = o.h;
                }
            // Part of a label is enough for a match: on the output page, whose wrapping is
            // otherwise Single, any label containing "to enlarge" takes two lines. A line break in
            // the label does the same on every page.
            for (const std::string& t : art.twoLine)
                if (r.label.find(t) != std::string::npos) r.wrap = Wrap::Two;
            if (r.label.find('\n') != std::string::npos) r.wrap = Wrap::Two;
            r.breakBefore = art.breakBefore;
            addFace(std::move(r), b.px());
        }
    }

    // Orders the faces alone, as the bitmaps are appended later in their own order. The positions
    // in indexOf no longer hold after this, so addFace must not be called again.
    std::sort(out.begin(), out.end(),
              [](const Resource& a, const Resource& b) { return a.id < b.id; });

    std::vector<Resource> bitmaps;
    bitmaps.push_back(
        makeResource(Folder::Bitmap, vex::kWelcomeBitmap, kWelcomeW, kWelcomeH, Style::Welcome));
    for (const PageArt& art : pageArts())
        bitmaps.push_back(makeResource(Folder::Bitmap, art.page->background, kPageW, kPageH,
                                       Style::PageBackground));
    std::set<int> channelsDone;
    bool thumbUsed = false;
    for (const PageArt& art : pageArts()) {
        for (const vex::SliderDef& s : art.page->sliders) {
            thumbUsed = thumbUsed || s.thumb == kThumb;
            // A wrong thumb is only reported; the slider's channel is still handled below.
            if (s.thumb != kThumb)
                fail("slider " + std::to_string(s.id) + " uses thumb " + std::to_string(s.thumb));
            const ChannelSize* size = nullptr;
            for (const ChannelSize& c : kChannels)
                if (c.id == s.channel) size = &c;
            if (!size) {
                fail("slider " + std::to_string(s.id) + " uses channel " +
                     std::to_string(s.channel) + " of unknown size");
                continue;
            }
            // A channel shared by several sliders is made once, from the page and position of the
            // first slider that uses it.
            if (!channelsDone.insert(s.channel).second) continue;
            Resource r = makeResource(Folder::Bitmap, s.channel, size->w, size->h, Style::Channel);
            // The channel is cut from this background, which has to be drawn first. The page
            // backgrounds were all added before this loop, so drawing in list order meets that
            // need.
            r.sourceBitmap = art.page->background;
            r.source = s.px();
            bitmaps.push_back(r);
        }
    }
    // The thumb is added to the list even when this is reported.
    if (!thumbUsed) fail("no slider uses the thumb");
    bitmaps.push_back(makeResource(Folder::Bitmap, kThumb, kThumbW, kThumbH, Style::Thumb));
    out.insert(out.end(), bitmaps.begin(), bitmaps.end());

    out.push_back(makeResource(Folder::Icon, vex::kAppIcon, kIconSize, kIconSize, Style::AppIcon));
    return out;
}

}  // namespace vex::artgen
