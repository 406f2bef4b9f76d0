// The panel and vex640ctl put the same bytes on the wire for the same button: for every button
// and every state of every page, a press through the page logic and a DeviceLink reaches one
// loopback listener, `vex640ctl press` with the button's label another, and the streams match.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "link/commandstring.h"
#include "link/devicelink.h"
#include "pages/core/pagelogic.h"
#include "pages/core/pagetable.h"
#include "tests/ctl/ctltestsupport.h"

using namespace ctltest;

namespace {

// A label as the command line writes it: on one line, and with its heading in front where the
// page prints the same label on several buttons (the Preview page's minus and plus).
std::string commandLineName(const vex::PageDef& page, const vex::ButtonDef& b) {
    std::string label = b.label;
    for (char& c : label)
        if (c == '\n') c = ' ';
    int same = 0;
    for (const auto& other : page.buttons) same += std::string(other.label) == b.label;
    return same > 1 ? std::string(b.group) + " " + label : label;
}

// The panel side: presses ids on a fresh page whose sink is a DeviceLink to the listener's port.
std::string panelBytes(const vex::PageDef& page, const std::vector<int>& ids,
                       CapturedDevice& device) {
    vex::DeviceLink link;
    EXPECT_TRUE(link.openClient("127.0.0.1", device.portText()));
    vex::SliderPositions sliders(page);
    vex::PageLogic logic(page, &sliders, &link);
    logic.init();
    for (int id : ids) logic.press(id);
    link.closeLink();
    const auto streams = device.collect(1);
    EXPECT_EQ(streams.size(), 1u);
    return streams.empty() ? std::string() : streams[0];
}

std::string ctlBytes(const vex::PageDef& page, const std::vector<std::string>& labels,
                     CapturedDevice& device) {
    std::vector<std::string> args = {"press", page.name};
    args.insert(args.end(), labels.begin(), labels.end());
    const RunResult r = runInProcess(loopback(device.portText(), args));
    EXPECT_EQ(r.status, 0) << r.err;
    const auto streams = device.collect(r.status == 0 ? 1 : 0);
    EXPECT_EQ(streams.size(), r.status == 0 ? 1u : 0u);
    return streams.empty() ? std::string() : streams[0];
}

// Every button of the page, once per combination of the selectors of each state slot.
void checkEveryPress(const vex::PageDef& page) {
    std::map<int, std::vector<const vex::ButtonDef*>> selectors;
    for (const auto& b : page.buttons)
        if (b.kind == vex::ButtonKind::Selector) selectors[b.slot].push_back(&b);
    std::vector<std::vector<const vex::ButtonDef*>> rows;
    for (auto& [slot, row] : selectors) rows.push_back(row);

    CapturedDevice panelSide, ctlSide;
    int compared = 0;
    for (const auto& b : page.buttons) {
        if (b.kind == vex::ButtonKind::Selector) continue;
        const bool stateful = b.kind == vex::ButtonKind::StateDependent;
        std::vector<std::size_t> pick(stateful ? rows.size() : 0, 0);
        for (;;) {
            std::vector<int> ids;
            std::vector<std::string> labels;
            for (std::size_t r = 0; r < pick.size(); ++r) {
                ids.push_back(rows[r][pick[r]]->id);
                labels.push_back(commandLineName(page, *rows[r][pick[r]]));
            }
            ids.push_back(b.id);
            labels.push_back(commandLineName(page, b));

            const std::string panel = panelBytes(page, ids, panelSide);
            const std::string ctl = ctlBytes(page, labels, ctlSide);
            std::string context = std::string(page.name) + ":";
            for (const auto& l : labels) context += " [" + l + "]";
            EXPECT_TRUE(vex::isWellFormedCommand(panel)) << context << " panel sent " << panel;
            EXPECT_EQ(ctl, panel) << context;
            ++compared;

            std::size_t r = pick.size();
            while (r > 0 && ++pick[r - 1] == rows[r - 1].size()) pick[--r] = 0;
            if (r == 0) break;
        }
    }
    EXPECT_GT(compared, 0);
}

TEST(PanelAndCtl, Signal) {
    checkEveryPress(vex::kSignalPage);
}
TEST(PanelAndCtl, Preview) {
    checkEveryPress(vex::kPreviewPage);
}
TEST(PanelAndCtl, Switch) {
    checkEveryPress(vex::kSwitchPage);
}
TEST(PanelAndCtl, Audio) {
    checkEveryPress(vex::kAudioPage);
}
TEST(PanelAndCtl, Output) {
    checkEveryPress(vex::kOutputPage);
}
TEST(PanelAndCtl, Other) {
    checkEveryPress(vex::kOtherPage);
}

TEST(PanelAndCtl, SignalAndAudioCountEveryState) {
    // 3 control selections x 3 outputs x 8 inputs; 3 targets x 4 volume buttons.
    int inputs = 0;
    for (const auto& b : vex::kSignalPage.buttons)
        inputs += b.kind == vex::ButtonKind::StateDependent;
    EXPECT_EQ(inputs, 8);
    const RunResult r = runInProcess({"list", "signal"});
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 72);
    const RunResult a = runInProcess({"list", "audio"});
    EXPECT_EQ(std::count(a.out.begin(), a.out.end(), '\n'), 12 + 5);
}

// Each page's buttons pressed in table order in one run: selectors carry over as on the page.
TEST(PanelAndCtl, WholePagesInOneRun) {
    CapturedDevice panelSide, ctlSide;
    for (const vex::PageDef* page : vex::allPages()) {
        std::vector<int> ids;
        std::vector<std::string> labels;
        for (const auto& b : page->buttons) {
            ids.push_back(b.id);
            labels.push_back(commandLineName(*page, b));
        }
        const std::string panel = panelBytes(*page, ids, panelSide);
        EXPECT_FALSE(panel.empty()) << page->name;
        EXPECT_EQ(ctlBytes(*page, labels, ctlSide), panel) << page->name;
    }
}

// Every value of every slider: the page's value command for each position, against `set`.
TEST(PanelAndCtl, EverySliderValue) {
    struct Named {
        const char* name;
        const vex::PageDef* page;
        int id;
        int first, last;  // wire values
    };
    const Named sliders[] = {
        {"pip-h-size", &vex::kPreviewPage, 1024, 1, 100},
        {"pip-v-size", &vex::kPreviewPage, 1025, 1, 100},
        {"pip-h-pos", &vex::kPreviewPage, 1026, 0, 99},
        {"pip-v-pos", &vex::kPreviewPage, 1027, 0, 99},
        {"speed", &vex::kSwitchPage, 1023, 1, 99},
    };
    CapturedDevice panelSide, ctlSide;
    for (const Named& n : sliders) {
        const vex::SliderDef* def = vex::findSlider(*n.page, n.id);
        ASSERT_NE(def, nullptr) << n.name;
        EXPECT_EQ(def->min + def->valueOffset, n.first) << n.name;
        EXPECT_EQ(def->max + def->valueOffset, n.last) << n.name;

        vex::DeviceLink link;
        ASSERT_TRUE(link.openClient("127.0.0.1", panelSide.portText()));
        vex::SliderPositions positions(*n.page);
        vex::PageLogic logic(*n.page, &positions, &link);
        std::vector<std::string> args = {"set"};
        for (int v = n.first; v <= n.last; ++v) {
            positions.setSliderPosition(n.id, v - def->valueOffset);
            logic.sliderMoved(n.id);
            args.push_back(n.name);
            args.push_back(std::to_string(v));
        }
        link.closeLink();
        const auto panel = panelSide.collect(1);

        const RunResult r = runInProcess(loopback(ctlSide.portText(), args));
        EXPECT_EQ(r.status, 0) << r.err;
        const auto ctl = ctlSide.collect(1);
        ASSERT_EQ(panel.size(), 1u);
        ASSERT_EQ(ctl.size(), 1u);
        EXPECT_EQ(ctl[0], panel[0]) << n.name;
        EXPECT_EQ(panel[0].size(), 6u * (n.last - n.first + 1) + (n.last == 100 ? 1 : 0)) << n.name;
    }
}

}  // namespace

int main(int argc, char** argv) {
    return ctltest::runTestsInLoopbackHome(argc, argv);
}
