/*
 * Turns a press or a slider movement into a command string and hands it to the sink. A press looks
 * its button up in the page table and branches on its kind: selectors write into the page state,
 * and state-dependent buttons build their string from it, so selections have to come before the
 * press that needs them. Slider values are read through the view, which may be widgets or the
 * in-memory positions. The result travels back as a PressOutcome, which outcomeText() puts into
 * words for the operator.
 */
#include "pages/core/pagelogic.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string_view>
#include <vector>

#include "link/commandstring.h"
#include "pages/core/labels.h"
#include "pages/core/vocabulary.h"

namespace vex {

SliderPositions::SliderPositions(const PageDef& def) : m_def(def) {
    for (const auto& s : def.sliders) m_positions[s.id] = s.initial;
}

int SliderPositions::sliderPosition(int id) const {
    auto it = m_positions.find(id);
    return it == m_positions.end() ? 0 : it->second;
}

void SliderPositions::setSliderPosition(int id, int position) {
    // An id that the table lacks is dropped here, so the map never gains an entry without a range
    // to clamp to.
    if (const SliderDef* s = findSlider(m_def, id))
        m_positions[id] = std::clamp(position, s->min, s->max);
}

PageLogic::PageLogic(const PageDef& def, SliderView* view, CommandSink* sink)
    : m_def(def), m_view(view), m_sink(sink) {}

void PageLogic::init() {
    // Stops at the shorter of the table's list and the state array. An entry of "" leaves its slot
    // as it is, so calling this again does not clear a selection.
    for (size_t i = 0; i < m_def.initialState.size() && i < std::size(m_state.slot); ++i)
        if (m_def.initialState[i][0] != '\0') m_state.slot[i] = m_def.initialState[i];
}

std::string PageLogic::compose(const ButtonDef& button, PageState& state) const {
    // The slot is written in whichever state the caller passes, and stays written even if the text
    // turns out incomplete. On the Signal page "0", input "1" and output "02" give "01*02!".
    if (button.slot >= 0) state.slot[button.slot] = button.text;  // Signal: the input source
    std::string text = m_def.compose ? m_def.compose(state, button) : std::string();
    // Before a selection is made the composed text is incomplete ("1*!"); such text never goes
    // on the wire.
    return isWellFormedCommand(text) ? text : std::string();
}

std::string PageLogic::pressText(int id) const {
    const ButtonDef* b = findButton(m_def, id);
    if (!b) return {};
    switch (b->kind) {
        case ButtonKind::Command:
        case ButtonKind::Step:
            return b->text;
        case ButtonKind::Selector:
            return {};
        case ButtonKind::StateDependent: {
            // compose() writes the button's slot, so it gets a copy; the page's own state must not
            // change here.
            PageState copy = m_state;
            return compose(*b, copy);
        }
    }
    return {};
}

PressOutcome PageLogic::press(int id) {
    const ButtonDef* b = findButton(m_def, id);
    if (!b) return {};
    switch (b->kind) {
        case ButtonKind::Command:
            return send(b->text);
        case ButtonKind::Selector: {
            PressOutcome outcome;
            outcome.kind = PressOutcome::Kind::Selected;
            // Compared before the next line overwrites the slot; pressing the chosen button again
            // reports no change.
            outcome.selectionChanged = m_state.slot[b->slot] != b->text;
            m_state.slot[b->slot] = b->text;
            return outcome;
        }
        case ButtonKind::StateDependent: {
            std::string text = compose(*b, m_state);
            if (text.empty()) {
                PressOutcome outcome;
                outcome.kind = PressOutcome::Kind::Incomplete;
                outcome.missingSlots = emptySelectorSlots();
                return outcome;
            }
            return send(std::move(text));
        }
        case ButtonKind::Step:
            // The slider stops at its ends; the step command goes out all the same.
            if (m_view)
                m_view->setSliderPosition(b->slot, m_view->sliderPosition(b->slot) + b->step);
            // The view moves without a change notification, so a step sends this string alone and
            // not a slider value too. The slider keeps its new position even if sending fails.
            return send(b->text);
    }
    return {};
}

// Buttons of one group share a slot and so set the same bit. With nothing chosen on the Signal
// page the result is 3 (slots 0 and 1); slot 2 is written by the input buttons, which are not
// selectors, and is not counted.
unsigned PageLogic::emptySelectorSlots() const {
    unsigned empty = 0;
    for (const ButtonDef& b : m_def.buttons)
        if (b.kind == ButtonKind::Selector && b.slot >= 0 && m_state.slot[b.slot].empty())
            empty |= 1u << b.slot;
    return empty;
}

std::string PageLogic::sliderText(int id) const {
    const SliderDef* s = findSlider(m_def, id);
    if (!s || !m_view) return {};
    // Position 4 with offset 1 and suffix "*15!" gives "05*15!".
    return valueCommand(m_view->sliderPosition(id) + s->valueOffset, s->suffix);
}

PressOutcome PageLogic::sliderMoved(int id) {
    return send(sliderText(id));
}

PressOutcome PageLogic::send(std::string text) {
    PressOutcome outcome;
    // Empty text, as from an unknown slider id, and a null sink both end as Nothing, not as a
    // failed send.
    if (text.empty() || !m_sink) return outcome;
    const int sent = m_sink->sendCommand(text);
    // The sign is tested before the cast, since a negative result would turn into a huge unsigned
    // number.
    outcome.kind = sent > 0 && static_cast<std::size_t>(sent) == text.size()
                       ? PressOutcome::Kind::Sent
                       : PressOutcome::Kind::NotSent;
    outcome.text = std::move(text);
    return outcome;
}

bool isSelected(const PageState& state, const ButtonDef& button) {
    // The kind is tested first because a Step button's slot holds a slider id, not an index into
    // the state.
    return button.kind == ButtonKind::Selector && button.slot >= 0 &&
           button.slot < static_cast<int>(std::size(state.slot)) &&
           state.slot[button.slot] == button.text;
}

std::string outcomeText(const PageDef& def, const PressOutcome& outcome) {
    switch (outcome.kind) {
        case PressOutcome::Kind::NotSent:
            return "not sent: no connection";
        case PressOutcome::Kind::Incomplete: {
            // "choose a control selection and an output source first": each missing group by
            // its heading, in slot order.
            std::vector<std::string> names;
            for (const std::vector<const ButtonDef*>& group : selectorGroups(def)) {
                const ButtonDef& first = *group.front();
                if (!(outcome.missingSlots & (1u << first.slot)) || !first.group) continue;
                const std::string name = normalizeLabel(first.group);
                // Lower-case vowels are enough, as normalizeLabel() has already lowered the
                // heading.
                const bool vowel =
                    std::string_view("aeiou").find(name.front()) != std::string_view::npos;
                names.push_back((vowel ? "an " : "a ") + name);
            }
            if (names.empty()) return {};
            std::string text = "choose ";
            for (std::size_t i = 0; i < names.size(); ++i) {
                // Three names are joined as "a, b and c": ", " before the second, " and " before
                // the last.
                if (i > 0) text += i + 1 == names.size() ? " and " : ", ";
                text += names[i];
            }
            return text + " first";
        }
        case PressOutcome::Kind::Sent:
        case PressOutcome::Kind::Selected:
        case PressOutcome::Kind::Nothing:
            break;
    }
    return {};
}

std::string valueCommand(int value, const char* suffix) {
    // A "0" in front below 10: "05*15!".
    std::string text(value < 10 ? "0" : "");
    text += std::to_string(value);
    text += suffix;
    return text;
}

std::span<const PageDef* const> allPages() {
    // Static because the returned span only refers to the array and must outlive the call.
    static const PageDef* const pages[] = {&kSignalPage, &kPreviewPage, &kSwitchPage,
                                           &kAudioPage,  &kOutputPage,  &kOtherPage};
    return pages;
}

const PageDef* findPage(std::string_view name) {
    auto equal = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   // std::tolower is undefined for negative values, which a plain char can hold,
                   // hence the casts.
                   return std::tolower(static_cast<unsigned char>(x)) ==
                          std::tolower(static_cast<unsigned char>(y));
               });
    };
    for (const PageDef* p : allPages())
        if (equal(p->name, name)) return p;
    return nullptr;
}

const ButtonDef* findButton(const PageDef& page, int id) {
    for (const auto& b : page.buttons)
        if (b.id == id) return &b;
    return nullptr;
}

const SliderDef* findSlider(const PageDef& page, int id) {
    for (const auto& s : page.sliders)
        if (s.id == id) return &s;
    return nullptr;
}

}  // namespace vex
