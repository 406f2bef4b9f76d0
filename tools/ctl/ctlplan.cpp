/*
 * Turns command-line arguments into the command strings a page would send, by running the page's
 * own logic against a sink that records instead of transmitting. planPress resolves runs of
 * arguments to buttons and presses them on one PageLogic, so page state carries over from label to
 * label, while planSet gives each pair a fresh logic and fresh positions. The first fault ends
 * either planner: what was gathered so far is dropped and the plan carries just the message. The
 * other helpers word those messages, and may search other pages or the slider table to do so.
 */
#include "tools/ctl/ctlplan.h"

#include <algorithm>
#include <charconv>
#include <limits>

#include "link/commandsink.h"
#include "pages/core/pagelogic.h"
#include "pages/core/vocabulary.h"
#include "tools/ctl/ctlnames.h"

namespace vex::ctl {
namespace {

std::string quoted(std::string_view s) {
    return "\"" + std::string(s) + "\"";
}

std::string joinQuoted(const std::vector<std::string>& names, const char* separator = ", ") {
    std::string out;
    for (const auto& n : names) {
        if (!out.empty()) out += separator;
        out += quoted(n);
    }
    return out;
}

// The argument at first names nothing, alone or joined with the ones after it.
std::string unknownLabelMessage(const PageDef& page, std::span<const std::string> args,
                                std::size_t first) {
    const std::string& text = args[first];
    std::string message = "unknown label " + quoted(text) + " on page " + page.name;
    std::vector<std::string> close;
    std::string joined;
    // Suggestions are gathered for each longer run in turn, so a misspelt label spread over
    // several arguments still finds its match. Names from shorter runs come first, and the list
    // stops at six.
    for (std::size_t n = 1; n <= kMaxWords && first + n <= args.size(); ++n) {
        if (n > 1) joined += ' ';
        joined += args[first + n - 1];
        for (auto& name : closeNames(page, joined))
            if (std::find(close.begin(), close.end(), name) == close.end() && close.size() < 6)
                close.push_back(std::move(name));
    }
    if (!close.empty()) {
        message += "; close matches: " + joinQuoted(close);
    } else {
        message += std::string("; `vex640ctl list ") + page.name + "` shows its labels";
    }
    // Perhaps the right label on the wrong page.
    for (const PageDef* other : allPages()) {
        if (other == &page) continue;
        std::size_t used = 1;
        // A hit leaves the length of the matching run in used, so the message quotes just the
        // arguments that form the label over there and not those that follow.
        if (findButtonsAt(*other, args, first, used).empty()) continue;
        const auto from = args.begin() + static_cast<std::ptrdiff_t>(first);
        std::vector<std::string> run(from, from + static_cast<std::ptrdiff_t>(used));
        std::string name;
        for (const auto& r : run) name += (name.empty() ? "" : " ") + r;
        message += std::string("; ") + quoted(name) + " is a label on page " + other->name;
    }
    return message;
}

std::string ambiguousLabelMessage(const PageDef& page, const std::string& text,
                                  const std::vector<const ButtonDef*>& found) {
    std::vector<std::string> names;
    for (const ButtonDef* b : found) names.push_back(typeableName(pressName(page, *b)));
    return "ambiguous label " + quoted(text) + " on page " + page.name + ": it names " +
           joinQuoted(names);
}

std::string choiceList(const std::vector<const ButtonDef*>& group) {
    std::string out;
    for (const ButtonDef* b : group) {
        if (!out.empty()) out += ", ";
        out += typeableName(oneLine(b->label));
    }
    return out;
}

// Why a state-dependent press sent nothing: the selections it still lacks.
std::string needsStateMessage(const PageDef& page, const PageState& state, const ButtonDef& b) {
    std::string missing;
    for (const auto& group : selectorGroups(page)) {
        // The first button's slot stands for its whole group, which must therefore not be empty. A
        // filled slot means the selection has been made and is not missing.
        if (!state.slot[group.front()->slot].empty()) continue;
        if (!missing.empty()) missing += " and ";
        missing += std::string(group.front()->group) + " (" + choiceList(group) + ")";
    }
    std::string message = quoted(typeableName(pressName(page, b))) + " sends nothing";
    if (missing.empty()) return message + " in the state reached";
    return message + " until " + missing + " " +
           (missing.find(" and ") != std::string::npos ? "are" : "is") +
           " chosen: name the selection before it";
}

bool parseWholeNumber(std::string_view text, long long& value) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // std::from_chars takes a leading minus but not a plus, so the plus is stepped over here. A
    // lone "+" leaves nothing and is refused.
    if (first != last && *first == '+') ++first;
    if (first == last) return false;
    auto [end, ec] = std::from_chars(first, last, value);
    if (end != last) return false;
    // from_chars leaves value untouched on overflow but still consumes the digits. Saturating lets
    // 99999999999999999999 fail planSet's range check, whose message shows the allowed range,
    // instead of being called no whole number.
    if (ec == std::errc::result_out_of_range) {
        value = (*first == '-') ? std::numeric_limits<long long>::min()
                                : std::numeric_limits<long long>::max();
        return true;
    }
    return ec == std::errc();
}

std::string sliderChoices() {
    std::string out;
    for (const auto& n : namedSliders()) {
        const SliderDef* s = sliderOf(n);
        if (!s) continue;
        if (!out.empty()) out += ", ";
        out += std::string(n.name) + " " + std::to_string(wireMin(*s)) + ".." +
               std::to_string(wireMax(*s));
    }
    return out;
}

// Collects what the page logic sends into a plan.
class PlanSink : public CommandSink {
public:
    explicit PlanSink(Plan& plan) : m_plan(plan) {}
    // Reports the full length, as if the whole string had gone out.
    int sendCommand(std::string_view command) override {
        m_plan.commands.emplace_back(command);
        return static_cast<int>(command.size());
    }

private:
    Plan& m_plan;
};

}  // namespace

Plan planPress(const PageDef& page, std::span<const std::string> labels) {
    Plan plan;
    auto fail = [&plan](std::string message) {
        // The sink appends to the plan while buttons are being pressed, so commands from before
        // the fault must be cleared or a failed plan would still hold some.
        plan.commands.clear();
        plan.error = std::move(message);
        return plan;
    };
    if (labels.empty()) return fail(std::string("no labels given for page ") + page.name);

    // The logic is given pointers to positions and sink, so both are declared before it and
    // outlive it.
    SliderPositions positions(page);
    PlanSink sink(plan);
    PageLogic logic(page, &positions, &sink);
    logic.init();

    const ButtonDef* pendingSelector = nullptr;
    for (std::size_t i = 0; i < labels.size();) {
        std::size_t used = 1;
        const auto found = findButtonsAt(page, labels, i, used);
        if (found.empty()) return fail(unknownLabelMessage(page, labels, i));
        if (found.size() > 1) return fail(ambiguousLabelMessage(page, labels[i], found));
        const ButtonDef& b = *found.front();
        // Comparing the count before and after the press is how a button that sent nothing is
        // noticed.
        const std::size_t before = plan.commands.size();
        logic.press(b.id);
        if (b.kind == ButtonKind::Selector) {
            // A later selector replaces this one and any other button clears it, so what remains
            // after the loop is a selector at the end of the list.
            pendingSelector = &b;
        } else {
            pendingSelector = nullptr;
            if (plan.commands.size() == before)
                return fail(needsStateMessage(page, logic.state(), b));
        }
        // used is at least 1, so the loop moves on; a label given as "CV" "2" advances it by two.
        i += used;
    }
    if (pendingSelector != nullptr)
        return fail(quoted(typeableName(pressName(page, *pendingSelector))) +
                    " only selects, and no label after it uses the selection");
    return plan;
}

Plan planSet(std::span<const std::string> pairs) {
    Plan plan;
    auto fail = [&plan](std::string message) {
        plan.commands.clear();
        plan.error = std::move(message);
        return plan;
    };
    if (pairs.empty() || pairs.size() % 2 != 0)
        return fail("expects NAME VALUE pairs; sliders: " + sliderChoices());
    for (std::size_t i = 0; i < pairs.size(); i += 2) {
        const NamedSlider* named = findNamedSlider(pairs[i]);
        if (!named)
            return fail("unknown slider " + quoted(pairs[i]) + "; sliders: " + sliderChoices());
        // Safe to dereference because findNamedSlider returns only names whose slider definition
        // exists.
        const SliderDef& s = *sliderOf(*named);
        long long value = 0;
        if (!parseWholeNumber(pairs[i + 1], value))
            return fail(std::string(named->name) + ": " + quoted(pairs[i + 1]) +
                        " is not a whole number");
        // Compared as long long, before the cast to int below could cut a large value down into
        // the range.
        if (value < wireMin(s) || value > wireMax(s))
            return fail(std::string(named->name) + " takes " + std::to_string(wireMin(s)) + ".." +
                        std::to_string(wireMax(s)) + ", not " + pairs[i + 1]);
        SliderPositions positions(*named->page);
        // Takes the wire value back to a slider position. With a range of 0..99 and an offset of
        // 1, the wire range is 1..100 and the value 100 sets position 99.
        positions.setSliderPosition(s.id, static_cast<int>(value) - s.valueOffset);
        const std::size_t before = plan.commands.size();
        PlanSink sink(plan);
        PageLogic logic(*named->page, &positions, &sink);
        logic.sliderMoved(s.id);
        if (plan.commands.size() != before + 1)
            return fail(std::string(named->name) + " sends nothing for " + pairs[i + 1]);
    }
    return plan;
}

}  // namespace vex::ctl
