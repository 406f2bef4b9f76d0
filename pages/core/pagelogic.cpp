/*
 * Turns a press or a slider move into the command string that the page's table prescribes. A press
 * is looked up by id and, depending on the button's kind, stores a state value, composes a string
 * from the state or sends fixed text. A slider move builds its string from the position the view
 * reports. Everything that goes out passes through send(), while pressText() and sliderText() give
 * the same strings without sending. On a page with initial state, init() has to run before the
 * first press.
 */
#include "pages/core/pagelogic.h"

#include <algorithm>
#include <cctype>

#include "link/commandstring.h"

namespace vex {

// Keeps a reference to the table, so def must outlive this object. Initial positions are taken as
// they stand, without clamping.
SliderPositions::SliderPositions(const PageDef& def) : m_def(def) {
    for (const auto& s : def.sliders) m_positions[s.id] = s.initial;
}

// An unknown id reads as 0; find() keeps the lookup from adding an entry, as operator[] would.
int SliderPositions::sliderPosition(int id) const {
    auto it = m_positions.find(id);
    return it == m_positions.end() ? 0 : it->second;
}

// An id the page does not have is ignored. On a slider from 1 to 99, a position of 120 is stored
// as 99.
void SliderPositions::setSliderPosition(int id, int position) {
    if (const SliderDef* s = findSlider(m_def, id))
        m_positions[id] = std::clamp(position, s->min, s->max);
}

PageLogic::PageLogic(const PageDef& def, SliderView* view, CommandSink* sink)
    : m_def(def), m_view(view), m_sink(sink) {}

// Entries must not be null, since the first character is read; an empty one leaves its slot alone.
// A list longer than the slot array is cut off.
void PageLogic::init() {
    for (size_t i = 0; i < m_def.initialState.size() && i < std::size(m_state.slot); ++i)
        if (m_def.initialState[i][0] != '\0') m_state.slot[i] = m_def.initialState[i];
}

// Writes the button's slot into the state it is given: press() passes m_state and keeps the
// change, pressText() passes a copy and stays without effect. On the Signal page, "0" for control,
// "02" for output and input "3" give "03*02!".
std::string PageLogic::compose(const ButtonDef& button, PageState& state) const {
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
            PageState copy = m_state;
            return compose(*b, copy);
        }
    }
    return {};
}

void PageLogic::press(int id) {
    const ButtonDef* b = findButton(m_def, id);
    if (!b) return;
    switch (b->kind) {
        case ButtonKind::Command:
            send(b->text);
            break;
        case ButtonKind::Selector:
            // A Selector row needs a slot from 0 to 3, the indexes PageState has. The new value
            // replaces the old one, so the last selector pressed in a group wins.
            m_state.slot[b->slot] = b->text;
            break;
        case ButtonKind::StateDependent:
            // The slot keeps the button's part even when the string is still incomplete and
            // nothing is sent.
            send(compose(*b, m_state));
            break;
        case ButtonKind::Step:
            // The slider stops at its ends; the step command goes out all the same.
            if (m_view)
                m_view->setSliderPosition(b->slot, m_view->sliderPosition(b->slot) + b->step);
            send(b->text);
            break;
    }
}

// The view holds positions, the device gets values: position 49 with offset 1 and suffix "*18!"
// gives "50*18!".
std::string PageLogic::sliderText(int id) const {
    const SliderDef* s = findSlider(m_def, id);
    if (!s || !m_view) return {};
    return valueCommand(m_view->sliderPosition(id) + s->valueOffset, s->suffix);
}

void PageLogic::sliderMoved(int id) {
    send(sliderText(id));
}

// Empty text is how the functions above say that there is nothing to send, so it ends here.
void PageLogic::send(const std::string& text) {
    if (text.empty() || !m_sink) return;
    m_sink->sendCommand(text);
}

std::string valueCommand(int value, const char* suffix) {
    // A "0" in front below 10: "05*15!".
    std::string text(value < 10 ? "0" : "");
    // Three digits go out whole: position 99 with offset 1 gives "100*18!".
    text += std::to_string(value);
    text += suffix;
    return text;
}

std::span<const PageDef* const> allPages() {
    static const PageDef* const pages[] = {&kSignalPage, &kPreviewPage, &kSwitchPage,
                                           &kAudioPage,  &kOutputPage,  &kOtherPage};
    return pages;
}

const PageDef* findPage(std::string_view name) {
    auto equal = [](std::string_view a, std::string_view b) {
        return a.size() == b.size() &&
               std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   // The cast is needed because std::tolower is undefined for negative char
                   // values.
                   return std::tolower(static_cast<unsigned char>(x)) ==
                          std::tolower(static_cast<unsigned char>(y));
               });
    };
    for (const PageDef* p : allPages())
        if (equal(p->name, name)) return p;
    return nullptr;
}

// Ids are unique only within a page: 1008 stands on the Signal, Preview and Switch pages, so a
// lookup needs its page. The result points into the page's table.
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
