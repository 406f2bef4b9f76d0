/*
 * Lists what the pages send by driving a real PageLogic with a sink that captures its output, so
 * the list follows the same rules as a live page. Each button press is replayed on a fresh page,
 * state-dependent ones once per combination of selectors, and then each slider is swept through
 * its range. The results hold pointers into the page tables, so a PageDef passed in must outlive
 * them.
 */
#include "pages/core/vocabulary.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <map>
#include <utility>

#include "link/commandsink.h"
#include "pages/core/pagelogic.h"

namespace vex {
namespace {

// Keeps the last string the page sent.
class LastCommand : public CommandSink {
public:
    int sendCommand(std::string_view command) override {
        m_text.assign(command);
        return static_cast<int>(command.size());
    }
    // Leaves m_text empty, so a press that sends nothing cannot be mistaken for the one before it.
    std::string take() { return std::exchange(m_text, std::string()); }

private:
    std::string m_text;
};

// What a fresh page sends for `selections` then `button`; "" when it sends nothing.
std::string pressOnFreshPage(const PageDef& page, std::span<const ButtonDef* const> selections,
                             const ButtonDef& button) {
    // New objects for each call keep state and slider positions of one press from reaching the
    // next.
    SliderPositions positions(page);
    LastCommand sink;
    PageLogic logic(page, &positions, &sink);
    logic.init();
    for (const ButtonDef* s : selections) logic.press(s->id);
    // Drops anything the selections sent, so the result is the button's own text or "".
    sink.take();
    logic.press(button.id);
    return sink.take();
}

}  // namespace

// The map brings the slots into ascending order. Within a group strcmp orders by stored text, so
// the Signal outputs come as "01", "02", "03" although the table has "03" first.
std::vector<std::vector<const ButtonDef*>> selectorGroups(const PageDef& page) {
    std::map<int, std::vector<const ButtonDef*>> bySlot;
    for (const auto& b : page.buttons)
        if (b.kind == ButtonKind::Selector && b.slot >= 0) bySlot[b.slot].push_back(&b);
    std::vector<std::vector<const ButtonDef*>> groups;
    for (auto& [slot, group] : bySlot) {
        std::stable_sort(group.begin(), group.end(), [](const ButtonDef* a, const ButtonDef* b) {
            return std::strcmp(a->text, b->text) < 0;
        });
        groups.push_back(std::move(group));
    }
    return groups;
}

std::vector<VocabularyItem> pageVocabulary(const PageDef& page) {
    std::vector<VocabularyItem> items;
    bool expanded = false;
    for (const ButtonDef& b : page.buttons) {
        if (b.kind == ButtonKind::Selector) continue;
        if (b.kind != ButtonKind::StateDependent) {
            VocabularyItem item{&page, &b, {}, nullptr, 0, pressOnFreshPage(page, {}, b)};
            if (b.kind == ButtonKind::Step) item.slider = findSlider(page, b.slot);
            if (!item.command.empty()) items.push_back(std::move(item));
            continue;
        }
        // The first state-dependent button produces the items for all of them, so the later ones
        // are skipped.
        if (expanded) continue;
        expanded = true;
        const auto groups = selectorGroups(page);
        // One index per group; together they name the current combination.
        std::vector<std::size_t> pick(groups.size(), 0);
        for (;;) {
            std::vector<const ButtonDef*> selections;
            for (std::size_t g = 0; g < groups.size(); ++g)
                selections.push_back(groups[g][pick[g]]);
            for (const ButtonDef& d : page.buttons) {
                if (d.kind != ButtonKind::StateDependent) continue;
                std::string command = pressOnFreshPage(page, selections, d);
                if (command.empty()) continue;
                items.push_back({&page, &d, selections, nullptr, 0, std::move(command)});
            }
            // Counts like an odometer: the last index advances, and one that reaches its group's
            // size returns to 0 and carries to the left. When the first group wraps too, g is 0
            // and the loop ends. The Signal page has two groups of three, so 9 combinations with 8
            // inputs each give 72 items. Without groups, g starts at 0 and there is a single pass.
            std::size_t g = groups.size();
            while (g > 0 && ++pick[g - 1] == groups[g - 1].size()) pick[--g] = 0;
            if (g == 0) break;
        }
    }
    for (const SliderDef& s : page.sliders) {
        SliderPositions positions(page);
        LastCommand sink;
        PageLogic logic(page, &positions, &sink);
        for (int p = s.min; p <= s.max; ++p) {
            // The position must be set first, because sliderMoved() reads it back from the view.
            positions.setSliderPosition(s.id, p);
            logic.sliderMoved(s.id);
            std::string command = sink.take();
            if (!command.empty()) items.push_back({&page, nullptr, {}, &s, p, std::move(command)});
        }
    }
    return items;
}

std::vector<VocabularyItem> vocabulary() {
    std::vector<VocabularyItem> items;
    for (const PageDef* page : allPages()) {
        auto more = pageVocabulary(*page);
        std::move(more.begin(), more.end(), std::back_inserter(items));
    }
    return items;
}

}  // namespace vex
