// The panel and vex640ctl put the same bytes on the wire for the same button: for every button
// and every state of every page, a press through the page logic and SendCommand reaches one
// loopback listener, `vex640ctl press` with the button's label another, and the streams match.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "CtlTestSupport.h"
#include "link/CommandString.h"
#include "link/SocketManager.h"
#include "pages/core/PageLogic.h"
#include "pages/core/PageTable.h"

using namespace ctltest;

namespace {

// A label as the command line writes it: on one line, and with its heading in front where the
// page prints the same label on several buttons (the Preview page's minus and plus).
std::string CommandLineName(const vex::PageDef& page, const vex::ButtonDef& b) {
    std::string label = b.label;
    for (char& c : label)
        if (c == '\n') c = ' ';
    int same = 0;
    for (const auto& other : page.buttons) same += std::string(other.label) == b.label;
    return same > 1 ? std::string(b.group) + " " + label : label;
}

// The panel side: presses ids on a fresh page through SendCommand to the listener's port.
std::string PanelBytes(const vex::PageDef& page, const std::vector<int>& ids, Listener& device) {
    CSocketManager link;
    g_pDeviceLink = &link;
    EXPECT_TRUE(link.OpenClient("127.0.0.1", device.PortText()));
    vex::SliderPositions sliders(page);
    vex::PageLogic logic(page, &sliders);
    logic.Init();
    for (int id : ids) logic.OnPress(id);
    link.CloseLink();
    g_pDeviceLink = nullptr;
    const auto streams = device.Collect(1);
    EXPECT_EQ(streams.size(), 1u);
    return streams.empty() ? std::string() : streams[0];
}

std::string CtlBytes(const vex::PageDef& page, const std::vector<std::string>& labels,
                     Listener& device) {
    std::vector<std::string> args = {"press", page.name};
    args.insert(args.end(), labels.begin(), labels.end());
    const RunResult r = RunInProcess(Loopback(device.PortText(), args));
    EXPECT_EQ(r.status, 0) << r.err;
    const auto streams = device.Collect(r.status == 0 ? 1 : 0);
    EXPECT_EQ(streams.size(), r.status == 0 ? 1u : 0u);
    return streams.empty() ? std::string() : streams[0];
}

// Every button of the page, once per combination of the selectors of each state slot.
void CheckEveryPress(const vex::PageDef& page) {
    std::map<int, std::vector<const vex::ButtonDef*>> selectors;
    for (const auto& b : page.buttons)
        if (b.kind == vex::ButtonKind::Selector) selectors[b.slot].push_back(&b);
    std::vector<std::vector<const vex::ButtonDef*>> rows;
    for (auto& [slot, row] : selectors) rows.push_back(row);

    Listener panelSide, ctlSide;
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
                labels.push_back(CommandLineName(page, *rows[r][pick[r]]));
            }
            ids.push_back(b.id);
            labels.push_back(CommandLineName(page, b));

            const std::string panel = PanelBytes(page, ids, panelSide);
            const std::string ctl = CtlBytes(page, labels, ctlSide);
            std::string context = std::string(page.name) + ":";
            for (const auto& l : labels) context += " [" + l + "]";
            EXPECT_TRUE(IsWellFormedCommand(panel)) << context << " panel sent " << panel;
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
    CheckEveryPress(vex::kSignalPage);
}
TEST(PanelAndCtl, Preview) {
    CheckEveryPress(vex::kPreviewPage);
}
TEST(PanelAndCtl, Switch) {
    CheckEveryPress(vex::kSwitchPage);
}
TEST(PanelAndCtl, Audio) {
    CheckEveryPress(vex::kAudioPage);
}
TEST(PanelAndCtl, Output) {
    CheckEveryPress(vex::kOutputPage);
}
TEST(PanelAndCtl, Other) {
    CheckEveryPress(vex::kOtherPage);
}

TEST(PanelAndCtl, SignalAndAudioCountEveryState) {
    // 3 control selections x 3 outputs x 8 inputs; 3 targets x 4 volume buttons.
    int inputs = 0;
    for (const auto& b : vex::kSignalPage.buttons)
        inputs += b.kind == vex::ButtonKind::StateDependent;
    EXPECT_EQ(inputs, 8);
    const RunResult r = RunInProcess({"list", "signal"});
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 72);
    const RunResult a = RunInProcess({"list", "audio"});
    EXPECT_EQ(std::count(a.out.begin(), a.out.end(), '\n'), 12 + 5);
}

// Each page's buttons pressed in table order in one run: selectors carry over as on the page.
TEST(PanelAndCtl, WholePagesInOneRun) {
    Listener panelSide, ctlSide;
    for (const vex::PageDef* page : vex::AllPages()) {
        std::vector<int> ids;
        std::vector<std::string> labels;
        for (const auto& b : page->buttons) {
            ids.push_back(b.id);
            labels.push_back(CommandLineName(*page, b));
        }
        const std::string panel = PanelBytes(*page, ids, panelSide);
        EXPECT_FALSE(panel.empty()) << page->name;
        EXPECT_EQ(CtlBytes(*page, labels, ctlSide), panel) << page->name;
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
    Listener panelSide, ctlSide;
    for (const Named& n : sliders) {
        const vex::SliderDef* def = vex::FindSlider(*n.page, n.id);
        ASSERT_NE(def, nullptr) << n.name;
        EXPECT_EQ(def->min + def->valueOffset, n.first) << n.name;
        EXPECT_EQ(def->max + def->valueOffset, n.last) << n.name;

        CSocketManager link;
        g_pDeviceLink = &link;
        ASSERT_TRUE(link.OpenClient("127.0.0.1", panelSide.PortText()));
        vex::SliderPositions positions(*n.page);
        vex::PageLogic logic(*n.page, &positions);
        std::vector<std::string> args = {"set"};
        for (int v = n.first; v <= n.last; ++v) {
            positions.SetSliderPos(n.id, v - def->valueOffset);
            logic.OnSliderNotify(n.id);
            args.push_back(n.name);
            args.push_back(std::to_string(v));
        }
        link.CloseLink();
        g_pDeviceLink = nullptr;
        const auto panel = panelSide.Collect(1);

        const RunResult r = RunInProcess(Loopback(ctlSide.PortText(), args));
        EXPECT_EQ(r.status, 0) << r.err;
        const auto ctl = ctlSide.Collect(1);
        ASSERT_EQ(panel.size(), 1u);
        ASSERT_EQ(ctl.size(), 1u);
        EXPECT_EQ(ctl[0], panel[0]) << n.name;
        EXPECT_EQ(panel[0].size(), 6u * (n.last - n.first + 1) + (n.last == 100 ? 1 : 0)) << n.name;
    }
}

}  // namespace

int main(int argc, char** argv) {
    return ctltest::RunTestsInLoopbackHome(argc, argv);
}
