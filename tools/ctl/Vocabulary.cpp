/*
 * Turns the words of a command line into device commands and lists the vocabulary they can be
 * drawn from. A press or set request is replayed on a fresh PageLogic whose output callback
 * appends to a Plan, so the texts come from the page's own logic and are not spelled out again
 * here. A request is all or nothing: the first bad argument empties the commands and leaves an
 * error that names the alternatives. Vocabulary runs its candidate presses through the same
 * planner, and the two list formatters print the result. Buttons and sliders are passed around as
 * pointers into the page tables, which must outlive entries and matches.
 */
#include "Vocabulary.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <limits>
#include <map>
#include <numeric>

#include "pages/core/PageLogic.h"

namespace vex::ctl {
namespace {

// Longest label, in arguments, that a button name may be spread over.
constexpr std::size_t kMaxWords = 8;

// Labels may hold line breaks for the button face; a message or list row needs them on one line.
std::string OneLine(const char* label) {
    std::string s(label);
    std::replace(s.begin(), s.end(), '\n', ' ');
    return s;
}

std::string Quoted(std::string_view s) {
    return "\"" + std::string(s) + "\"";
}

std::string JoinQuoted(const std::vector<std::string>& names, const char* separator = ", ") {
    std::string out;
    for (const auto& n : names) {
        if (!out.empty()) out += separator;
        out += Quoted(n);
    }
    return out;
}

// Levenshtein distance in a single row: after pass i, row[j] is the cost of turning the first i
// characters of a into the first j of b. "fadin" against "fadein" gives 1, and an empty a gives
// the length of b.
std::size_t EditDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    std::iota(row.begin(), row.end(), std::size_t{0});
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // The old row[j] is the next column's diagonal, so it must be saved before the line
            // below overwrites it.
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// Buttons that the whole text names: by its command-line name or by its bare label.
std::vector<const ButtonDef*> Lookup(const PageDef& page, std::string_view text) {
    const std::string wanted = NormalizeLabel(text);
    std::vector<const ButtonDef*> found;
    // Blank text must name nothing, or it would match any button whose label normalizes to empty.
    if (wanted.empty()) return found;
    for (const auto& b : page.buttons) {
        // A label shared by several buttons matches each of them here, which callers report as
        // ambiguous; the PressName form, with the group in front, is how one of them is singled
        // out.
        if (NormalizeLabel(PressName(page, b)) == wanted || NormalizeLabel(b.label) == wanted)
            found.push_back(&b);
    }
    return found;
}

// The shortest run of arguments from first on that names a button; used is its length.
std::vector<const ButtonDef*> LookupAt(const PageDef& page, std::span<const std::string> args,
                                       std::size_t first, std::size_t& used) {
    std::string joined;
    // Words are added one at a time and the first hit ends the search, even an ambiguous one. With
    // buttons "Fade" and "Fade in", the separate arguments fade in would press "Fade"; quoted as
    // one argument they name "Fade in".
    for (std::size_t n = 1; n <= kMaxWords && first + n <= args.size(); ++n) {
        if (n > 1) joined += ' ';
        joined += args[first + n - 1];
        auto found = Lookup(page, joined);
        if (!found.empty()) {
            used = n;
            return found;
        }
    }
    // With no match, used still gets a defined value of one argument.
    used = 1;
    return {};
}

// Letters and digits only: "fade in" and "Fade-in Fade-out" become "fadein", "fadeinfadeout".
std::string Squashed(std::string_view normalized) {
    std::string out;
    for (const char c : normalized)
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
    return out;
}

// Suggests up to six button names for a mistyped text, best first. Both sides are squashed, so
// spaces and punctuation cost nothing in the comparison.
std::vector<std::string> CloseMatches(const PageDef& page, std::string_view text) {
    const std::string wanted = Squashed(NormalizeLabel(text));
    struct Scored {
        std::size_t score;
        std::string name;
    };
    std::vector<Scored> scored;
    for (const auto& b : page.buttons) {
        std::string name = PressName(page, b);
        const std::string norm = Squashed(NormalizeLabel(name));
        const std::size_t distance = EditDistance(wanted, norm);
        // Containment in either direction counts as a perfect score, so part of a label finds the
        // whole. The two-character minimum keeps a single letter from matching nearly every
        // button.
        const bool inside = wanted.size() >= 2 && (norm.find(wanted) != std::string::npos ||
                                                   wanted.find(norm) != std::string::npos);
        // The tolerance grows with the label: 6 characters allow 2 edits, 2 characters still allow
        // 1, and anything from 9 up allows 3.
        const std::size_t allowed = std::clamp<std::size_t>(norm.size() / 3, 1, 3);
        if (!inside && distance > allowed) continue;
        const std::size_t score = inside ? 0 : distance;
        if (std::none_of(scored.begin(), scored.end(),
                         [&](const Scored& s) { return s.name == name; }))
            scored.push_back({score, std::move(name)});
    }
    // Stable, so names with equal scores stay in page order.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const Scored& a, const Scored& b) { return a.score < b.score; });
    std::vector<std::string> names;
    for (std::size_t i = 0; i < scored.size() && i < 6; ++i) names.push_back(scored[i].name);
    return names;
}

// The argument at first names nothing, alone or joined with the ones after it.
std::string UnknownLabelMessage(const PageDef& page, std::span<const std::string> args,
                                std::size_t first) {
    const std::string& text = args[first];
    std::string message = "unknown label " + Quoted(text) + " on page " + page.name;
    std::vector<std::string> close;
    std::string joined;
    // Tries the same runs of arguments as LookupAt, so a misspelled label spread over several
    // words is also found. Suggestions from shorter runs come first, and the total stays at six.
    for (std::size_t n = 1; n <= kMaxWords && first + n <= args.size(); ++n) {
        if (n > 1) joined += ' ';
        joined += args[first + n - 1];
        for (auto& name : CloseMatches(page, joined))
            if (std::find(close.begin(), close.end(), name) == close.end() && close.size() < 6)
                close.push_back(std::move(name));
    }
    if (!close.empty()) {
        message += "; close matches: " + JoinQuoted(close);
    } else {
        message += std::string("; `vex640ctl list ") + page.name + "` shows its labels";
    }
    // Perhaps the right label on the wrong page.
    for (const PageDef* other : AllPages()) {
        // Pages are told apart by address, so a copy of a PageDef would be reported as a different
        // page.
        if (other == &page) continue;
        std::size_t used = 1;
        if (LookupAt(*other, args, first, used).empty()) continue;
        const auto from = args.begin() + static_cast<std::ptrdiff_t>(first);
        // LookupAt reports how many arguments the other page's label took; exactly those are
        // quoted back.
        std::vector<std::string> run(from, from + static_cast<std::ptrdiff_t>(used));
        std::string name;
        for (const auto& r : run) name += (name.empty() ? "" : " ") + r;
        message += std::string("; ") + Quoted(name) + " is a label on page " + other->name;
    }
    return message;
}

std::string AmbiguousLabelMessage(const PageDef& page, const std::string& text,
                                  const std::vector<const ButtonDef*>& found) {
    std::vector<std::string> names;
    for (const ButtonDef* b : found) names.push_back(PressName(page, *b));
    return "ambiguous label " + Quoted(text) + " on page " + page.name + ": it names " +
           JoinQuoted(names);
}

// The buttons of one selector group as a comma-separated list, in the order SelectorGroups gave
// them.
std::string ChoiceList(const std::vector<const ButtonDef*>& group) {
    std::string out;
    for (const ButtonDef* b : group) {
        if (!out.empty()) out += ", ";
        out += OneLine(b->label);
    }
    return out;
}

// Why a state-dependent press sent nothing: the selections it still lacks.
std::string NeedsStateMessage(const PageDef& page, const PageState& state, const ButtonDef& b) {
    std::string missing;
    for (const auto& group : SelectorGroups(page)) {
        // An empty slot means that nothing has been chosen in that group yet. front() is valid
        // because SelectorGroups creates a group only together with its first button.
        if (!state.slot[group.front()->slot].empty()) continue;
        if (!missing.empty()) missing += " and ";
        missing += std::string(group.front()->group) + " (" + ChoiceList(group) + ")";
    }
    std::string message = Quoted(PressName(page, b)) + " sends nothing";
    if (missing.empty()) return message + " in the state reached";
    return message + " until " + missing + " " +
           (missing.find(" and ") != std::string::npos ? "are" : "is") +
           " chosen: name the selection before it";
}

// Accepts the text only if all of it is one decimal integer: "12" passes, while "12x", "1.5" and
// "" fail. A number too large for long long still returns true, clamped to the nearest limit, so
// that PlanSet reports it as out of range and not as a non-number.
bool ParseWholeNumber(std::string_view text, long long& value) {
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // std::from_chars takes a minus sign but no plus sign.
    if (first != last && *first == '+') ++first;
    if (first == last) return false;
    auto [end, ec] = std::from_chars(first, last, value);
    // This test precedes the range test because from_chars consumes all the digits even on
    // overflow; leftover characters mean the text is no number at all.
    if (end != last) return false;
    if (ec == std::errc::result_out_of_range) {
        // On overflow from_chars leaves value untouched, so the limit is set by hand from the
        // sign.
        value = (*first == '-') ? std::numeric_limits<long long>::min()
                                : std::numeric_limits<long long>::max();
        return true;
    }
    return ec == std::errc();
}

std::string SliderChoices() {
    std::string out;
    for (const auto& n : NamedSliders()) {
        const SliderDef* s = SliderOf(n);
        // A name whose page lacks the slider is left out, as FindNamedSlider would not accept it
        // either.
        if (!s) continue;
        if (!out.empty()) out += ", ";
        out += std::string(n.name) + " " + std::to_string(WireMin(*s)) + ".." +
               std::to_string(WireMax(*s));
    }
    return out;
}

// Counts UTF-8 characters by skipping continuation bytes (10xxxxxx). "×" is the two bytes C3 97
// and counts as 1, which keeps the list columns aligned.
std::size_t DisplayWidth(std::string_view s) {
    return static_cast<std::size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string EntryLabels(const Entry& e) {
    if (e.slider) {
        // SliderOf is dereferenced unchecked: Vocabulary creates a slider entry only after
        // matching its id to a slider on that page.
        const SliderDef* s = SliderOf(*e.slider);
        return std::string(e.slider->name) + " " + std::to_string(WireMin(*s)) + ".." +
               std::to_string(WireMax(*s));
    }
    std::string out;
    for (const auto& p : e.press) {
        if (!out.empty()) out += ' ';
        out += p;
    }
    return out;
}

// The text that setting this slider to value would send, with value given as on the wire. It goes
// through PlanSet, so the lists agree with what a set request produces; a failed plan gives an
// empty string.
std::string SetCommand(const NamedSlider& n, int value) {
    const std::string args[] = {n.name, std::to_string(value)};
    Plan plan = PlanSet(args);
    return plan.ok() && plan.commands.size() == 1 ? plan.commands[0] : std::string();
}

}  // namespace

// The common form in which labels and typed text are compared: ASCII letters in lower case, "×" as
// x, each run of whitespace as one space, none at either end. " 4×4\nMode " becomes "4x4 mode".
// Other bytes pass unchanged, so accented capitals are not folded.
std::string NormalizeLabel(std::string_view text) {
    std::string out;
    bool space = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        char next;
        if (c == 0xC3 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x97) {
            next = 'x';  // "×" in UTF-8
            ++i;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            space = true;
            continue;
        } else if (c >= 'A' && c <= 'Z') {
            next = static_cast<char>(c - 'A' + 'a');
        } else {
            next = static_cast<char>(c);
        }
        // A space is written only once a following character is known, which drops trailing
        // whitespace; the check for an empty result drops leading whitespace.
        if (space && !out.empty()) out += ' ';
        space = false;
        out += next;
    }
    return out;
}

// The name that is shown for a button and accepted back by Lookup. The group goes in front only
// when another button on the page has the same normalized label.
std::string PressName(const PageDef& page, const ButtonDef& button) {
    const std::string own = NormalizeLabel(button.label);
    const auto same =
        std::count_if(page.buttons.begin(), page.buttons.end(),
                      [&](const ButtonDef& b) { return NormalizeLabel(b.label) == own; });
    std::string name = OneLine(button.label);
    // The count includes the button itself, so 1 means unique. Without a group the bare label
    // stays, even if shared.
    if (same > 1 && button.group != nullptr) name = std::string(button.group) + " " + name;
    return name;
}

// One group for each slot, in ascending slot order through the map. Selectors with a negative slot
// are left out.
std::vector<std::vector<const ButtonDef*>> SelectorGroups(const PageDef& page) {
    std::map<int, std::vector<const ButtonDef*>> bySlot;
    for (const auto& b : page.buttons)
        if (b.kind == ButtonKind::Selector && b.slot >= 0) bySlot[b.slot].push_back(&b);
    std::vector<std::vector<const ButtonDef*>> groups;
    for (auto& [slot, group] : bySlot) {
        // Orders a group by the bytes of its text, not by page position, so "10" would come before
        // "2".
        std::stable_sort(group.begin(), group.end(), [](const ButtonDef* a, const ButtonDef* b) {
            return std::strcmp(a->text, b->text) < 0;
        });
        groups.push_back(std::move(group));
    }
    return groups;
}

std::vector<const ButtonDef*> MatchButtons(const PageDef& page, std::string_view text,
                                           bool lastWordToo) {
    const std::string wanted = NormalizeLabel(text);
    std::vector<const ButtonDef*> found;
    for (const auto& b : page.buttons) {
        const std::string label = NormalizeLabel(b.label);
        // The part after the last space, or the whole label if there is none: "pip 1" gives "1".
        const std::string last =
            label.substr(label.rfind(' ') == std::string::npos ? 0 : label.rfind(' ') + 1);
        if (label == wanted || (lastWordToo && last == wanted)) found.push_back(&b);
    }
    return found;
}

// Replays the labels in order on one PageLogic, so a selection made by one label is still in force
// for those after it. Each label may take several arguments. Any failure discards the commands of
// earlier labels too.
Plan PlanPress(const PageDef& page, std::span<const std::string> labels) {
    Plan plan;
    auto fail = [&plan](std::string message) {
        plan.commands.clear();
        plan.error = std::move(message);
        return plan;
    };
    if (labels.empty()) return fail(std::string("no labels given for page ") + page.name);

    SliderPositions positions(page);
    PageLogic logic(page, &positions, [&plan](std::u16string_view text) {
        std::string narrow;
        // Keeps only the low byte of each char16_t, so a command must consist of single-byte
        // characters to come through intact.
        for (const char16_t c : text) narrow += static_cast<char>(c);
        plan.commands.push_back(std::move(narrow));
    });
    logic.Init();

    // Non-null after the loop exactly when the last label was a selector, since any other press
    // clears it.
    const ButtonDef* pendingSelector = nullptr;
    for (std::size_t i = 0; i < labels.size();) {
        std::size_t used = 1;
        const auto found = LookupAt(page, labels, i, used);
        if (found.empty()) return fail(UnknownLabelMessage(page, labels, i));
        if (found.size() > 1) return fail(AmbiguousLabelMessage(page, labels[i], found));
        const ButtonDef& b = *found.front();
        // Taken afresh for each label, so output from earlier presses cannot hide one that sends
        // nothing.
        const std::size_t before = plan.commands.size();
        logic.OnPress(b.id);
        if (b.kind == ButtonKind::Selector) {
            pendingSelector = &b;
        } else {
            pendingSelector = nullptr;
            if (plan.commands.size() == before)
                return fail(NeedsStateMessage(page, logic.State(), b));
        }
        i += used;
    }
    // A selection at the end would have no effect on what is sent, so the whole request is
    // refused.
    if (pendingSelector != nullptr)
        return fail(Quoted(PressName(page, *pendingSelector)) +
                    " only selects, and no label after it uses the selection");
    return plan;
}

// The table is static because FindNamedSlider and Vocabulary hand out pointers into it. Names must
// be written in normalized form, as the typed name is normalized before the comparison and these
// are not.
std::span<const NamedSlider> NamedSliders() {
    static const NamedSlider sliders[] = {
        {"pip-h-size", &kPreviewPage, 1024}, {"pip-v-size", &kPreviewPage, 1025},
        {"pip-h-pos", &kPreviewPage, 1026},  {"pip-v-pos", &kPreviewPage, 1027},
        {"speed", &kSwitchPage, 1023},
    };
    return sliders;
}

// Never returns a name whose slider is absent from its page; PlanSet relies on this when it
// dereferences SliderOf.
const NamedSlider* FindNamedSlider(std::string_view name) {
    const std::string wanted = NormalizeLabel(name);
    for (const auto& n : NamedSliders())
        if (wanted == n.name && SliderOf(n) != nullptr) return &n;
    return nullptr;
}

const SliderDef* SliderOf(const NamedSlider& named) {
    return FindSlider(*named.page, named.sliderId);
}

// Users give values as sent on the wire, which is the slider position plus valueOffset. With min
// 0, max 99 and offset 1 the accepted range is 1..100, and PlanSet turns 1 back into position 0.
int WireMin(const SliderDef& slider) {
    return slider.min + slider.valueOffset;
}
int WireMax(const SliderDef& slider) {
    return slider.max + slider.valueOffset;
}

// Plans one command for each NAME VALUE pair, in the order given; a slider named twice yields two
// commands. One bad pair voids the whole request.
Plan PlanSet(std::span<const std::string> pairs) {
    Plan plan;
    auto fail = [&plan](std::string message) {
        plan.commands.clear();
        plan.error = std::move(message);
        return plan;
    };
    if (pairs.empty() || pairs.size() % 2 != 0)
        return fail("expects NAME VALUE pairs; sliders: " + SliderChoices());
    for (std::size_t i = 0; i < pairs.size(); i += 2) {
        const NamedSlider* named = FindNamedSlider(pairs[i]);
        if (!named)
            return fail("unknown slider " + Quoted(pairs[i]) + "; sliders: " + SliderChoices());
        const SliderDef& s = *SliderOf(*named);
        long long value = 0;
        if (!ParseWholeNumber(pairs[i + 1], value))
            return fail(std::string(named->name) + ": " + Quoted(pairs[i + 1]) +
                        " is not a whole number");
        // Compared as long long, before the cast to int below, so a huge or clamped value is
        // rejected here and cannot wrap into range.
        if (value < WireMin(s) || value > WireMax(s))
            return fail(std::string(named->name) + " takes " + std::to_string(WireMin(s)) + ".." +
                        std::to_string(WireMax(s)) + ", not " + pairs[i + 1]);
        // Positions and logic are new for each pair, so no pair depends on another. The position
        // must be set before OnSliderNotify, which is told only the slider's id.
        SliderPositions positions(*named->page);
        positions.SetSliderPos(s.id, static_cast<int>(value) - s.valueOffset);
        const std::size_t before = plan.commands.size();
        PageLogic logic(*named->page, &positions, [&plan](std::u16string_view text) {
            std::string narrow;
            for (const char16_t c : text) narrow += static_cast<char>(c);
            plan.commands.push_back(std::move(narrow));
        });
        logic.OnSliderNotify(s.id);
        if (plan.commands.size() != before + 1)
            return fail(std::string(named->name) + " sends nothing for " + pairs[i + 1]);
    }
    return plan;
}

// Builds the list by trial: each candidate press is planned, and it is kept only if it yields
// exactly one command. A null only means all pages.
std::vector<Entry> Vocabulary(const PageDef* only) {
    std::vector<Entry> entries;
    for (const PageDef* page : AllPages()) {
        if (only && page != only) continue;
        // The first state-dependent button expands all of them at once, so they are listed
        // together at its place; later ones are skipped.
        bool expanded = false;
        for (const auto& b : page->buttons) {
            if (b.kind == ButtonKind::Selector) continue;
            if (b.kind != ButtonKind::StateDependent) {
                Entry e{page, &b, {PressName(*page, b)}, {}, nullptr};
                Plan plan = PlanPress(*page, e.press);
                if (!plan.ok() || plan.commands.size() != 1) continue;
                e.command = plan.commands[0];
                entries.push_back(std::move(e));
                continue;
            }
            if (expanded) continue;
            expanded = true;
            // Every state of the selectors, each with every state-dependent button.
            const auto groups = SelectorGroups(*page);
            // One index into each group, together forming the selector state being tried.
            std::vector<std::size_t> pick(groups.size(), 0);
            for (;;) {
                for (const auto& d : page->buttons) {
                    if (d.kind != ButtonKind::StateDependent) continue;
                    Entry e{page, &d, {}, {}, nullptr};
                    for (std::size_t g = 0; g < groups.size(); ++g)
                        e.press.push_back(PressName(*page, *groups[g][pick[g]]));
                    e.press.push_back(PressName(*page, d));
                    Plan plan = PlanPress(*page, e.press);
                    if (!plan.ok() || plan.commands.size() != 1) continue;
                    e.command = plan.commands[0];
                    entries.push_back(std::move(e));
                }
                std::size_t g = groups.size();
                while (g > 0 && ++pick[g - 1] == groups[g - 1].size()) pick[--g] = 0;
                if (g == 0) break;
            }
        }
        for (const auto& s : page->sliders) {
            for (const auto& n : NamedSliders()) {
                if (n.page != page || n.sliderId != s.id) continue;
                // The command stays empty here; the formatters work out the texts for both ends of
                // the range themselves.
                Entry e{page, nullptr, {}, {}, &n};
                entries.push_back(std::move(e));
            }
        }
    }
    return entries;
}

const char* KindName(const Entry& e) {
    if (e.slider || !e.button) return "slider";
    switch (e.button->kind) {
        case ButtonKind::Command:
            return "command";
        case ButtonKind::Selector:
            return "selector";
        case ButtonKind::StateDependent:
            return "state-dependent";
        case ButtonKind::Step:
            return "step";
    }
    return "command";
}

// Two passes: the first measures the widest page name and label, the second pads to them plus two
// spaces. Since each width is at most the maximum, the padding subtraction cannot go below 2.
std::string FormatList(const std::vector<Entry>& entries) {
    std::size_t pageWidth = 0, labelWidth = 0;
    std::vector<std::string> labels;
    for (const auto& e : entries) {
        labels.push_back(EntryLabels(e));
        pageWidth = std::max(pageWidth, DisplayWidth(e.page->name));
        labelWidth = std::max(labelWidth, DisplayWidth(labels.back()));
    }
    std::string out;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        std::string command = e.command;
        if (e.slider) {
            const SliderDef* s = SliderOf(*e.slider);
            command =
                SetCommand(*e.slider, WireMin(*s)) + " .. " + SetCommand(*e.slider, WireMax(*s));
        }
        out += e.page->name;
        out.append(pageWidth + 2 - DisplayWidth(e.page->name), ' ');
        out += labels[i];
        out.append(labelWidth + 2 - DisplayWidth(labels[i]), ' ');
        out += command;
        out += '\n';
    }
    return out;
}

std::string FormatListJson(const std::vector<Entry>& entries) {
    std::string out = "[";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        out += i == 0 ? "\n  {" : ",\n  {";
        out += "\"page\": " + JsonString(e.page->name);
        out += ", \"kind\": " + JsonString(KindName(e));
        if (e.slider) {
            const SliderDef* s = SliderOf(*e.slider);
            out += ", \"name\": " + JsonString(e.slider->name);
            out += ", \"meaning\": " + JsonString(s->meaning ? s->meaning : "");
            out += ", \"min\": " + std::to_string(WireMin(*s));
            out += ", \"max\": " + std::to_string(WireMax(*s));
            out += ", \"first\": " + JsonString(SetCommand(*e.slider, WireMin(*s)));
            out += ", \"last\": " + JsonString(SetCommand(*e.slider, WireMax(*s)));
        } else {
            // The label goes out as stored, line breaks included, while the press names are in the
            // one-line form that PlanPress accepts.
            out += ", \"label\": " + JsonString(e.button->label);
            out += ", \"press\": [";
            for (std::size_t p = 0; p < e.press.size(); ++p) {
                if (p) out += ", ";
                out += JsonString(e.press[p]);
            }
            out += "], \"command\": " + JsonString(e.command);
        }
        out += "}";
    }
    // An empty list comes out as "[]" on a single line.
    out += entries.empty() ? "]\n" : "\n]\n";
    return out;
}

}  // namespace vex::ctl
