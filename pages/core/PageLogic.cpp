/*
 * Turns a press or a slider notification into command text and sends it. A button is looked up in
 * the page's table, and its kind decides whether it stores a selection, sends fixed text, composes
 * text from the stored selections or moves a slider first. Slider positions go through the view,
 * and outgoing text passes through Send, which drops empty strings. Lookups of pages, buttons and
 * sliders by name or id are here too.
 */
#include "PageLogic.h"

#include <algorithm>
#include <cctype>

#include "link/CommandString.h"
#include "link/SendCommand.h"

namespace vex {

SliderPositions::SliderPositions(const PageDef& def) : def_(def) {
    for (const auto& s : def.sliders) pos_[s.id] = s.initial;
}

int SliderPositions::GetSliderPos(int id) const {
    auto it = pos_.find(id);
    return it == pos_.end() ? 0 : it->second;
}

void SliderPositions::SetSliderPos(int id, int pos) {
    // An id without a slider in the table is dropped here, so pos_ holds entries for the page's
    // own sliders only.
    if (const SliderDef* s = FindSlider(def_, id)) pos_[id] = std::clamp(pos, s->min, s->max);
}

PageLogic::PageLogic(const PageDef& def, ISliderView* view, CommandSink sink)
    : def_(def), view_(view), sink_(std::move(sink)) {}

void PageLogic::Init() {
    // The loop stops at the shorter of table and slot array; an empty entry leaves its slot
    // untouched.
    for (size_t i = 0; i < def_.initialState.size() && i < std::size(state_.slot); ++i)
        if (def_.initialState[i][0] != '\0') state_.slot[i] = def_.initialState[i];
}

std::string PageLogic::Compose(const ButtonDef& b, PageState& s) const {
    // The slot is written before composing so that the text already includes this press. The write
    // goes to the state passed in: OnPress hands over state_, so the selection stays even when the
    // text is rejected.
    if (b.slot >= 0) s.slot[b.slot] = b.text;  // Signal: the input source
    std::string text = def_.compose ? def_.compose(s, b) : std::string();
    // Before a selection is made the composed text is incomplete ("1*!"); such text never goes
    // on the wire.
    return IsWellFormedCommand(text) ? text : std::string();
}

std::string PageLogic::PressText(int id) const {
    const ButtonDef* b = FindButton(def_, id);
    if (!b) return {};
    switch (b->kind) {
        case ButtonKind::Command:
        case ButtonKind::Step:
            return b->text;
        case ButtonKind::Selector:
            return {};
        case ButtonKind::StateDependent: {
            // Compose may write a slot, so a preview works on a copy and the page's real selection
            // stays as it is.
            PageState copy = state_;
            return Compose(*b, copy);
        }
    }
    return {};
}

void PageLogic::OnPress(int id) {
    const ButtonDef* b = FindButton(def_, id);
    if (!b) return;
    switch (b->kind) {
        case ButtonKind::Command:
            Send(b->text);
            break;
        case ButtonKind::Selector:
            state_.slot[b->slot] = b->text;
            break;
        case ButtonKind::StateDependent:
            Send(Compose(*b, state_));
            break;
        // For a Step button, slot holds the id of a slider, not an index into state_.slot.
        case ButtonKind::Step:
            // The slider stops at its ends; the step command goes out all the same.
            if (view_) view_->SetSliderPos(b->slot, view_->GetSliderPos(b->slot) + b->step);
            Send(b->text);
            break;
    }
}

std::string PageLogic::SliderText(int id) const {
    const SliderDef* s = FindSlider(def_, id);
    if (!s || !view_) return {};
    // The offset shifts only the value sent, not the slider: position 5 with an offset of 1 goes
    // out as "06" plus the suffix.
    return ValueCommand(view_->GetSliderPos(id) + s->valueOffset, s->suffix);
}

void PageLogic::OnSliderNotify(int id) {
    Send(SliderText(id));
}

void PageLogic::Send(const std::string& text) {
    if (text.empty()) return;
    // Widens byte by byte, which is correct for ASCII text only.
    std::u16string wide(text.begin(), text.end());
    if (sink_)
        sink_(wide);
    else
        SendCommand(wide);
}

std::string ValueCommand(int value, const char* suffix) {
    std::string v = std::to_string(value);
    // Pads to at least two digits: 7 becomes "07", while 12 and 100 stay as they are.
    if (value < 10) v.insert(0, "0");
    return v + suffix;
}

std::span<const PageDef* const> AllPages() {
    // Static, because the returned span points into this array after the call ends.
    static const PageDef* const pages[] = {&kSignalPage, &kPreviewPage, &kSwitchPage,
                                           &kAudioPage,  &kOutputPage,  &kOtherPage};
    return pages;
}

const PageDef* FindPage(std::string_view name) {
    auto eq = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   // std::tolower is undefined for negative values, which a plain char can hold,
                   // hence the cast.
                   return std::tolower(static_cast<unsigned char>(x)) ==
                          std::tolower(static_cast<unsigned char>(y));
               });
    };
    for (const PageDef* p : AllPages())
        if (eq(p->name, name) || eq(p->className, name)) return p;
    return nullptr;
}

// Returns a pointer into the page's table, or null for an unknown id; callers rely on the null to
// ignore foreign ids.
const ButtonDef* FindButton(const PageDef& page, int id) {
    for (const auto& b : page.buttons)
        if (b.id == id) return &b;
    return nullptr;
}

const SliderDef* FindSlider(const PageDef& page, int id) {
    for (const auto& s : page.sliders)
        if (s.id == id) return &s;
    return nullptr;
}

}  // namespace vex
