#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace vex {

// A profile (INI) file read and written with the rules of the Windows profile functions, so an
// option.ini moves between the platforms unchanged:
// - section and key names match without regard to ASCII case, blanks around them ignored;
// - blanks (space, tab) around a value are removed, then one pair of matching double or single
//   quotes; a value is cut at a NUL byte;
// - a line whose first non-blank character is ';' is a comment, a line without '=' is no key,
//   text after the first ']' of a section line is ignored;
// - of two equal keys in a section the first wins; a second copy of a section adds nothing;
// - CR LF, LF and CR line ends are all read;
// - writing replaces an existing value in place, puts a new key at the end of its section and a
//   new section at the end of the file, and keeps every other byte (BOM, comments, order, line
//   ends). New lines take the file's line-end style; a file without one gets LF.
// The file is UTF-8. Values come back as valid UTF-8: an invalid byte reads as U+FFFD.
class CProfileFile {
public:
    enum class LoadResult { Loaded, Missing, Failed };

    // Larger files are refused: neither read nor rewritten.
    static constexpr std::size_t kMaxFileBytes = std::size_t{64} << 20;
    // A value read into a buffer of this many UTF-16 code units keeps one less.
    static constexpr std::size_t kDefaultBufferChars = 128;

    // Missing: no such file (the text becomes empty). Failed: not a regular file, unreadable,
    // or larger than kMaxFileBytes (the text becomes empty as well).
    LoadResult Load(const std::string& path);

    // Replaces the text as if it had been read from a file.
    void SetText(std::string_view bytes) { m_text.assign(bytes); }
    // The bytes that Save writes.
    const std::string& Text() const { return m_text; }

    // The value of key in section, or defaultValue when either is missing. At most
    // bufferChars - 1 UTF-16 code units are kept, never splitting a character.
    std::string GetString(std::string_view section, std::string_view key,
                          std::string_view defaultValue,
                          std::size_t bufferChars = kDefaultBufferChars) const;

    // Sets key in section in the text. False (text unchanged) for a name that could not be read
    // back as written (empty, holding a line break, NUL, ']' in a section, '=' in a key, a key
    // starting with '[' or ';') or a value holding a line break or NUL.
    bool SetString(std::string_view section, std::string_view key, std::string_view value);

    // Writes the text to path through a temporary file in the same folder, flushed to disk and
    // renamed over the old file, so the old file stays whole when anything fails. An existing
    // file that is not a regular file or is not writable for us is left alone (false). A
    // replaced file keeps its mode; a symbolic link is followed.
    bool Save(const std::string& path) const;

private:
    std::string m_text;
};

// One-call forms in the manner of the platform's profile functions; each goes to the file.
std::string ReadProfileString(std::string_view section, std::string_view key,
                              std::string_view defaultValue, const std::string& path,
                              std::size_t bufferChars = CProfileFile::kDefaultBufferChars);
bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value,
                        const std::string& path);

}  // namespace vex
