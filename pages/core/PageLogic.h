// What a page does with a press or a slider notification, independent of any window system.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "PageTable.h"

namespace vex {

// The logic reads and sets slider positions through the view.
class ISliderView {
public:
    virtual ~ISliderView() = default;
    virtual int GetSliderPos(int id) const = 0;
    // Clamps to the slider's range and redraws; reports no change notification.
    virtual void SetSliderPos(int id, int pos) = 0;
};

// Slider positions kept in memory, for users without widgets (tools, tests, benchmarks).
class SliderPositions : public ISliderView {
public:
    explicit SliderPositions(const PageDef& def);
    int GetSliderPos(int id) const override;
    void SetSliderPos(int id, int pos) override;

private:
    const PageDef& def_;
    std::map<int, int> pos_;
};

using CommandSink = std::function<void(std::u16string_view)>;

class PageLogic {
public:
    // Without a sink, commands go to SendCommand.
    PageLogic(const PageDef& def, ISliderView* view, CommandSink sink = {});

    // Sets the state values the page initialises (the Audio page's MAIN target).
    void Init();
    void OnPress(int id);
    void OnSliderNotify(int id);

    // The text a press would send now, or "" when it sends nothing; changes nothing.
    std::string PressText(int id) const;
    std::string SliderText(int id) const;

    const PageState& State() const { return state_; }
    const PageDef& Def() const { return def_; }

private:
    std::string Compose(const ButtonDef& b, PageState& s) const;
    void Send(const std::string& text);

    const PageDef& def_;
    ISliderView* view_;
    CommandSink sink_;
    PageState state_;
};

}  // namespace vex
