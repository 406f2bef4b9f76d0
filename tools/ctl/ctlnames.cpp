/*
 * Matches what a user types to the buttons, pages and sliders of the page tables, and makes the
 * names shown back. Both sides are expanded into sets of normalized spellings, typedForms for the
 * input and nameForms for the table name, and a button matches when the sets share a spelling.
 * Word aliases apply to the typed side only. Button and slider lookups match whole names;
 * closeNames alone tolerates misspellings, and its result is a list of suggestions, not a match.
 */
#include "tools/ctl/ctlnames.h"

#include <algorithm>
#include <limits>
#include <numeric>

#include "pages/core/navtable.h"

namespace vex::ctl {
namespace {

// Counts the single-byte insertions, deletions and replacements that turn a into b, keeping one
// row of the table instead of all of them. "pus" to "plus" gives 1.
std::size_t editDistance(std::string_view a, std::string_view b) {
    std::vector<std::size_t> row(b.size() + 1);
    std::iota(row.begin(), row.end(), std::size_t{0});
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            // The old row[j] has to be saved before it is overwritten, because it is the diagonal
            // neighbour of the next column.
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

// Letters and digits only: "fade in" and "Fade-in Fade-out" become "fadein", "fadeinfadeout".
std::string squashed(std::string_view normalized) {
    // Upper-case letters and non-ASCII bytes are dropped too, so the text must be lower-cased
    // beforehand; text without letters or digits gives an empty string.
    std::string out;
    for (const char c : normalized)
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) out += c;
    return out;
}

}  // namespace

// The count includes the button itself, so more than 1 means another button on the page shares the
// label, and the group is put in front to tell them apart. Without a group the name stays
// ambiguous.
std::string pressName(const PageDef& page, const ButtonDef& button) {
    const std::string own = normalizeLabel(button.label);
    const auto same =
        std::count_if(page.buttons.begin(), page.buttons.end(),
                      [&](const ButtonDef& b) { return normalizeLabel(b.label) == own; });
    std::string name = oneLine(button.label);
    if (same > 1 && button.group != nullptr) name = std::string(button.group) + " " + name;
    return name;
}

// typed must be a single word, because typedForms compares word by word; label may hold several,
// as "sound on" does. Entries are tried in order on the already replaced word, so a label that
// equals a later entry's typed word would be replaced again.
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
        if (name.substr(i, 2) == "\xC3\x97") {
            out += 'x';  // "×"
            // Skips the second byte of the two-byte "×", so "4×4" becomes "4x4" before respelt.
            ++i;
            continue;
        }
        out += name[i];
    }
    return respelt(out);
}

// The plain normalized text always comes first, which findButtons relies on for its empty check. A
// second form follows only if an alias applied: "volume up" also yields "volume plus".
std::vector<std::string> typedForms(std::string_view text) {
    const std::string normal = normalizeLabel(text);
    std::vector<std::string> forms = {normal};
    std::string aliased;
    std::size_t start = 0;
    bool changed = false;
    // The last word sets end to size() and start to size() + 1, which ends the loop; for "up"
    // start goes from 0 to 3.
    while (start <= normal.size()) {
        std::size_t end = normal.find(' ', start);
        if (end == std::string::npos) end = normal.size();
        std::string word = normal.substr(start, end - start);
        for (const WordAlias& a : wordAliases())
            if (word == a.typed) {
                word = a.label;
                changed = true;
            }
        if (!aliased.empty()) aliased += ' ';
        aliased += word;
        start = end + 1;
    }
    if (changed) forms.push_back(aliased);
    return forms;
}

std::vector<std::string> nameForms(std::string_view name) {
    std::vector<std::string> forms = {normalizeLabel(name)};
    const std::string respelt = normalizeLabel(typeableName(name));
    if (respelt != forms.front()) forms.push_back(respelt);
    return forms;
}

// Accepts the bare label as well as the name with its group, so a label shared by two buttons
// returns both and the caller has to handle more than one result.
std::vector<const ButtonDef*> findButtons(const PageDef& page, std::string_view text) {
    const std::vector<std::string> wanted = typedForms(text);
    std::vector<const ButtonDef*> found;
    if (wanted.front().empty()) return found;
    for (const auto& b : page.buttons) {
        std::vector<std::string> names = nameForms(pressName(page, b));
        for (auto& form : nameForms(b.label)) names.push_back(std::move(form));
        if (std::any_of(wanted.begin(), wanted.end(),
                        [&](const std::string& w) { return contains(names, w); }))
            found.push_back(&b);
    }
    return found;
}

// Tries one argument, then two joined by a space, up to kMaxWords, and stops at the first match,
// so the shortest run wins. If "fade" alone names a button, a following "in" is left for the next
// call. used is 1 on failure as well, so only an empty result tells that nothing matched.
std::vector<const ButtonDef*> findButtonsAt(const PageDef& page, std::span<const std::string> args,
                                            std::size_t first, std::size_t& used) {
    std::string joined;
    for (std::size_t n = 1; n <= kMaxWords && first + n <= args.size(); ++n) {
        if (n > 1) joined += ' ';
        joined += args[first + n - 1];
        auto found = findButtons(page, joined);
        if (!found.empty()) {
            used = n;
            return found;
        }
    }
    used = 1;
    return {};
}

std::vector<std::string> closeNames(const PageDef& page, std::string_view text) {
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
            inside = inside || (wanted.size() >= 2 && (norm.find(wanted) != std::string::npos ||
                                                       wanted.find(norm) != std::string::npos));
            // The tolerated distance is a third of the name's length, held between 1 and 3: 3
            // characters allow 1, 6 allow 2, and 12 would give 4 but allow 3.
            allowed = std::max(allowed, std::clamp<std::size_t>(norm.size() / 3, 1, 3));
        }
        if (!inside && distance > allowed) continue;
        // A name that contains the typed text, or is contained in it, ranks ahead of a
        // misspelling.
        const std::size_t score = inside ? 0 : distance;
        if (std::none_of(scored.begin(), scored.end(),
                         [&](const Scored& s) { return s.name == name; }))
            scored.push_back({score, std::move(name)});
    }
    // The sort is stable, so equal scores keep the page's button order, which also decides who
    // makes the cut of six.
    std::stable_sort(scored.begin(), scored.end(),
                     [](const Scored& a, const Scored& b) { return a.score < b.score; });
    std::vector<std::string> names;
    for (std::size_t i = 0; i < scored.size() && i < 6; ++i) names.push_back(scored[i].name);
    return names;
}

// findPageByAlias squashes these without normalizing them first, so an alias must be written in
// lower case.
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
    if (const PageDef* page = findPage(text)) return page;
    const std::string wanted = squashed(normalizeLabel(text));
    // Without this, input such as "--" would match a navigation label that also squashes to
    // nothing.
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

// Built on the first call and then kept unchanged, so pointers to its elements remain valid.
std::span<const NamedSlider> namedSliders() {
    static const std::vector<NamedSlider> sliders = [] {
        std::vector<NamedSlider> out;
        for (const PageDef* page : allPages())
            for (const SliderDef& s : page->sliders) out.push_back({s.key, page, s.id});
        return out;
    }();
    return sliders;
}

// Only the typed name is normalized; a slider key is compared as stored and must already be in
// normalized form to be found.
const NamedSlider* findNamedSlider(std::string_view name) {
    const std::string wanted = normalizeLabel(name);
    for (const auto& n : namedSliders())
        if (wanted == n.name && sliderOf(n) != nullptr) return &n;
    return nullptr;
}

const SliderDef* sliderOf(const NamedSlider& named) {
    return findSlider(*named.page, named.sliderId);
}

// Converts a table limit to the number used in commands: min 0 with valueOffset 1 gives 1.
int wireMin(const SliderDef& slider) {
    return slider.min + slider.valueOffset;
}
int wireMax(const SliderDef& slider) {
    return slider.max + slider.valueOffset;
}

}  // namespace vex::ctl
