#pragma once

#include <cstddef>
#include <functional>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "settings/filereplace.h"
#include "settings/saveresult.h"

namespace vex {

// A profile (INI) file read and written with the rules of the Windows profile functions, so an
// option.ini moves between the platforms unchanged:
// - section and key names match without regard to ASCII case, blanks around them ignored;
// - blanks (space, tab) around a value are removed, then one pair of matching double or single
//   quotes; a value is cut at a NUL byte;
// - a line whose first non-blank character is ';' is a comment; a line without '=' (not starting
//   with '[') is a key with an empty value, so it hides a later copy, and writing that key adds
//   '=' and the value to that line; text after the first ']' of a section line is ignored;
// - of two equal keys in a section the first wins; a second copy of a section adds nothing;
// - CR LF, LF and CR line ends are all read;
// - writing replaces an existing value in place, puts a new key at the end of its section and a
//   new section at the end of the file, and keeps every other byte (BOM, comments, order, line
//   ends). New lines take the file's line-end style; a file without one gets LF.
// The file is UTF-8, or UTF-16 (little or big endian) starting with its BOM, as Windows Notepad's
// "Unicode" saves it; a UTF-16 file is written back in its own encoding with the BOM, every code
// unit kept as above (a lone surrogate, an odd last byte too). Values come back as valid UTF-8:
// an invalid byte, or a lone surrogate, reads as U+FFFD.
class ProfileFile {
public:
    enum class LoadResult { Loaded, Missing, Failed };

    // Larger files are refused: neither read nor rewritten.
    static constexpr std::size_t kMaxFileBytes = std::size_t{64} << 20;
    // A value read into a buffer of this many UTF-16 code units keeps one less.
    static constexpr std::size_t kDefaultBufferChars = 128;

    // Missing: no such file (the text becomes empty). Failed: not a regular file, unreadable,
    // or larger than kMaxFileBytes (the text becomes empty as well); then `why`, when given,
    // says so naming the path as given: "cannot read ./option.ini: Is a directory".
    LoadResult load(const std::string& path, std::string* why = nullptr);

    // The value of key in section, or defaultValue when either is missing. At most
    // bufferChars - 1 UTF-16 code units are kept, never splitting a character.
    std::string value(std::string_view section, std::string_view key, std::string_view defaultValue,
                      std::size_t bufferChars = kDefaultBufferChars) const;

    // Sets key in section in the text. False (text unchanged) for a name that could not be read
    // back as written (empty, holding a line break, NUL, ']' in a section, '=' in a key, a key
    // starting with '[' or ';') or a value holding a line break or NUL.
    bool setValue(std::string_view section, std::string_view key, std::string_view value);

    // Every section in file order with every key of it, as value() reads them, in one pass: a
    // second copy of a section adds nothing, of equal keys the first counts, keys before the
    // first section belong to none. Names are as written (trimmed).
    struct Section {
        std::string name;
        std::vector<std::pair<std::string, std::string>> values;
    };
    std::vector<Section> sections(std::size_t bufferChars = kDefaultBufferChars) const;

    // Removes every line of key from the section (its first copy), so value() no longer finds
    // it; false when there was none. Every other byte stays.
    bool removeKey(std::string_view section, std::string_view key);
    // Removes the section: of each copy its line and every line up to the next section (its
    // comments too); false when there was none.
    bool removeSection(std::string_view section);
    // The keys of section in file order, each with its value as value() reads it; of two equal
    // keys only the first.
    std::vector<std::pair<std::string, std::string>> keys(std::string_view section) const;
    // The whole text anew (UTF-8), for a file the program writes whole.
    void reset(std::string text);

    // Writes the text to path through a temporary file in the same folder, flushed to disk and
    // renamed over the old file, so the old file stays whole when anything fails and no
    // temporary outlives the save, even a killed one (settings/filereplace.h). Holds the writers'
    // lock of the folder while it replaces. An existing file that is not a regular file or is not
    // writable for us is left alone. A replaced file keeps its mode; a symbolic link is followed.
    SaveResult save(const std::string& path) const;

    // The one way the settings write: under the writers' lock, reads the file at path, sets each
    // key of section, and saves it, so a change another writer made meanwhile is kept. Fails, the
    // file as it was, when an existing file cannot be read (its other content would be lost), a
    // value cannot be set, another writer holds the lock for longer than a second, or the save
    // fails.
    using KeyValue = std::pair<std::string_view, std::string_view>;
    static SaveResult update(const std::string& path, std::string_view section,
                             std::initializer_list<KeyValue> values);
    // The same for any change: under the lock, reads the file at path (none: an empty text),
    // lets change edit it and saves it with `mode`. A change that fails writes nothing and its
    // result is returned.
    static SaveResult edit(const std::string& path,
                           const std::function<SaveResult(ProfileFile&)>& change,
                           FileMode mode = FileMode::Keep);

private:
    enum class Encoding { Utf8, Utf16Le, Utf16Be };

    void decode(std::string bytes);
    SaveResult replace(const std::string& path, const SaveTarget& target,
                       FileMode mode = FileMode::Keep) const;

    std::string m_text;  // UTF-8 also when the file is UTF-16 (then without the BOM)
    Encoding m_encoding = Encoding::Utf8;
    std::string m_oddByte;  // UTF-16 only: a last byte without a partner
};

}  // namespace vex
