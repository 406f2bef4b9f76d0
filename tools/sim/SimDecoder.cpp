/*
 * Builds the lookup table that gives the simulator the meaning of a command string. On the first
 * call of Get(), Build plays the page tables through PageLogic: buttons in each reachable selector
 * state, sliders at each position. The rule tables supply the operation and wording, and Add files
 * the resulting string under the integer key that CommandKey computes. Decode computes the same
 * key for an incoming chunk and reads the table, so no text is searched at run time. Controls
 * without a rule are noted in unmapped_, and strings that are not command-shaped in rejected_.
 */
#include "SimDecoder.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "PageLogic.h"

namespace vex::sim {
namespace {

// What each button means to the device. Matched by page, heading (group) and label; the first
// matching rule wins; a null group or label matches any. "{}" stands for the button's label
// (for volume buttons: the audio channel).
struct Rule {
    const char* page;
    const char* group;
    const char* label;
    Op op;
    const char* meaning;
};

// Order matters: a row with a null group or label has to stand below the narrower rows of its page
// that it would also match, as "PIP to enlarge" stands above the display modes. Texts are compared
// byte for byte with the page tables, so a heading respelt on one side only stops matching and its
// buttons land in unmapped_.
constexpr Rule kRules[] = {
    {"signal", "INPUT SOURCE", nullptr, Op::Switch, "switch {}"},
    {"preview", "BORDER", "border", Op::BorderOn, "PIP border on"},
    {"preview", "BORDER", "no border", Op::BorderOff, "PIP border off"},
    {"preview", "BORDER COLOR", nullptr, Op::BorderColour, "PIP border colour {}"},
    {"switch", nullptr, "View Effect", Op::ViewEffect, "view transition effect"},
    {"switch", "TRANSITION EFFECT", nullptr, Op::Effect, "transition effect {}"},
    {"output", nullptr, "PIP to enlarge", Op::Enlarge, "PIP window {}"},
    {"output", nullptr, "left picture to enlarge", Op::Enlarge, "PIP window {}"},
    {"output", nullptr, "right picture to enlarge", Op::Enlarge, "PIP window {}"},
    {"output", "DISPALY SELECTION", nullptr, Op::Display, "display mode {}"},
    {"output", "PIP WINDOW", "switch", Op::PipSwap, "PIP window {}"},
    {"output", "PIP WINDOW", "open", Op::PipOpen, "PIP window {}"},
    {"output", "PIP WINDOW", "close", Op::PipClose, "PIP window {}"},
    {"output", "PIP WINDOW", "take", Op::Take, "PIP window {}"},
    {"output", "PIP WINDOW", "blank", Op::Blank, "PIP window {}"},
    {"output", "PIP WINDOW", "cancel blank", Op::Unblank, "PIP window {}"},
    {"output", "PIP WINDOW", "frozen", Op::Freeze, "PIP window {}"},
    {"output", "PIP WINDOW", "cancel frozen", Op::Unfreeze, "PIP window {}"},
    {"output", "OUTPUT RESOLUTION", nullptr, Op::Resolution, "output resolution {}"},
    {"audio", "VOLUME SETTING", "plus", Op::VolumeUp, "{} volume up"},
    {"audio", "VOLUME SETTING", "minus", Op::VolumeDown, "{} volume down"},
    {"audio", "VOLUME SETTING", "mute", Op::Mute, "{} mute"},
    {"audio", "VOLUME SETTING", "sound on", Op::SoundOn, "{} sound on"},
    {"audio", "OSD MENU", nullptr, Op::Osd, "OSD menu {}"},
    {"other", nullptr, "lock buttons", Op::Lock, "lock buttons"},
    {"other", nullptr, "cancel", Op::Unlock, "cancel button lock"},
    {"other", nullptr, "erase memory", Op::Erase, "erase memory"},
    {"other", nullptr, "current status", Op::Status, "current status request"},
    {"other", "READ AND WRITE EDID", nullptr, Op::Edid, "EDID {}"},
    {"other", "PROJECTOR BACKGROUND COLOR", nullptr, Op::Background, "projector background {}"},
};

// Which device value each slider sets, by its page and its own description.
struct SliderRule {
    const char* page;
    const char* meaning;
    Param param;
};

constexpr SliderRule kSliderRules[] = {
    {"preview", "PIP horizontal size", kHSize},    {"preview", "PIP vertical size", kVSize},
    {"preview", "PIP horizontal position", kHPos}, {"preview", "PIP vertical position", kVPos},
    {"switch", "transition speed", kSpeed},
};

// What a selector row chooses, by page and heading.
enum class Role { Output, Mode, Channel };
struct SelectorRule {
    const char* page;
    const char* group;
    Role role;
};

constexpr SelectorRule kSelectorRules[] = {
    {"signal", "OUTPUT SOURCE", Role::Output},
    {"signal", "CONTROL SELECTION", Role::Mode},
    {"audio", "VOLUME", Role::Channel},
};

// Two nulls do not compare equal, so a button without a heading matches only rules whose group is
// null.
bool Eq(const char* a, const char* b) {
    return a && b && std::strcmp(a, b) == 0;
}

// Compares the raw label, line break included; OneLine is applied only to the texts made
// afterwards. Null means no rule, which Build records in unmapped_.
const Rule* FindRule(const PageDef& page, const ButtonDef& b) {
    for (const Rule& r : kRules)
        if (Eq(r.page, page.name) && (!r.group || Eq(r.group, b.group)) &&
            (!r.label || Eq(r.label, b.label)))
            return &r;
    return nullptr;
}

const SliderRule* FindSliderRule(const PageDef& page, const SliderDef& s) {
    for (const SliderRule& r : kSliderRules)
        if (Eq(r.page, page.name) && Eq(r.meaning, s.meaning)) return &r;
    return nullptr;
}

const SelectorRule* FindSelectorRule(const PageDef& page, const ButtonDef& b) {
    for (const SelectorRule& r : kSelectorRules)
        if (Eq(r.page, page.name) && Eq(r.group, b.group)) return &r;
    return nullptr;
}

int IndexOf(const char* const* names, int count, const char* label) {
    for (int i = 0; i < count; ++i)
        if (Eq(names[i], label)) return i;
    return -1;
}

// Labels are printed on two lines in some faces; one line in the simulator's texts.
std::string OneLine(const char* label) {
    std::string s = label ? label : "";
    std::replace(s.begin(), s.end(), '\n', ' ');
    return s;
}

// Replaces the first "{}" only. A template without one comes back unchanged, which Add relies on
// for meanings that are already filled in.
std::string Fill(const std::string& tmpl, const std::string& value) {
    std::string s = tmpl;
    if (auto at = s.find("{}"); at != std::string::npos) s.replace(at, 2, value);
    return s;
}

// Argument key and code of a command-shaped string, or -1.
inline int CommandKey(std::string_view s) {
    const std::size_t n = s.size();
    if (n != 6 && n != 7) return -1;
    // Unsigned arithmetic turns characters below "0" into huge values, so the single test "> 9"
    // rejects non-digits on both sides of the digit range.
    const auto d = [&](std::size_t i) { return static_cast<unsigned>(s[i]) - '0'; };
    unsigned arg;
    std::size_t w;
    if (n == 6) {
        const unsigned a0 = d(0), a1 = d(1);
        if (a0 > 9 || a1 > 9) return -1;
        arg = a0 * 10 + a1;
        w = 2;
    } else {
        const unsigned a0 = d(0), a1 = d(1), a2 = d(2);
        if (a0 > 9 || a1 > 9 || a2 > 9) return -1;
        arg = 100 + a0 * 100 + a1 * 10 + a2;
        w = 3;
    }
    const unsigned c0 = d(w + 1), c1 = d(w + 2);
    if (s[w] != '*' || c0 > 9 || c1 > 9 || s[w + 3] != '!') return -1;
    return static_cast<int>((c0 * 10 + c1) * 1100 + arg);
}

std::string Narrow(std::u16string_view w) {
    std::string s;
    for (char16_t c : w) s += c < 0x80 ? static_cast<char>(c) : '?';
    return s;
}

}  // namespace

// Without a default case, a compiler that checks enum switches can report a Status missing here;
// the last return covers values outside the enum.
const char* StatusName(Status s) {
    switch (s) {
        case Status::Known:
            return "known";
        case Status::Unknown:
            return "unknown";
        case Status::Malformed:
            return "malformed";
    }
    return "malformed";
}

const Vocabulary& Vocabulary::Get() {
    static const Vocabulary v;
    return v;
}

// A zero in table_ means no entry; other values are the position in entries_ plus one. This has to
// be filled before Build, which reads it through Add.
Vocabulary::Vocabulary() : table_(std::size_t{100} * kArgKeys, 0) {
    Build();
}

// Returns a pointer that lives as long as the vocabulary: each string has its own allocation, so
// growth of interned_ does not move it. Equal texts share one pointer.
const char* Vocabulary::Intern(std::string_view s) {
    for (const auto& p : interned_)
        if (*p == s) return p->c_str();
    interned_.push_back(std::make_unique<std::string>(s));
    return interned_.back()->c_str();
}

Decoded Vocabulary::Decode(std::string_view chunk) const {
    const int key = CommandKey(chunk);
    if (key < 0) return {Status::Malformed, nullptr};
    const std::uint16_t i = table_[key];
    if (i == 0) return {Status::Unknown, nullptr};
    return {Status::Known, &entries_[i - 1]};
}

// Null for malformed and unknown text alike; Decode tells the two apart.
const Entry* Vocabulary::Find(std::string_view text) const {
    Decoded d = Decode(text);
    return d.entry;
}

// Files one string under its key, or merges it into the entry already there. A string that is not
// command-shaped goes to rejected_, and the caller gets a shared placeholder that is not part of
// entries_.
Entry& Vocabulary::Add(const std::string& text, const std::string& tmpl, const Action& action,
                       const char* page, const std::string& button) {
    const int key = CommandKey(text);
    if (key < 0) {
        rejected_.push_back(std::string(page) + ": " + text);
        static Entry none;
        return none;
    }
    const std::string label = button;
    if (std::uint16_t i = table_[key]) {
        // A string several buttons send: one entry, one meaning naming them all. The device
        // cannot tell the presses apart, so the action stays that of the first button.
        Entry& e = entries_[i - 1];
        if (std::find(e.buttons.begin(), e.buttons.end(), label) == e.buttons.end())
            e.buttons.push_back(label);
        // parts_ runs parallel to entries_ and keeps the unfilled templates, because the joined
        // meaning is rebuilt from them at each merge. With one shared template the labels are
        // joined inside it: "open" and "close" under "PIP window {}" give "PIP window open /
        // close". With differing templates each is filled first and the whole phrases are joined.
        auto& parts = parts_[i - 1];
        parts.emplace_back(tmpl, label);
        const bool same = std::all_of(parts.begin(), parts.end(), [&](const auto& p) {
            return p.first == parts.front().first;
        });
        std::string joined;
        for (const auto& p : parts) {
            if (!joined.empty()) joined += " / ";
            joined += same ? p.second : Fill(p.first, p.second);
        }
        e.meaning = same ? Fill(parts.front().first, joined) : joined;
        return e;
    }
    entries_.push_back(Entry{text, Fill(tmpl, label), action, page, {label}});
    parts_.push_back({{tmpl, label}});
    // Taken after the push, so the size is the new entry's position plus one. The index has 16
    // bits, which limits the table to 65535 entries.
    table_[key] = static_cast<std::uint16_t>(entries_.size());
    return entries_.back();
}

void Vocabulary::Build() {
    for (const PageDef* page : AllPages()) {
        const PageDef& def = *page;
        std::string captured;
        auto sink = [&](std::u16string_view text) { captured = Narrow(text); };
        // Shared by the PageLogic objects of this page. Buttons are handled before the slider loop
        // moves anything, so their strings come from the starting positions.
        SliderPositions positions(def);

        // Selector rows: slot -> the selectors that write it.
        std::map<int, std::vector<const ButtonDef*>> rows;
        for (const ButtonDef& b : def.buttons) {
            if (b.kind != ButtonKind::Selector) continue;
            // A selector without a rule still joins its row and is pressed in the combinations
            // below; it just names no output, mode or channel.
            if (!FindSelectorRule(def, b))
                unmapped_.push_back(std::string(def.name) + "/" + b.label);
            rows[b.slot].push_back(&b);
        }

        for (const ButtonDef& b : def.buttons) {
            if (b.kind == ButtonKind::Selector) continue;
            const std::string label = OneLine(b.label);
            if (b.kind == ButtonKind::Step) {
                const SliderDef* s = FindSlider(def, b.slot);
                const SliderRule* r = s ? FindSliderRule(def, *s) : nullptr;
                PageLogic logic(def, &positions, sink);
                const std::string text = logic.PressText(b.id);
                if (!r || text.empty()) {
                    unmapped_.push_back(std::string(def.name) + "/" + b.group + "/" + label);
                    continue;
                }
                Action a{Op::Step, static_cast<std::uint8_t>(r->param), 0,
                         static_cast<std::int16_t>(b.step), nullptr};
                Add(text, std::string(s->meaning) + (b.step > 0 ? " step +1" : " step -1"), a,
                    def.name, std::string(b.group) + " " + label);
                continue;
            }
            const Rule* rule = FindRule(def, b);
            if (!rule) {
                unmapped_.push_back(std::string(def.name) + "/" + label);
                continue;
            }
            if (b.kind == ButtonKind::Command) {
                PageLogic logic(def, &positions, sink);
                Action a{rule->op, 0, 0, 0, Intern(label)};
                if (rule->op == Op::Osd) {
                    // The index is taken before the push, so osdKeys_[a.a] is this key's own
                    // label.
                    a.a = static_cast<std::uint8_t>(osdKeys_.size());
                    osdKeys_.push_back(a.name);
                }
                Add(logic.PressText(b.id), rule->meaning, a, def.name, label);
                continue;
            }
            // State-dependent: every combination of the selector rows (each row left as it is
            // or set by one of its selectors), then this button.
            std::vector<int> slots;
            for (const auto& [slot, sel] : rows)
                if (slot != b.slot) slots.push_back(slot);
            std::vector<std::size_t> choice(slots.size(), 0);  // 0: untouched, k: selector k-1
            // Outside the loop, so that an input is listed once and not once per combination.
            if (rule->op == Op::Switch) inputs_.push_back(Intern(label));
            for (;;) {
                PageLogic logic(def, &positions, sink);
                // Each combination starts from a fresh page state, so an untouched row holds its
                // opening value and not what the previous round pressed.
                logic.Init();
                for (std::size_t i = 0; i < slots.size(); ++i)
                    if (choice[i]) logic.OnPress(rows[slots[i]][choice[i] - 1]->id);
                const std::string text = logic.PressText(b.id);
                if (!text.empty()) {
                    // Read back what each row holds now and name it.
                    int output = -1, mode = -1, channel = -1;
                    for (int slot : slots)
                        for (const ButtonDef* s : rows[slot]) {
                            if (logic.State().slot[slot] != s->text) continue;
                            const SelectorRule* sr = FindSelectorRule(def, *s);
                            if (!sr) continue;
                            if (sr->role == Role::Output)
                                output = IndexOf(kOutputNames, kOutputCount, s->label);
                            if (sr->role == Role::Mode)
                                mode = IndexOf(kModeNames, kModeCount, s->label);
                            if (sr->role == Role::Channel)
                                channel = IndexOf(kChannelNames, kChannelCount, s->label);
                        }
                    Action a{rule->op, 0, 0, 0, nullptr};
                    std::string value;
                    // Switching needs both an output and a mode, the other state-dependent buttons
                    // a channel. If that cannot be read back from the rows, value stays empty and
                    // the string is noted in unmapped_ instead of being added.
                    if (rule->op == Op::Switch && output >= 0 && mode >= 0) {
                        a.a = static_cast<std::uint8_t>(output);
                        a.b = static_cast<std::uint8_t>(mode);
                        a.name = Intern(label);
                        value = label + " to " + kOutputNames[output] + ", " + kModeNames[mode];
                    } else if (rule->op != Op::Switch && channel >= 0) {
                        a.a = static_cast<std::uint8_t>(channel);
                        value = kChannelNames[channel];
                    } else {
                        unmapped_.push_back(std::string(def.name) + "/" + label + " " + text);
                    }
                    // The template is filled here, before Add. When an untouched row and a pressed
                    // selector lead to the same string and value, the merge therefore leaves the
                    // meaning as it was and lists the button once.
                    if (!value.empty())
                        Add(text, Fill(rule->meaning, value), a, def.name,
                            label + " (" + value + ")");
                }
                // Counts choice up like an odometer, first row fastest. Rows of two and three
                // selectors give 3 * 4 = 12 rounds. A full carry ends the loop, and with no rows
                // at all it ends after one round.
                std::size_t i = 0;
                for (; i < slots.size(); ++i) {
                    if (++choice[i] <= rows[slots[i]].size()) break;
                    choice[i] = 0;
                }
                if (i == slots.size()) break;
            }
        }

        for (const SliderDef& s : def.sliders) {
            const SliderRule* r = FindSliderRule(def, s);
            if (!r) {
                unmapped_.push_back(std::string(def.name) + "/" + s.meaning);
                continue;
            }
            // The model holds wire values, not slider positions: with an offset of 20, a slider
            // from 0 to 100 starting at 30 is stored as 20 to 120 starting at 50.
            initial_.param[r->param] = s.initial + s.valueOffset;
            initial_.min[r->param] = s.min + s.valueOffset;
            initial_.max[r->param] = s.max + s.valueOffset;
            PageLogic logic(def, &positions, sink);
            // Both ends are included, so each position the slider can take gets its own string
            // looked up or added.
            for (int p = s.min; p <= s.max; ++p) {
                positions.SetSliderPos(s.id, p);
                const int v = p + s.valueOffset;
                Action a{Op::Value, static_cast<std::uint8_t>(r->param), 0,
                         static_cast<std::int16_t>(v), nullptr};
                Add(logic.SliderText(s.id), std::string(s.meaning) + " " + std::to_string(v), a,
                    def.name, std::string(s.meaning) + " slider");
            }
            // Puts the slider back, so the next slider's strings are made with this one at its
            // starting position.
            positions.SetSliderPos(s.id, s.initial);
        }
    }

    // The model's starting values that the tables name: the first display mode, effect and
    // border colour, and the resolution the "default" button sends.
    for (const Entry& e : entries_) {
        // Entries stand in the order they were first added, so the null checks keep the first
        // match. A merged entry counts under its first button's operation only.
        const Action& a = e.action;
        if (a.op == Op::Display && !initial_.display) initial_.display = a.name;
        if (a.op == Op::Effect && !initial_.effect) initial_.effect = a.name;
        if (a.op == Op::BorderColour && !initial_.borderColour) initial_.borderColour = a.name;
        // Searches all buttons of the entry, because "default" may share its string with a button
        // added earlier; the name stored is then that earlier button's label.
        if (a.op == Op::Resolution &&
            std::find(e.buttons.begin(), e.buttons.end(), "default") != e.buttons.end())
            initial_.resolution = a.name;
    }
}

}  // namespace vex::sim
