/*
 * Reads and changes a profile file in which each section with an acceptable name is one scene.
 * Loading turns the parsed sections into scenes and reports the ones it passes over as problems,
 * while saving and removing run as callbacks inside ProfileFile::edit, so they decide on the text
 * read under the writers' lock. The same name check serves loading, saving and the count against
 * the scene limit, so all three agree on what a scene is. Nothing is cached between calls; the
 * file holds the only state.
 */
#include "settings/scenestore.h"

#include <algorithm>

namespace vex {
namespace {

// The result is a view into the caller's characters, so it must not outlive them.
std::string_view trimmed(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Has to match names as ProfileFile does; otherwise a scene could look new here while setValue
// writes into an existing section.
bool sameName(std::string_view a, std::string_view b) {
    a = trimmed(a);
    b = trimmed(b);
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

// Characters of valid UTF-8, or -1 for bytes that are none.
long utf8Chars(std::string_view s) {
    long count = 0;
    for (std::size_t i = 0; i < s.size();) {
        const auto b = static_cast<unsigned char>(s[i]);
        const std::size_t len = b < 0x80             ? 1
                                : (b & 0xE0) == 0xC0 ? 2
                                : (b & 0xF0) == 0xE0 ? 3
                                : (b & 0xF8) == 0xF0 ? 4
                                                     : 0;
        // The length test comes first, so the loop below never reads past the end. A stray
        // continuation byte such as 0x80 has length 0 and ends here too.
        if (len == 0 || i + len > s.size()) return -1;
        for (std::size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return -1;
        i += len;
        ++count;
    }
    return count;
}

// Refusals made in this store share InvalidValue, the scene limit included; only the message tells
// them apart.
SaveResult refused(std::string message) {
    return {SaveError::InvalidValue, std::move(message)};
}

}  // namespace

// The pointer refers into scenes and is invalid once that vector changes.
const StoredScene* SceneFile::find(std::string_view name) const {
    for (const StoredScene& s : scenes)
        if (sameName(s.name, name)) return &s;
    return nullptr;
}

std::string SceneStore::pathBeside(const std::string& optionIniPath) {
    const std::size_t slash = optionIniPath.rfind('/');
    if (slash == std::string::npos) return kScenesFileName;
    // Keeps the slash: for "conf/option.ini" slash is 4, so five characters stay and the result is
    // "conf/scenes.ini".
    return optionIniPath.substr(0, slash + 1) + kScenesFileName;
}

std::string SceneStore::checkName(std::string_view name) {
    name = trimmed(name);
    if (name.empty()) return "a scene needs a name";
    if (name.find(']') != name.npos) return "a scene name cannot hold ']'";
    if (name.find('=') != name.npos) return "a scene name cannot hold '='";
    // Without the unsigned cast, UTF-8 bytes from 0x80 up would be negative where char is signed
    // and count as control characters.
    if (std::any_of(name.begin(), name.end(),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; }))
        return "a scene name cannot hold a line break or another control character";
    const long chars = utf8Chars(name);
    if (chars < 0) return "a scene name must be UTF-8 text";
    // The limit counts characters, not bytes: 64 two-byte letters take 128 bytes and pass.
    if (static_cast<std::size_t>(chars) > kMaxSceneNameChars)
        return "a scene name holds at most " + std::to_string(kMaxSceneNameChars) +
               " characters, this one " + std::to_string(chars);
    return {};
}

ProfileFile::LoadResult SceneStore::load(const std::string& path, SceneFile& file,
                                         std::string* why) {
    // Emptied before reading, so a missing or failed file leaves no scenes from an earlier load.
    file = SceneFile();
    ProfileFile profile;
    const ProfileFile::LoadResult result = profile.load(path, why);
    if (result != ProfileFile::LoadResult::Loaded) return result;
    std::size_t beyond = 0;
    for (ProfileFile::Section& section : profile.sections()) {
        if (const std::string bad = checkName(section.name); !bad.empty()) {
            std::string shown =
                section.name.size() > 40 ? section.name.substr(0, 40) + "..." : section.name;
            file.problems.push_back("section [" + shown + "] is not read: " + bad);
            continue;
        }
        // Tested after the name check, so sections with unusable names use up none of the 500
        // places.
        if (file.scenes.size() == kMaxScenes) {
            ++beyond;
            continue;
        }
        file.scenes.push_back({std::move(section.name), std::move(section.values)});
    }
    if (beyond > 0)
        file.problems.push_back("only the first " + std::to_string(kMaxScenes) +
                                " scenes are read, the " + std::to_string(beyond) +
                                " after them are not");
    return result;
}

SaveResult SceneStore::save(const std::string& path, std::string_view name,
                            const std::vector<std::pair<std::string, std::string>>& values,
                            const std::vector<std::string>& ownKeys) {
    if (const std::string bad = checkName(name); !bad.empty())
        return refused("cannot save scene \"" + std::string(name) + "\": " + bad);
    name = trimmed(name);
    if (values.empty()) return refused("scene \"" + std::string(name) + "\" holds nothing to save");
    return ProfileFile::edit(path, [&](ProfileFile& file) -> SaveResult {
        // Only names matter here; a buffer of 1 keeps zero units of each value.
        const auto sections = file.sections(1);
        const bool exists = std::any_of(sections.begin(), sections.end(),
                                        [&](const auto& s) { return sameName(s.name, name); });
        // The limit applies to new scenes only, so an existing one can still be saved when the
        // file is full.
        if (!exists) {
            const auto scenes = std::count_if(sections.begin(), sections.end(), [](const auto& s) {
                return checkName(s.name).empty();
            });
            if (static_cast<std::size_t>(scenes) >= kMaxScenes)
                return refused(path + " already holds " + std::to_string(kMaxScenes) +
                               " scenes; remove one first");
        }
        // A refusal halfway leaves earlier keys set only in memory, because edit writes nothing
        // when the change fails.
        for (const auto& [key, value] : values)
            if (!file.setValue(name, key, value))
                return refused("cannot save scene \"" + std::string(name) + "\": the value of " +
                               key + " cannot be written");
        for (const std::string& key : ownKeys) {
            // Compared by the file's name rule: if values sets "Speed" and ownKeys lists "speed",
            // an exact comparison would delete the key just written.
            const bool kept = std::any_of(values.begin(), values.end(),
                                          [&](const auto& kv) { return sameName(kv.first, key); });
            if (!kept) file.removeKey(name, key);
        }
        return {};
    });
}

SaveResult SceneStore::remove(const std::string& path, std::string_view name) {
    // Nothing to remove from a file that is not there: it is not created for that.
    if (ProfileFile probe; probe.load(path) == ProfileFile::LoadResult::Missing) return {};
    return ProfileFile::edit(path, [&](ProfileFile& file) -> SaveResult {
        // The result is ignored on purpose, since a scene that is already absent counts as
        // removed.
        file.removeSection(trimmed(name));
        return {};
    });
}

}  // namespace vex
