/*
 * Resolves typed text to pages, buttons and sliders, plans presses and slider settings from them,
 * and prints the vocabulary as a table or as JSON. Button text is matched in normalized form:
 * typedForms swaps aliased words on the user's side, nameForms corrects spellings on the tables'
 * side, and lookup accepts a button when the two lists share a form. The planners drive the page
 * logic with the result and record what it sends. listEntries passes its button entries through
 * planPress, and the formatters get slider commands through planSet, so a listing shows what the
 * planners themselves produce.
 */
#include "tools/ctl/vocabulary.h"

#include <algorithm>
#include <charconv>
#include <limits>
#include <numeric>

#include "link/commandsink.h"
#include "pages/core/navtable.h"
#include "pages/core/pagelogic.h"
#include "pages/core/vocabulary.h"

namespace vex::ctl {
namespace {

// Longest label, in arguments, that a button name may be spread over.
constexpr std::size_t kMaxWords = 8;

std::string oneLine(const char* label) {
    std::string s(label);
    std::replace(s.begin(), s.end(), '\n', ' ');
    return s;
}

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

// Levenshtein distance over bytes, kept in a single row: after round i, row[j] is the cost of
// turning the first i bytes of a into the first j bytes of b. "cat" and "cart" are 1 apart.
std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    std::iota(row.begin(), row.end(), std::size_t{0});
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // The old row[j] is needed as the diagonal of the next column, so it is saved before
            // being overwritten.
            const std::size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] != b[j - 1])});
            diagonal = above;
        }
    }
    return row[b.size()];
}

bool contains(const std::vector<std::string>& forms, const std::string& form) {
    return std::find(forms.begin(), forms.end(), form) != forms.end();
}

// Buttons that the whole text names: by its command-line name or by its bare label, each as
// printed or respelt, with the text's aliased words taken for the label's.
std::vector<const ButtonDef*> lookup(const PageDef& page, std::string_view text) {
    const std::vector<std::string> wanted = typedForms(text);
    std::vector<const ButtonDef*> found;
    // The front form is the plain normalized text. Blank text stops here, since it would otherwise
    // equal a button whose label is blank.
    if (wanted.front().empty()) return found;
    for (const auto& b : page.buttons) {
        // Both the name with its heading and the bare label count. A bare label shared by several
        // buttons therefore finds all of them, which planPress reports as ambiguous.
        std::vector<std::string> names = nameForms(pressName(page, b));
        for (auto& form : nameForms(b.label)) names.push_back(std::move(form));
        if (std::any_of(wanted.begin(), wanted.end(),
                        [&](const std::string& w) { return contains(names, w); }))
            found.push_back(&b);
    }
    return found;
}

// The shortest run of arguments from first on that names a button; used is its length.
std::vector<const ButtonDef*> lookupAt(const PageDef& page, std::span<const std::string> args,
                                       std::size_t first, std::size_t& used) {
    std::string joined;
    // Shorter runs are tried first, so an argument that is a label by itself is not joined with
    // the next one. An ambiguous run also ends the search, because its result is not empty.
    for (std::size_t n = 1; n <= kMaxWords && first + n <= args.size(); ++n) {
        if (n > 1) joined += ' ';
        joined += args[first + n - 1];
        auto found = lookup(page, joined);
        if (!found.empty()) {
            used = n;
            return found;
        }
    }
    used = 1;
    return {};
}

// Letters and digits only: "fade in" and "Fade-in Fade-out" become "fadein", "fadeinfadeout".
std::string squashed(std::string_view normalized) {
    // Capitals are dropped, not lowered, so the text must already be normalized: "PIP" passed in
    // directly would give an empty string.
    std::string out;
    for (const char c : normalized)
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
    return out;
}

std::vector<std::string> closeMatches(const PageDef& page, std::string_view text) {
    const std::string wanted = squashed(normalizeLabel(text));
    struct Scored {
        std::size_t score;
        std::string name;
    };
    std::vector<Scored> scored;
    for (const auto& b : page.buttons) {
        std::string name = typeableName(pressName(page, b));
        bool inside = false;
        std::size_t distance = std::numeric_limits<std::size_t>::max();
        std::size_t allowed = 0;
        for (const std::string& form : nameForms(pressName(page, b))) {
            const std::string norm = squashed(form);
            distance = std::min(distance, editDistance(wanted, norm));
            // Containment counts from two characters on, as a single letter would sit inside far
            // too many labels.
            inside = inside || (wanted.size() >= 2 && (norm.find(wanted) != std::string::npos ||
                                                       wanted.find(norm) != std::string::npos));
            // A third of the name's length may differ, held between 1 and 3: a name of 5
            // characters allows 1 edit, one of 7 allows 2 and one of 12 allows 3. With two forms
            // the larger allowance holds.
            allowed = std::max(allowed, std::clamp<std::size_t>(norm.size() / 3, 1, 3));
        }
        if (!inside && distance > allowed) continue;
        // A name that contains the text, or is contained in it, ranks with an exact match whatever
        // its edit distance.
        const std::size_t score = inside ? 0 : distance;
        if (std::none_of(scored.begin(), scored.end(),
                         [&](const Scored& s) { return s.name == name; }))
            scored.push_back({score, std::move(name)});
    }
    // The stable sort keeps equally close names in the order of the page's button table.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const Scored& a, const Scored& b) { return a.score < b.score; });
    std::vector<std::string> names;
    for (std::size_t i = 0; i < scored.size() && i < 6; ++i) names.push_back(scored[i].name);
    return names;
}

// The argument at first names nothing, alone or joined with the ones after it.
std::string unknownLabelMessage(const PageDef& page, std::span<const std::string> args,
                                std::size_t first) {
    const std::string& text = args[first];
    std::string message = "unknown label " + quoted(text) + " on page " + page.name;
    std::vector<std::string> close;
    std::string joined;
    // Joins one more argument each round and pools the suggestions without duplicates, those of
    // the shortest run first.
    for (std::size_t n = 1; n <= kMaxWords && first + n <= args.size(); ++n) {
        if (n > 1) joined += ' ';
        joined += args[first + n - 1];
        for (auto& name : closeMatches(page, joined))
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
        if (lookupAt(*other, args, first, used).empty()) continue;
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
        // An empty slot marks a group with no choice made yet; such groups are listed with their
        // buttons so the user sees what can be named.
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
    if (first != last && *first == '+') ++first;
    if (first == last) return false;
    auto [end, ec] = std::from_chars(first, last, value);
    // Trailing text such as the "x" in "12x" is refused before overflow is looked at, so
    // saturation applies only to input that is a number throughout.
    if (end != last) return false;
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

// Counts the bytes that do not continue a UTF-8 sequence, that is, one column for each code point.
// "×" takes two bytes but one column, so padding by size() would misalign the table.
std::size_t displayWidth(std::string_view s) {
    return static_cast<std::size_t>(std::count_if(
        s.begin(), s.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// The label column of the table: a slider's name with its wire range, or the names to press,
// joined by spaces in the order they must be given.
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

// Goes through planSet, so the string shown is the one the same name and value would plan. A
// failed plan gives an empty string.
std::string setCommand(const NamedSlider& n, int value) {
    const std::string args[] = {n.name, std::to_string(value)};
    Plan plan = planSet(args);
    return plan.ok() && plan.commands.size() == 1 ? plan.commands[0] : std::string();
}

// Collects what the page logic sends into a plan.
class PlanSink : public CommandSink {
public:
    explicit PlanSink(Plan& plan) : m_plan(plan) {}
    int sendCommand(std::string_view command) override {
        m_plan.commands.emplace_back(command);
        return static_cast<int>(command.size());
    }

private:
    Plan& m_plan;
};

}  // namespace

std::string normalizeLabel(std::string_view text) {
    std::string out;
    // Whitespace is only remembered here and written before the next visible character. Runs thus
    // shrink to one space and blanks at either end vanish: "  Sound\n ON " becomes "sound on".
    bool space = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        char next;
        // The length check comes first so that a lone lead byte at the end of the text is not read
        // past; it is then copied as it is.
        if (c == 0xC3 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) == 0x97) {
            next = 'x';  // "×" in UTF-8
            ++i;
        } else if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
            space = true;
            continue;
        } else if (c >= 'A' && c <= 'Z') {
            next = static_cast<char>(c - 'A' + 'a');
        } else {
            // Bytes outside ASCII are copied unchanged, which keeps other UTF-8 characters whole.
            next = static_cast<char>(c);
        }
        if (space && !out.empty()) out += ' ';
        space = false;
        out += next;
    }
    return out;
}

std::string pressName(const PageDef& page, const ButtonDef& button) {
    const std::string own = normalizeLabel(button.label);
    // The count includes the button itself, so more than 1 means that another button has the same
    // label. Labels are compared normalized, so those differing just in case or line breaks also
    // get their heading.
    const auto same =
        std::count_if(page.buttons.begin(), page.buttons.end(),
                      [&](const ButtonDef& b) { return normalizeLabel(b.label) == own; });
    std::string name = oneLine(button.label);
    if (same > 1 && button.group != nullptr) name = std::string(button.group) + " " + name;
    return name;
}

// typeableName replaces these case-sensitively and inside words, before any lowering of case,
// which is why each capitalization has its own entry.
std::span<const Respelling> respellings() {
    // clang-format off
    static const Respelling kRespellings[] = {
        {"Buttom", "Bottom"},    // switch: "Buttom-top Cover"
        {"buttom", "bottom"},    // switch: "Top-buttom Cover"
    };
    // clang-format on
    return kRespellings;
}

// typed is compared with one normalized word at a time, so it must be a single lower-case word;
// label may hold several, as "sound on" does.
std::span<const WordAlias> wordAliases() {
    // clang-format off
    static const WordAlias kAliases[] = {
        {"up", "plus"},
        {"down", "minus"},
        {"gray", "grey"},
        {"unmute", "sound on"},
    };
    // clang-format on
    return kAliases;
}

std::string typeableName(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size(); ++i) {
        // At the last byte substr yields a single character, so the comparison fails without
        // reading past the end.
        if (name.substr(i, 2) == "\xC3\x97") {
            out += 'x';  // "×"
            ++i;
            continue;
        }
        out += name[i];
    }
    for (const Respelling& r : respellings()) {
        const std::string_view from(r.asPrinted);
        // The search resumes after the replaced text, counted by the length of the printed
        // spelling. This fits while both spellings are equally long, as "Buttom" and "Bottom" are.
        for (std::size_t at = out.find(from); at != std::string::npos;
             at = out.find(from, at + from.size()))
            out.replace(at, from.size(), r.spelt);
    }
    return out;
}

std::vector<std::string> typedForms(std::string_view text) {
    const std::string normal = normalizeLabel(text);
    // The plain form must stay first, because lookup tests front() for blank text.
    std::vector<std::string> forms = {normal};
    std::string aliased;
    std::size_t start = 0;
    bool changed = false;
    // With <= an empty text still makes one round, with an empty word. At the last word end is the
    // text's size, so start passes it and the loop ends.
    while (start <= normal.size()) {
        std::size_t end = normal.find(' ', start);
        if (end == std::string::npos) end = normal.size();
        std::string word = normal.substr(start, end - start);
        // The scan goes on after a hit, so an alias whose label is the typed word of a later entry
        // would be replaced twice; no entry is at present.
        for (const WordAlias& a : wordAliases())
            if (word == a.typed) {
                word = a.label;
                changed = true;
            }
        if (!aliased.empty()) aliased += ' ';
        aliased += word;
        start = end + 1;
    }
    // All aliased words are replaced together: "up down" yields "up down" and "plus minus", with
    // no half-replaced mixture.
    if (changed) forms.push_back(aliased);
    return forms;
}

std::vector<std::string> nameForms(std::string_view name) {
    std::vector<std::string> forms = {normalizeLabel(name)};
    const std::string respelt = normalizeLabel(typeableName(name));
    // The second form is added only where respelling changes something: "Buttom-top Cover" gives
    // "buttom-top cover" and "bottom-top cover".
    if (respelt != forms.front()) forms.push_back(respelt);
    return forms;
}

// Aliases are compared through squashed without being normalized first, so they must be written in
// lower case. Several may lead to one page.
std::span<const PageAlias> pageAliases() {
    // clang-format off
    static const PageAlias kAliases[] = {
        {"pip", &kPreviewPage},
        {"transition", &kSwitchPage},
        {"effect", &kSwitchPage},
        {"osd", &kAudioPage},
    };
    // clang-format on
    return kAliases;
}

const PageDef* findPageByAlias(std::string_view text) {
    // The page's own name wins over navigation labels, and those win over short aliases.
    if (const PageDef* page = findPage(text)) return page;
    const std::string wanted = squashed(normalizeLabel(text));
    // Text made of punctuation alone squashes to nothing and must not match a label that does the
    // same. "pip-setting" becomes "pipsetting" and so finds "PIP SETTING".
    if (wanted.empty()) return nullptr;
    for (const NavButtonDef& nav : navButtons())
        if (nav.page && squashed(normalizeLabel(nav.label)) == wanted) return nav.page;
    for (const PageAlias& a : pageAliases())
        if (squashed(a.alias) == wanted) return a.page;
    return nullptr;
}

std::string pageChoices() {
    std::string out;
    for (const PageDef* page : allPages()) {
        std::vector<std::string> other;
        for (const NavButtonDef& nav : navButtons())
            if (nav.page == page) other.emplace_back(nav.label);
        for (const PageAlias& a : pageAliases())
            if (a.page == page) other.emplace_back(a.alias);
        if (!out.empty()) out += ", ";
        out += page->name;
        if (other.empty()) continue;
        out += " (";
        for (std::size_t i = 0; i < other.size(); ++i) out += (i ? ", " : "") + other[i];
        out += ')';
    }
    return out;
}

Plan planPress(const PageDef& page, std::span<const std::string> labels) {
    Plan plan;
    auto fail = [&plan](std::string message) {
        // Also drops commands recorded before the fault, so a caller never gets part of a
        // sequence.
        plan.commands.clear();
        plan.error = std::move(message);
        return plan;
    };
    if (labels.empty()) return fail(std::string("no labels given for page ") + page.name);

    SliderPositions positions(page);
    PlanSink sink(plan);
    PageLogic logic(page, &positions, &sink);
    logic.init();

    // The last selector pressed with no other kind of button after it. If one is left at the end,
    // the selection would have had no effect on the commands, and that is reported as a fault.
    const ButtonDef* pendingSelector = nullptr;
    for (std::size_t i = 0; i < labels.size();) {
        std::size_t used = 1;
        const auto found = lookupAt(page, labels, i, used);
        if (found.empty()) return fail(unknownLabelMessage(page, labels, i));
        if (found.size() > 1) return fail(ambiguousLabelMessage(page, labels[i], found));
        const ButtonDef& b = *found.front();
        // The sink writes straight into plan.commands, so an unchanged count after the press means
        // that the button sent nothing.
        const std::size_t before = plan.commands.size();
        logic.press(b.id);
        if (b.kind == ButtonKind::Selector) {
            pendingSelector = &b;
        } else {
            pendingSelector = nullptr;
            if (plan.commands.size() == before)
                return fail(needsStateMessage(page, logic.state(), b));
        }
        i += used;
    }
    if (pendingSelector != nullptr)
        return fail(quoted(typeableName(pressName(page, *pendingSelector))) +
                    " only selects, and no label after it uses the selection");
    return plan;
}

std::span<const NamedSlider> namedSliders() {
    // The table is static because findNamedSlider and the list entries hand out pointers into it.
    // An id is looked up on the page named beside it.
    static const NamedSlider sliders[] = {
        {"pip-h-size", &kPreviewPage, 1024}, {"pip-v-size", &kPreviewPage, 1025},
        {"pip-h-pos", &kPreviewPage, 1026},  {"pip-v-pos", &kPreviewPage, 1027},
        {"speed", &kSwitchPage, 1023},
    };
    return sliders;
}

const NamedSlider* findNamedSlider(std::string_view name) {
    // Case and outer blanks are forgiven but hyphens are not: "PIP-H-SIZE" is found, "pip h size"
    // is not.
    const std::string wanted = normalizeLabel(name);
    for (const auto& n : namedSliders())
        if (wanted == n.name && sliderOf(n) != nullptr) return &n;
    return nullptr;
}

// The result can be null when the page has no such slider. findNamedSlider filters those out, so a
// name obtained from it can be dereferenced.
const SliderDef* sliderOf(const NamedSlider& named) {
    return findSlider(*named.page, named.sliderId);
}

int wireMin(const SliderDef& slider) {
    return slider.min + slider.valueOffset;
}
int wireMax(const SliderDef& slider) {
    return slider.max + slider.valueOffset;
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
        const SliderDef& s = *sliderOf(*named);
        long long value = 0;
        if (!parseWholeNumber(pairs[i + 1], value))
            return fail(std::string(named->name) + ": " + quoted(pairs[i + 1]) +
                        " is not a whole number");
        // The check is made in long long and in wire values; only a value that passes is narrowed
        // to int and moved back by the offset.
        if (value < wireMin(s) || value > wireMax(s))
            return fail(std::string(named->name) + " takes " + std::to_string(wireMin(s)) + ".." +
                        std::to_string(wireMax(s)) + ", not " + pairs[i + 1]);
        // Positions and logic are built anew for each pair, so one setting does not influence the
        // next, even on the same page.
        SliderPositions positions(*named->page);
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

std::vector<Entry> listEntries(const PageDef* only) {
    std::vector<Entry> entries;
    for (const PageDef* page : allPages()) {
        // A null only lists the pages one after another; otherwise all but the given page are
        // passed over.
        if (only && page != only) continue;
        for (const VocabularyItem& item : pageVocabulary(*page)) {
            if (!item.button) {
                // A slider once, at its first position, under each name it has.
                if (item.position != item.slider->min) continue;
                // A slider missing from namedSliders gets no entry. The pointer stored in the
                // entry stays valid because that table is static.
                for (const auto& n : namedSliders())
                    if (n.page == page && n.sliderId == item.slider->id)
                        entries.push_back(Entry{page, nullptr, {}, {}, &n});
                continue;
            }
            Entry e{page, item.button, {}, {}, nullptr};
            // Selections go in front of the button, since planPress applies a selection only to
            // the labels after it.
            for (const ButtonDef* s : item.selections) e.press.push_back(pressName(*page, *s));
            e.press.push_back(pressName(*page, *item.button));
            // The names given back to `press` must make the same string.
            Plan plan = planPress(*page, e.press);
            // An entry is kept only if its names plan to exactly one command. Names that turn out
            // ambiguous, or a selector with nothing after it, fail the plan and are left out.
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
    return "command";
}

// Works in two passes: the first finds the widest page name and label, the second pads to those
// widths plus two spaces. As both passes cover the same entries, the unsigned subtractions cannot
// go below zero.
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
            // A slider has no single command, so its row shows the ones for the lowest and the
            // highest wire value.
            command =
                setCommand(*e.slider, wireMin(*s)) + " .. " + setCommand(*e.slider, wireMax(*s));
        }
        out += e.page->name;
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
        // The comma is written before each entry but the first, so none trails the last one.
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
            // The label is given as the table has it, line breaks included, while "press" holds
            // the one-line names that planPress accepts.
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
    // With no entries the output is "[]" on one line; otherwise the closing bracket gets a line of
    // its own.
    out += entries.empty() ? "]\n" : "\n]\n";
    return out;
}

}  // namespace vex::ctl
