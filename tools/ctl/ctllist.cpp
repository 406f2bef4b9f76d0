/*
 * Builds the rows of the command vocabulary and prints them as text or JSON. listEntries walks the
 * pages' vocabulary, turns a press into the labels to type, and asks planPress which command those
 * labels give. Slider rows leave command empty; both formatters work out the commands at the two
 * ends of the range through planSet. Rows point into the page and slider tables instead of copying
 * them, so those tables must outlive the rows.
 */
#include "tools/ctl/ctllist.h"

#include <algorithm>

#include "pages/core/vocabulary.h"
#include "tools/ctl/ctlplan.h"

namespace vex::ctl {
namespace {

// Counts the UTF-8 bytes that are not continuation bytes (10xxxxxx), which gives code points:
// "4×4" is four bytes but counts as 3. Padding by size() would shift the columns after such a
// label.
std::size_t displayWidth(std::string_view s) {
    return static_cast<std::size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string entryLabels(const Entry& e) {
    if (e.slider) {
        const SliderDef* s = sliderOf(*e.slider);
        return std::string(e.slider->name) + " " + std::to_string(wireMin(*s)) + ".." +
               std::to_string(wireMax(*s));
    }
    std::string out;
    for (const auto& p : e.press) {
        if (!out.empty()) out += ' ';
        out += p;
    }
    return out;
}

// Gives an empty string when the plan is refused or holds more than one command, so a formatter
// prints a blank there instead of a partial command.
std::string setCommand(const NamedSlider& n, int value) {
    const std::string args[] = {n.name, std::to_string(value)};
    Plan plan = planSet(args);
    return plan.ok() && plan.commands.size() == 1 ? plan.commands[0] : std::string();
}

}  // namespace

std::vector<Entry> listEntries(const PageDef* only) {
    std::vector<Entry> entries;
    for (const PageDef* page : allPages()) {
        if (only && page != only) continue;
        for (const VocabularyItem& item : pageVocabulary(*page)) {
            if (!item.button) {
                // A slider once, at its first position, under each name it has.
                if (item.position != item.slider->min) continue;
                // The address kept in the entry stays valid because namedSliders returns a static
                // list that is never changed after it is built.
                for (const auto& n : namedSliders())
                    if (n.page == page && n.sliderId == item.slider->id)
                        entries.push_back(Entry{page, nullptr, {}, {}, &n});
                continue;
            }
            Entry e{page, item.button, {}, {}, nullptr};
            // Selector presses go in before the button itself, since planPress receives the labels
            // in this order.
            for (const ButtonDef* s : item.selections) e.press.push_back(pressName(*page, *s));
            e.press.push_back(pressName(*page, *item.button));
            // The names given back to `press` must make the same string.
            Plan plan = planPress(*page, e.press);
            // A press whose labels do not lead back to exactly one command is left out of the
            // list.
            if (!plan.ok() || plan.commands.size() != 1) continue;
            e.command = plan.commands[0];
            entries.push_back(std::move(e));
        }
    }
    return entries;
}

const char* kindName(const Entry& e) {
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
    // Reached only by a kind value outside the enumerators; it keeps a return on every path.
    return "command";
}

std::string formatList(const std::vector<Entry>& entries) {
    std::size_t pageWidth = 0, labelWidth = 0;
    std::vector<std::string> labels;
    for (const auto& e : entries) {
        labels.push_back(entryLabels(e));
        pageWidth = std::max(pageWidth, displayWidth(e.page->name));
        labelWidth = std::max(labelWidth, displayWidth(labels.back()));
    }
    std::string out;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        std::string command = e.command;
        if (e.slider) {
            const SliderDef* s = sliderOf(*e.slider);
            command =
                setCommand(*e.slider, wireMin(*s)) + " .. " + setCommand(*e.slider, wireMax(*s));
        }
        out += e.page->name;
        // pageWidth is the largest width of all rows, so the unsigned subtraction cannot wrap.
        // With a widest name of 7, a name of 5 gets 7 + 2 - 5 = 4 spaces.
        out.append(pageWidth + 2 - displayWidth(e.page->name), ' ');
        out += labels[i];
        out.append(labelWidth + 2 - displayWidth(labels[i]), ' ');
        out += command;
        out += '\n';
    }
    return out;
}

std::string formatListJson(const std::vector<Entry>& entries) {
    std::string out = "[";
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const Entry& e = entries[i];
        out += i == 0 ? "\n  {" : ",\n  {";
        out += "\"page\": " + jsonString(e.page->name);
        out += ", \"kind\": " + jsonString(kindName(e));
        if (e.slider) {
            const SliderDef* s = sliderOf(*e.slider);
            out += ", \"name\": " + jsonString(e.slider->name);
            out += ", \"meaning\": " + jsonString(s->meaning ? s->meaning : "");
            out += ", \"min\": " + std::to_string(wireMin(*s));
            out += ", \"max\": " + std::to_string(wireMax(*s));
            out += ", \"first\": " + jsonString(setCommand(*e.slider, wireMin(*s)));
            out += ", \"last\": " + jsonString(setCommand(*e.slider, wireMax(*s)));
        } else {
            // A row without a slider must have a button here, as it is dereferenced unchecked.
            out += ", \"label\": " + jsonString(e.button->label);
            out += ", \"press\": [";
            for (std::size_t p = 0; p < e.press.size(); ++p) {
                if (p) out += ", ";
                out += jsonString(e.press[p]);
            }
            out += "], \"command\": " + jsonString(e.command);
        }
        out += "}";
    }
    // With no rows the output is "[]" on one line.
    out += entries.empty() ? "]\n" : "\n]\n";
    return out;
}

}  // namespace vex::ctl
