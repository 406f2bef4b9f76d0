// scenes.ini: the panel's scenes, one section per scene, beside option.ini and read and written
// with the same profile-file rules and writer (settings/profilefile.h). The store knows names and
// keys only; what the keys mean is the model's (model/scene.h).
//
// - A scene's name is its section's name: trimmed, not empty, at most kMaxSceneNameChars
//   characters of UTF-8, without ']', '=' or control characters. Names match without regard to
//   ASCII case, as sections do.
// - At most kMaxScenes scenes are read; sections beyond them, and sections whose name is no
//   scene name, stay in the file untouched and are reported.
// - A save changes one section in one atomic replace: it sets the scene's keys, removes those of
//   the scene's own keys it no longer holds, and keeps every other byte (comments, keys it does
//   not know, other sections).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/profilefile.h"
#include "settings/saveresult.h"

namespace vex {

inline constexpr const char* kScenesFileName = "scenes.ini";

struct StoredScene {
    std::string name;
    std::vector<std::pair<std::string, std::string>> values;  // every key of the section, in order
};

struct SceneFile {
    std::vector<StoredScene> scenes;  // in file order
    // Sections read as no scene, one sentence each without the file's name: "section [a=b] is
    // not read: a scene name cannot hold '='".
    std::vector<std::string> problems;

    // By name, without regard to ASCII case (blanks around it ignored); null when missing.
    const StoredScene* find(std::string_view name) const;
};

class SceneStore {
public:
    static constexpr std::size_t kMaxSceneNameChars = 64;
    static constexpr std::size_t kMaxScenes = 500;

    // scenes.ini in the folder of the given option.ini path ("./option.ini": "./scenes.ini").
    static std::string pathBeside(const std::string& optionIniPath);

    // "" when name (trimmed) can name a scene; else why not, one sentence: "a scene name cannot
    // hold ']'", "a scene name holds at most 64 characters, this one 300".
    static std::string checkName(std::string_view name);

    // Missing: no file, no scenes. Failed: `why` says so ("cannot read ./scenes.ini: Is a
    // directory") and there are no scenes.
    static ProfileFile::LoadResult load(const std::string& path, SceneFile& file,
                                        std::string* why = nullptr);

    // Stores the scene: sets each of values (key, value) in its section, removes every key of
    // ownKeys that values does not set, creates file and section when missing. Refused, the
    // file as it was, for a name checkName refuses, empty values, a new scene beyond kMaxScenes,
    // and every failure of ProfileFile::edit.
    static SaveResult save(const std::string& path, std::string_view name,
                           const std::vector<std::pair<std::string, std::string>>& values,
                           const std::vector<std::string>& ownKeys);

    // Removes the scene's section; a scene that is not there is no failure.
    static SaveResult remove(const std::string& path, std::string_view name);
};

}  // namespace vex
