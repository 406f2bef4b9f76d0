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

// What became of one press or slider notification.
struct PressOutcome {
    enum class Kind {
        Sent,        // `text` was handed to the sink whole
        NotSent,     // the sink took `text` only in part or not at all: no connection
        Incomplete,  // a selection the string needs is missing (`missingSlots`): nothing sent
        Selected,    // a selector stored its value; sends nothing by design
        Nothing,     // not a control of the page, or one that sends nothing (no sink)
    };
    Kind kind = Kind::Nothing;
    std::string text;               // Sent, NotSent: the string
    unsigned missingSlots = 0;      // Incomplete: bit N set for each empty state slot N
    bool selectionChanged = false;  // Selected: the stored value differs from the one before
};

// What pane 2 and a browser say of an outcome that sent nothing, or "" when there is nothing to
// say: "not sent: no connection", "choose an output source first" (the headings of the missing
// selector groups, from the table).
std::string outcomeText(const PageDef& def, const PressOutcome& outcome);

// Whether the selector `button` is the chosen one of its group in `state`.
bool isSelected(const PageState& state, const ButtonDef& button);

// The behaviour of one page: selectors store state, state-dependent buttons compose their string
// from it, step buttons move their slider, and every string goes to the sink as ASCII.
class PageLogic {
public:
    // A null sink sends nothing; the view may be null for pages without sliders.
    PageLogic(const PageDef& def, SliderView* view, CommandSink* sink);

    // Sets the state values the page initialises (the Audio page's MAIN target).
    void init();
    PressOutcome press(int id);
    PressOutcome sliderMoved(int id);

    // The text a press would send now, or "" when it sends nothing; changes nothing.
    std::string pressText(int id) const;
    std::string sliderText(int id) const;

    const PageState& state() const { return m_state; }
    const PageDef& def() const { return m_def; }

private:
    std::string compose(const ButtonDef& button, PageState& state) const;
    PressOutcome send(std::string text);
    // The slots the page's selectors write that are empty now.
    unsigned emptySelectorSlots() const;

    const PageDef& m_def;
    SliderView* m_view;
    CommandSink* m_sink;
    PageState m_state;
};

}  // namespace vex
