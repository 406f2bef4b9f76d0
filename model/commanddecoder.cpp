/*
 * Builds the dictionary that turns a command string into an action and a readable meaning. The
 * constructor runs build() once: it walks the page tables for input names and for selectors
 * without a role, then passes vocabulary items to add(), which files each under the number
 * commandKey() computes from its digits. Items that fit no rule or no syntax go to m_unmapped or
 * m_rejected, and the build carries on. decode() later computes the same number and reads one
 * table slot. Starting values are collected on the way, and the last loop needs the finished
 * entries.
 */
#include "model/commanddecoder.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "pages/core/labels.h"
#include "pages/core/vocabulary.h"

namespace vex::model {
namespace {

// What each button means to the device, by its purpose in the tables. "{}" stands for the
// button's label (for volume buttons: the audio channel).
struct Rule {
    Purpose purpose;
    Op op;
    const char* meaning;
};

// findRule() takes the first row whose purpose matches, so a second row for the same purpose would
// have no effect. Resolution and DefaultResolution share one op but stay separate purposes,
// because build() uses the latter to pick the starting resolution.
constexpr Rule kRules[] = {
    {Purpose::SwitchInput, Op::Switch, "switch {}"},
    {Purpose::BorderOn, Op::BorderOn, "PIP border on"},
    {Purpose::BorderOff, Op::BorderOff, "PIP border off"},
    {Purpose::BorderColour, Op::BorderColour, "PIP border colour {}"},
    {Purpose::ViewEffect, Op::ViewEffect, "view transition effect"},
    {Purpose::Effect, Op::Effect, "transition effect {}"},
    {Purpose::Enlarge, Op::Enlarge, "PIP window {}"},
    {Purpose::DisplayMode, Op::Display, "display mode {}"},
    {Purpose::PipSwap, Op::PipSwap, "PIP window {}"},
    {Purpose::PipOpen, Op::PipOpen, "PIP window {}"},
    {Purpose::PipClose, Op::PipClose, "PIP window {}"},
    {Purpose::PipTake, Op::Take, "PIP window {}"},
    {Purpose::PipBlank, Op::Blank, "PIP window {}"},
    {Purpose::PipUnblank, Op::Unblank, "PIP window {}"},
    {Purpose::PipFreeze, Op::Freeze, "PIP window {}"},
    {Purpose::PipUnfreeze, Op::Unfreeze, "PIP window {}"},
    {Purpose::Resolution, Op::Resolution, "output resolution {}"},
    {Purpose::DefaultResolution, Op::Resolution, "output resolution {}"},
    {Purpose::VolumeUp, Op::VolumeUp, "{} volume up"},
    {Purpose::VolumeDown, Op::VolumeDown, "{} volume down"},
    {Purpose::Mute, Op::Mute, "{} mute"},
    {Purpose::SoundOn, Op::SoundOn, "{} sound on"},
    {Purpose::OsdKey, Op::Osd, "OSD menu {}"},
    {Purpose::Lock, Op::Lock, "lock buttons"},
    {Purpose::Unlock, Op::Unlock, "cancel button lock"},
    {Purpose::Erase, Op::Erase, "erase memory"},
    {Purpose::Status, Op::Status, "current status request"},
    {Purpose::Edid, Op::Edid, "EDID {}"},
    {Purpose::Background, Op::Background, "projector background {}"},
};

// Which device value each slider sets, by the slider's key in the tables.
struct SliderRule {
    const char* key;
    Param param;
};

constexpr SliderRule kSliderRules[] = {
    {"pip-h-size", kHSize}, {"pip-v-size", kVSize}, {"pip-h-pos", kHPos},
    {"pip-v-pos", kVPos},   {"speed", kSpeed},
};

// What a selector chooses.
enum class Role { None, Output, Mode, Channel };

Role roleOf(const ButtonDef& b) {
    switch (b.purpose) {
        case Purpose::SelectOutput:
            return Role::Output;
        case Purpose::SelectMode:
            return Role::Mode;
        case Purpose::SelectChannel:
            return Role::Channel;
        default:
            return Role::None;
    }
}

bool eq(const char* a, const char* b) {
    // A null on either side compares unequal, even to another null, so strcmp gets two real
    // strings.
    return a && b && std::strcmp(a, b) == 0;
}

const Rule* findRule(const ButtonDef& b) {
    for (const Rule& r : kRules)
        if (r.purpose == b.purpose) return &r;
    return nullptr;
}

const SliderRule* findSliderRule(const SliderDef& s) {
    for (const SliderRule& r : kSliderRules)
        if (eq(r.key, s.key)) return &r;
    return nullptr;
}

int indexOf(const char* const* names, int count, const char* label) {
    for (int i = 0; i < count; ++i)
        if (eq(names[i], label)) return i;
    return -1;
}

// Only the first "{}" is replaced; a template without one comes back unchanged, which build()
// relies on for text it has already filled in.
std::string fill(const std::string& tmpl, const std::string& value) {
    std::string s = tmpl;
    if (auto at = s.find("{}"); at != std::string::npos) s.replace(at, 2, value);
    return s;
}

// Argument key and code of a command-shaped string, or -1.
inline int commandKey(std::string_view s) {
    const std::size_t n = s.size();
    if (n != 6 && n != 7) return -1;
    // The subtraction is unsigned, so a character below '0' wraps to a huge number and the single
    // test > 9 rejects it as well as those above '9'.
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
        // Three-digit arguments start at 100, after the two-digit range, so the arguments of
        // "02*09!" and "002*09!" stay apart as 2 and 102.
        arg = 100 + a0 * 100 + a1 * 10 + a2;
        w = 3;
    }
    const unsigned c0 = d(w + 1), c1 = d(w + 2);
    if (s[w] != '*' || c0 > 9 || c1 > 9 || s[w + 3] != '!') return -1;
    // Each code owns a block of 1100 argument keys: "02*09!" gives 9 * 1100 + 2 = 9902, and the
    // largest, "999*99!", gives 99 * 1100 + 1099 = 109999, the last slot of m_table.
    return static_cast<int>((c0 * 10 + c1) * 1100 + arg);
}

}  // namespace

const char* statusName(Status s) {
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

const CommandDecoder& CommandDecoder::instance() {
    // The language runs this initialisation once even when first calls are concurrent. build()
    // must not call instance() itself, as re-entering the initialisation is undefined behaviour.
    static const CommandDecoder v;
    return v;
}

CommandDecoder::CommandDecoder() : m_table(std::size_t{100} * kArgKeys, 0) {
    build();
}

// Each string sits in its own allocation, so the returned pointer survives growth of m_interned.
// Equal text gives the same pointer, so an input's name in m_inputs and in its Switch actions is
// one address.
const char* CommandDecoder::intern(std::string_view s) {
    for (const auto& p : m_interned)
        if (*p == s) return p->c_str();
    m_interned.push_back(std::make_unique<std::string>(s));
    return m_interned.back()->c_str();
}

Decoded CommandDecoder::decode(std::string_view chunk) const {
    const int key = commandKey(chunk);
    if (key < 0) return {Status::Malformed, nullptr};
    // No bounds check is needed: commandKey() returns at most 109999 and the table has 110000
    // slots.
    const std::uint16_t i = m_table[key];
    if (i == 0) return {Status::Unknown, nullptr};
    return {Status::Known, &m_entries[i - 1]};
}

const Entry* CommandDecoder::find(std::string_view text) const {
    Decoded d = decode(text);
    return d.entry;
}

// The returned reference points into m_entries and holds only until the next add(), which may move
// the entries.
Entry& CommandDecoder::add(const std::string& text, const std::string& tmpl, const Action& action,
                           const char* page, const std::string& button) {
    const int key = commandKey(text);
    if (key < 0) {
        m_rejected.push_back(std::string(page) + ": " + text);
        // Callers still get an entry to read: a blank one whose action name is null.
        static Entry none;
        return none;
    }
    const std::string label = button;
    if (std::uint16_t i = m_table[key]) {
        // A string several buttons send: one entry, one meaning naming them all. The device
        // cannot tell the presses apart, so the action stays that of the first button.
        Entry& e = m_entries[i - 1];
        if (std::find(e.buttons.begin(), e.buttons.end(), label) == e.buttons.end())
            e.buttons.push_back(label);
        auto& parts = m_parts[i - 1];
        parts.emplace_back(tmpl, label);
        // With one shared template the labels are joined first and filled in once: "1024×768" and
        // "default" give "output resolution 1024×768 / default". With differing templates each
        // part is filled in by itself and the full phrases are joined.
        const bool same = std::all_of(parts.begin(), parts.end(), [&](const auto& p) {
            return p.first == parts.front().first;
        });
        std::string joined;
        for (const auto& p : parts) {
            if (!joined.empty()) joined += " / ";
            joined += same ? p.second : fill(p.first, p.second);
        }
        e.meaning = same ? fill(parts.front().first, joined) : joined;
        return e;
    }
    m_entries.push_back(Entry{text, fill(tmpl, label), action, page, {label}});
    // m_parts runs parallel to m_entries, so both must grow together for i - 1 to index either.
    m_parts.push_back({{tmpl, label}});
    // The size after the push is the new index plus one, which keeps 0 free for unclaimed slots.
    // Sixteen bits limit the dictionary to 65535 entries.
    m_table[key] = static_cast<std::uint16_t>(m_entries.size());
    return m_entries.back();
}

void CommandDecoder::build() {
    // Selectors that no rule names, and the inputs the Signal page switches, from the tables.
    for (const PageDef* page : allPages())
        for (const ButtonDef& b : page->buttons) {
            if (b.kind == ButtonKind::Selector && roleOf(b) == Role::None)
                m_unmapped.push_back(std::string(page->name) + "/" + b.label);
            if (b.kind != ButtonKind::StateDependent) continue;
            const Rule* rule = findRule(b);
            if (rule && rule->op == Op::Switch) m_inputs.push_back(intern(oneLine(b.label)));
        }

    // One entry per string the pages send; the vocabulary says which press or slider sends it.
    std::set<const void*> reported;  // a button or slider without a rule is reported once
    const auto unmappedOnce = [&](const void* what, std::string text) {
        if (reported.insert(what).second) m_unmapped.push_back(std::move(text));
    };
    for (const VocabularyItem& item : vocabulary()) {
        const PageDef& def = *item.page;
        if (!item.button) {
            const SliderDef& s = *item.slider;
            const SliderRule* r = findSliderRule(s);
            if (!r) {
                unmappedOnce(&s, std::string(def.name) + "/" + s.meaning);
                continue;
            }
            // Starting value and limits get the same offset as the position, since the model
            // stores and clamps values, not slider positions. With an offset of 1, position 4
            // becomes value 5.
            m_initial.param[r->param] = s.initial + s.valueOffset;
            m_initial.min[r->param] = s.min + s.valueOffset;
            m_initial.max[r->param] = s.max + s.valueOffset;
            const int v = item.position + s.valueOffset;
            Action a{Op::Value, static_cast<std::uint8_t>(r->param), 0,
                     static_cast<std::int16_t>(v), nullptr};
            add(item.command, std::string(s.meaning) + " " + std::to_string(v), a, def.name,
                std::string(s.meaning) + " slider");
            continue;
        }
        const ButtonDef& b = *item.button;
        const std::string label = oneLine(b.label);
        if (b.kind == ButtonKind::Step) {
            const SliderDef* s = item.slider;
            const SliderRule* r = s ? findSliderRule(*s) : nullptr;
            if (!r) {
                unmappedOnce(&b, std::string(def.name) + "/" + b.group + "/" + label);
                continue;
            }
            Action a{Op::Step, static_cast<std::uint8_t>(r->param), 0,
                     static_cast<std::int16_t>(b.step), nullptr};
            add(item.command, std::string(s->meaning) + (b.step > 0 ? " step +1" : " step -1"), a,
                def.name, std::string(b.group) + " " + label);
            continue;
        }
        const Rule* rule = findRule(b);
        if (!rule) {
            unmappedOnce(&b, std::string(def.name) + "/" + label);
            continue;
        }
        if (b.kind == ButtonKind::Command) {
            Action a{rule->op, 0, 0, 0, intern(label)};
            if (rule->op == Op::Osd) {
                // The size before the push is this key's index in m_osdKeys, and DeviceModel
                // counts presses by it.
                a.a = static_cast<std::uint8_t>(m_osdKeys.size());
                m_osdKeys.push_back(a.name);
            }
            const Entry& e = add(item.command, rule->meaning, a, def.name, label);
            // The entry of a shared string keeps its first button: the resolution it stands for.
            if (b.purpose == Purpose::DefaultResolution) m_initial.resolution = e.action.name;
            continue;
        }
        // State-dependent: name what each selection chose.
        int output = -1, mode = -1, channel = -1;
        for (const ButtonDef* s : item.selections) {
            const Role role = roleOf(*s);
            if (role == Role::Output) output = indexOf(kOutputNames, kOutputCount, s->label);
            // Passing kModeCount leaves the extra name "take" out of the search, so a selector
            // cannot choose it.
            if (role == Role::Mode) mode = indexOf(kModeNames, kModeCount, s->label);
            if (role == Role::Channel) channel = indexOf(kChannelNames, kChannelCount, s->label);
        }
        Action a{rule->op, 0, 0, 0, nullptr};
        std::string value;
        // A switch needs both output and mode, the other ops a channel. If a needed one is missing
        // or its label matched no name, the string is listed as unmapped and value stays empty,
        // which skips add().
        if (rule->op == Op::Switch && output >= 0 && mode >= 0) {
            a.a = static_cast<std::uint8_t>(output);
            a.b = static_cast<std::uint8_t>(mode);
            a.name = intern(label);
            value = label + " to " + kOutputNames[output] + ", " + kModeNames[mode];
        } else if (rule->op != Op::Switch && channel >= 0) {
            a.a = static_cast<std::uint8_t>(channel);
            value = kChannelNames[channel];
        } else {
            m_unmapped.push_back(std::string(def.name) + "/" + label + " " + item.command);
        }
        if (!value.empty())
            add(item.command, fill(rule->meaning, value), a, def.name, label + " (" + value + ")");
    }

    // The model's starting values that the tables name: the first display mode, effect and
    // border colour (the default resolution was taken above).
    for (const Entry& e : m_entries) {
        // Entries keep the order in which their strings first appeared, and the null tests let the
        // first named one of each op set the value.
        const Action& a = e.action;
        if (a.op == Op::Display && !m_initial.display) m_initial.display = a.name;
        if (a.op == Op::Effect && !m_initial.effect) m_initial.effect = a.name;
        if (a.op == Op::BorderColour && !m_initial.borderColour) m_initial.borderColour = a.name;
    }
}

}  // namespace vex::model
