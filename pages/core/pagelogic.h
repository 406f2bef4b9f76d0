// What a page does with a press or a slider notification, independent of any window system.
#pragma once

#include <map>
#include <string>

#include "link/commandsink.h"
#include "pages/core/pagetable.h"

namespace vex {

// Where the logic reads and sets slider positions: the page's slider widgets, or memory.
class SliderView {
public:
    virtual ~SliderView() = default;
    virtual int sliderPosition(int id) const = 0;
    // Clamps to the slider's range and redraws; reports no change notification.
    virtual void setSliderPosition(int id, int position) = 0;
};

// Slider positions kept in memory, for users without widgets (tools, tests, benchmarks).
class SliderPositions : public SliderView {
public:
    explicit SliderPositions(const PageDef& def);
    int sliderPosition(int id) const override;
    void setSliderPosition(int id, int position) override;

private:
    const PageDef& m_def;
    std::map<int, int> m_positions;
};

// The behaviour of one page: selectors store state, state-dependent buttons compose their string
// from it, step buttons move their slider, and every string goes to the sink as ASCII.
class PageLogic {
public:
    // A null sink sends nothing; the view may be null for pages without sliders.
    PageLogic(const PageDef& def, SliderView* view, CommandSink* sink);

    // Sets the state values the page initialises (the Audio page's MAIN target).
    void init();
    void press(int id);
    void sliderMoved(int id);

    // The text a press would send now, or "" when it sends nothing; changes nothing.
    std::string pressText(int id) const;
    std::string sliderText(int id) const;

    const PageState& state() const { return m_state; }
    const PageDef& def() const { return m_def; }

private:
    std::string compose(const ButtonDef& button, PageState& state) const;
    void send(const std::string& text);

    const PageDef& m_def;
    SliderView* m_view;
    CommandSink* m_sink;
    PageState m_state;
};

}  // namespace vex
