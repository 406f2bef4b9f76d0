#include "settings/profilefile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <unordered_set>
#include <limits>

#include "settings/filereplace.h"

namespace vex {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool isBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view trim(std::string_view s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && isBlank(s[b])) ++b;
    while (e > b && isBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    }
    return true;
}

bool hasLineBreakOrNul(std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != s.npos;
}

// One physical line: its text is [begin, end), the next line starts at next.
struct LineRef {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t next = 0;
};

std::size_t findByte(std::string_view text, std::size_t from, char c) {
    if (from >= text.size()) return text.size();
    const void* hit = std::memchr(text.data() + from, c, text.size() - from);
    return hit == nullptr ? text.size()
                          : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
}

// Splits text into lines at CR LF, LF or CR, with memchr: large files are read in one pass.
class LineScanner {
public:
    LineScanner(std::string_view text, std::size_t pos)
        : m_text(text),
          m_pos(pos),
          m_nextLf(findByte(text, pos, '\n')),
          m_nextCr(findByte(text, pos, '\r')) {}

    bool next(LineRef& line) {
        if (m_pos >= m_text.size()) return false;
        if (m_nextLf < m_pos) m_nextLf = findByte(m_text, m_pos, '\n');
        if (m_nextCr < m_pos) m_nextCr = findByte(m_text, m_pos, '\r');
        std::size_t i = m_nextLf < m_nextCr ? m_nextLf : m_nextCr;
        line.begin = m_pos;
        line.end = i;
        if (i < m_text.size())
            i += (m_text[i] == '\r' && i + 1 < m_text.size() && m_text[i + 1] == '\n') ? 2 : 1;
        line.next = i;
        m_pos = i;
        return true;
    }

private:
    std::string_view m_text;
    std::size_t m_pos;
    std::size_t m_nextLf;
    std::size_t m_nextCr;
};

enum class LineKind { Blank, Comment, Section, Key, Other };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string_view name;       // section or key name, trimmed
    std::size_t valueBegin = 0;  // key lines: offset just behind the '=' (the line end without)
    bool hasEquals = false;      // key lines: false for a bare name, a key with an empty value
};

ParsedLine parseLine(std::string_view text, const LineRef& line) {
    ParsedLine p;
    const std::string_view raw = text.substr(line.begin, line.end - line.begin);
    const std::string_view t = trim(raw);
    if (t.empty()) {
        p.kind = LineKind::Blank;
    } else if (t.front() == ';') {
        p.kind = LineKind::Comment;
    } else if (t.front() == '[' && t.find(']') != t.npos) {
        p.kind = LineKind::Section;
        p.name = trim(t.substr(1, t.find(']') - 1));
    } else if (const std::size_t eq = raw.find('='); eq != raw.npos) {
        p.kind = LineKind::Key;
        p.name = trim(raw.substr(0, eq));
        p.hasEquals = true;
        // Blanks behind the '=' stay when a value is replaced in place.
        p.valueBegin = line.begin + eq + 1;
        while (p.valueBegin < line.end && isBlank(text[p.valueBegin])) ++p.valueBegin;
    } else if (t.front() != '[') {
        // A name alone is that key with an empty value; a write adds the '=' and the value.
        p.kind = LineKind::Key;
        p.name = t;
        p.valueBegin = line.end;
    }
    return p;
}

std::string lowerText(std::string_view s) {
    std::string out(s);
    for (char& c : out) c = lowerAscii(c);
    return out;
}

// Where a key lives, or would go, in the text.
struct Location {
    bool sectionFound = false;
    bool keyFound = false;
    std::size_t valueBegin = 0;  // key found: the value runs to valueEnd
    std::size_t valueEnd = 0;
    std::size_t insertAt = 0;   // section found, key not: start of the new key line
    bool hasEquals = false;     // key found: its line has a '='
    std::size_t lineBegin = 0;  // key found: its whole line, line end included
    std::size_t lineNext = 0;
};

std::size_t bodyStart(std::string_view text) {
    return text.substr(0, kBom.size()) == kBom ? kBom.size() : 0;
}

Location locate(std::string_view text, std::string_view section, std::string_view key) {
    Location where;
    LineScanner lines(text, bodyStart(text));
    LineRef line;
    while (lines.next(line)) {
        const ParsedLine p = parseLine(text, line);
        if (!where.sectionFound) {
            if (p.kind == LineKind::Section && equalsNoCase(p.name, section)) {
                where.sectionFound = true;
                where.insertAt = line.next;
            }
            continue;
        }
        // Inside the first copy of the section; it ends at the next section line.
        if (p.kind == LineKind::Section) break;
        if (p.kind == LineKind::Blank || p.kind == LineKind::Comment) continue;
        where.insertAt = line.next;
        if (p.kind == LineKind::Key && equalsNoCase(p.name, key)) {
            where.keyFound = true;
            where.valueBegin = p.valueBegin;
            where.valueEnd = line.end;
            where.hasEquals = p.hasEquals;
            where.lineBegin = line.begin;
            where.lineNext = line.next;
            break;
        }
    }
    return where;
}

// Calls visit for each line of the first copy of section after its section line.
template <typename Visit>
void forFirstCopy(std::string_view text, std::string_view section, Visit visit) {
    bool inside = false;
    LineScanner lines(text, bodyStart(text));
    LineRef line;
    while (lines.next(line)) {
        const ParsedLine p = parseLine(text, line);
        if (p.kind == LineKind::Section) {
            if (inside) return;
            inside = equalsNoCase(p.name, section);
            continue;
        }
        if (inside) visit(line, p);
    }
}

std::string_view lineEndStyle(std::string_view text) {
    const std::size_t lf = findByte(text, 0, '\n');
    const std::size_t cr = findByte(text, 0, '\r');
    if (cr >= lf) return "\n";  // LF first, or no line end at all
    return (cr + 1 < text.size() && text[cr + 1] == '\n') ? "\r\n" : "\r";
}

bool endsWithLineEnd(std::string_view text) {
    return text.size() <= bodyStart(text) || text.back() == '\n' || text.back() == '\r';
}

// Decodes one UTF-8 sequence at s[i]; false for an invalid one (overlong, surrogate, too large,
// truncated).
bool decodeUtf8(std::string_view s, std::size_t i, char32_t& cp, std::size_t& len) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t need = 0;
    char32_t min = 0;
    if (b0 < 0x80) {
        cp = b0;
        len = 1;
        return true;
    } else if ((b0 & 0xE0) == 0xC0) {
        need = 1, cp = b0 & 0x1F, min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        need = 2, cp = b0 & 0x0F, min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        need = 3, cp = b0 & 0x07, min = 0x10000;
    } else {
        return false;
    }
    if (i + need >= s.size()) return false;
    for (std::size_t k = 1; k <= need; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    len = need + 1;
    return true;
}

// A lone surrogate of a UTF-16 file is kept in the text as the three bytes UTF-8 would give it
// (ED A0..BF 80..BF), so the file is written back as it was read.
bool isLoneSurrogate(std::string_view s, std::size_t i) {
    return i + 2 < s.size() && static_cast<unsigned char>(s[i]) == 0xED &&
           (static_cast<unsigned char>(s[i + 1]) & 0xE0) == 0xA0 &&
           (static_cast<unsigned char>(s[i + 2]) & 0xC0) == 0x80;
}

// Keeps at most maxUnits UTF-16 code units of s, whole characters only, as valid UTF-8. With
// loneSurrogates (text read from UTF-16) such a surrogate is one unit and reads as U+FFFD.
std::string cutToUtf16Units(std::string_view s, std::size_t maxUnits, bool loneSurrogates) {
    std::string out;
    out.reserve(s.size() < 4 * maxUnits ? s.size() : 4 * maxUnits);
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        char32_t cp = 0;
        std::size_t len = 0;
        const bool valid = decodeUtf8(s, i, cp, len);
        const std::size_t u = (valid && cp >= 0x10000) ? 2 : 1;
        if (units + u > maxUnits) break;
        units += u;
        if (valid) {
            out.append(s.substr(i, len));
            i += len;
        } else {
            out.append("\xEF\xBF\xBD");
            i += loneSurrogates && isLoneSurrogate(s, i) ? 3 : 1;
        }
    }
    return out;
}

// A value as the profile functions give it: cut at a NUL, blanks around it and one pair of
// matching quotes removed, at most maxUnits UTF-16 code units.
std::string valueText(std::string_view found, std::size_t maxUnits, bool loneSurrogates) {
    found = found.substr(0, found.find('\0'));
    found = trim(found);
    if (found.size() >= 2 && (found.front() == '"' || found.front() == '\'') &&
        found.back() == found.front()) {
        found = found.substr(1, found.size() - 2);
    }
    return cutToUtf16Units(found, maxUnits, loneSurrogates);
}

void appendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

constexpr std::string_view kUtf16LeBom = "\xFF\xFE";
constexpr std::string_view kUtf16BeBom = "\xFE\xFF";

// UTF-16 code units (without the BOM, an even number of bytes) as UTF-8 text; pairs become one
// character, a lone surrogate its three bytes.
std::string fromUtf16(std::string_view bytes, bool bigEndian) {
    const std::size_t count = bytes.size() / 2;
    const auto unit = [&](std::size_t k) -> char32_t {
        const auto b0 = static_cast<unsigned char>(bytes[2 * k]);
        const auto b1 = static_cast<unsigned char>(bytes[2 * k + 1]);
        return bigEndian ? (char32_t{b0} << 8) | b1 : (char32_t{b1} << 8) | b0;
    };
    std::string out;
    out.reserve(count);
    for (std::size_t k = 0; k < count; ++k) {
        const char32_t u = unit(k);
        if (u >= 0xD800 && u <= 0xDBFF && k + 1 < count) {
            const char32_t v = unit(k + 1);
            if (v >= 0xDC00 && v <= 0xDFFF) {
                appendUtf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
                ++k;
                continue;
            }
        }
        appendUtf8(out, u);
    }
    return out;
}

// The text back as UTF-16 code units; a byte that is no UTF-8 (only a value set by the program
// can bring one) becomes U+FFFD.
std::string toUtf16(std::string_view text, bool bigEndian) {
    std::string out;
    out.reserve(2 * text.size());
    const auto put = [&](char32_t u) {
        const char hi = static_cast<char>(u >> 8);
        const char lo = static_cast<char>(u & 0xFF);
        out.push_back(bigEndian ? hi : lo);
        out.push_back(bigEndian ? lo : hi);
    };
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t cp = 0;
        std::size_t len = 0;
        if (decodeUtf8(text, i, cp, len)) {
            if (cp >= 0x10000) {
                put(0xD800 + ((cp - 0x10000) >> 10));
                put(0xDC00 + ((cp - 0x10000) & 0x3FF));
            } else {
                put(cp);
            }
            i += len;
        } else if (isLoneSurrogate(text, i)) {
            put(((static_cast<unsigned char>(text[i]) & 0x0F) << 12) |
                ((static_cast<unsigned char>(text[i + 1]) & 0x3F) << 6) |
                (static_cast<unsigned char>(text[i + 2]) & 0x3F));
            i += 3;
        } else {
            put(0xFFFD);
            ++i;
        }
    }
    return out;
}

bool isValidSectionName(std::string_view name) {
    return !name.empty() && !hasLineBreakOrNul(name) && name.find(']') == name.npos;
}

bool isValidKeyName(std::string_view name) {
    return !name.empty() && !hasLineBreakOrNul(name) && name.find('=') == name.npos &&
           name.front() != '[' && name.front() != ';';
}

// Why a read failed when it was not the system's errno.
constexpr int kNotRegular = -1;

// The file's bytes; error is the errno of a failure, EFBIG for a file larger than the bound, or
// kNotRegular.
ProfileFile::LoadResult readBytes(const std::string& path, std::string& text, int& error) {
    text.clear();
    error = 0;
    // Non-blocking open: a FIFO in place of the file must not hang the reader.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        error = errno;
        return error == ENOENT ? ProfileFile::LoadResult::Missing : ProfileFile::LoadResult::Failed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
        error = errno;
    } else if (!S_ISREG(st.st_mode)) {
        error = kNotRegular;
    } else if (static_cast<std::uint64_t>(st.st_size) > ProfileFile::kMaxFileBytes) {
        error = EFBIG;
    }
    if (error != 0) {
        ::close(fd);
        return ProfileFile::LoadResult::Failed;
    }
    text.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    for (;;) {
        if (got == text.size()) {
            // The file may have grown since fstat; read on, within the bound.
            if (text.size() > ProfileFile::kMaxFileBytes) {
                error = EFBIG;
                break;
            }
            text.resize(text.size() + 4096);
        }
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (error != 0) {
        text.clear();
        return ProfileFile::LoadResult::Failed;
    }
    text.resize(got);
    return ProfileFile::LoadResult::Loaded;
}

// What kept a file from being read, as the reader of a message wants it.
std::string readErrorText(const std::string& path, int error) {
    if (error == EFBIG)
        return "larger than " + std::to_string(ProfileFile::kMaxFileBytes >> 20) + " MiB";
    if (error == kNotRegular) {
        struct stat st {};
        if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            error = EISDIR;
        else
            return "not a regular file";
    }
    const char* reason = ::strerrordesc_np(error);  // English whatever the locale
    return reason != nullptr ? reason : std::to_string(error);
}

SaveResult readFailure(const std::string& path, int error) {
    if (error == kNotRegular) return {SaveError::NotRegularFile, path + " is not a regular file"};
    const char* reason = ::strerrordesc_np(error);  // English whatever the locale
    return {SaveError::CannotRead,
            "cannot read " + path + ": " + (reason != nullptr ? reason : std::to_string(error))};
}

SaveResult invalidName(const std::string& path, std::string_view what, std::string_view name) {
    std::string message = "cannot write " + path + ": invalid ";
    message.append(what).append(" name \"").append(name).append("\"");
    return {SaveError::InvalidValue, message};
}

}  // namespace

ProfileFile::LoadResult ProfileFile::load(const std::string& path, std::string* why) {
    std::string bytes;
    int error = 0;
    const LoadResult result = readBytes(path, bytes, error);
    decode(std::move(bytes));
    if (why != nullptr) {
        why->clear();
        if (result == LoadResult::Failed)
            *why = "cannot read " + path + ": " + readErrorText(path, error);
    }
    return result;
}

void ProfileFile::decode(std::string text) {
    m_text.clear();
    m_encoding = Encoding::Utf8;
    m_oddByte.clear();
    const std::string_view head = std::string_view(text).substr(0, 2);
    if (head == kUtf16LeBom || head == kUtf16BeBom) {
        // A UTF-16 file (Windows Notepad's "Unicode"): read as UTF-8 text, written back as it came.
        m_encoding = head == kUtf16LeBom ? Encoding::Utf16Le : Encoding::Utf16Be;
        std::string_view body = std::string_view(text).substr(2);
        if (body.size() % 2 != 0) {
            m_oddByte.assign(1, body.back());
            body.remove_suffix(1);
        }
        m_text = fromUtf16(body, m_encoding == Encoding::Utf16Be);
    } else {
        m_text = std::move(text);
    }
}

std::string ProfileFile::value(std::string_view section, std::string_view key,
                               std::string_view defaultValue, std::size_t bufferChars) const {
    const std::size_t maxUnits = bufferChars == 0 ? 0 : bufferChars - 1;
    const Location where = locate(m_text, trim(section), trim(key));
    if (!where.keyFound) return cutToUtf16Units(defaultValue, maxUnits, false);
    return valueText(
        std::string_view(m_text).substr(where.valueBegin, where.valueEnd - where.valueBegin),
        maxUnits, m_encoding != Encoding::Utf8);
}

std::vector<ProfileFile::Section> ProfileFile::sections(std::size_t bufferChars) const {
    const std::size_t maxUnits = bufferChars == 0 ? 0 : bufferChars - 1;
    const bool wide = m_encoding != Encoding::Utf8;
    std::vector<Section> out;
    std::unordered_set<std::string> seenSections;
    std::unordered_set<std::string> seenKeys;
    Section* current = nullptr;  // null: before the first section, or in a second copy
    LineScanner lines(m_text, bodyStart(m_text));
    LineRef line;
    while (lines.next(line)) {
        const ParsedLine p = parseLine(m_text, line);
        if (p.kind == LineKind::Section) {
            current = nullptr;
            seenKeys.clear();
            if (seenSections.insert(lowerText(p.name)).second) {
                out.push_back({std::string(p.name), {}});
                current = &out.back();
            }
            continue;
        }
        if (p.kind != LineKind::Key || current == nullptr) continue;
        if (!seenKeys.insert(lowerText(p.name)).second) continue;
        const std::string_view raw =
            std::string_view(m_text).substr(p.valueBegin, line.end - p.valueBegin);
        current->values.emplace_back(std::string(p.name), valueText(raw, maxUnits, wide));
    }
    return out;
}

bool ProfileFile::removeKey(std::string_view section, std::string_view key) {
    section = trim(section);
    key = trim(key);
    std::vector<std::pair<std::size_t, std::size_t>> lineRanges;
    forFirstCopy(m_text, section, [&](const LineRef& line, const ParsedLine& p) {
        if (p.kind == LineKind::Key && equalsNoCase(p.name, key))
            lineRanges.emplace_back(line.begin, line.next);
    });
    for (auto it = lineRanges.rbegin(); it != lineRanges.rend(); ++it)
        m_text.erase(it->first, it->second - it->first);
    return !lineRanges.empty();
}

bool ProfileFile::removeSection(std::string_view section) {
    section = trim(section);
    // Every copy, so that no later copy comes to light as the section.
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    bool inside = false;
    LineScanner lines(m_text, bodyStart(m_text));
    LineRef line;
    while (lines.next(line)) {
        const ParsedLine p = parseLine(m_text, line);
        if (p.kind != LineKind::Section) continue;
        if (inside) ranges.back().second = line.begin;
        inside = equalsNoCase(p.name, section);
        if (inside) ranges.emplace_back(line.begin, m_text.size());
    }
    for (auto it = ranges.rbegin(); it != ranges.rend(); ++it)
        m_text.erase(it->first, it->second - it->first);
    return !ranges.empty();
}

bool ProfileFile::setValue(std::string_view section, std::string_view key, std::string_view value) {
    section = trim(section);
    key = trim(key);
    if (!isValidSectionName(section) || !isValidKeyName(key) || hasLineBreakOrNul(value))
        return false;
    const Location where = locate(m_text, section, key);
    const std::string eol(lineEndStyle(m_text));
    if (where.keyFound) {
        if (where.hasEquals) {
            m_text.replace(where.valueBegin, where.valueEnd - where.valueBegin, value);
        } else {
            std::string assignment("=");
            assignment += value;
            m_text.insert(where.valueEnd, assignment);
        }
        return true;
    }
    std::string add;
    std::size_t at = m_text.size();
    if (where.sectionFound) {
        at = where.insertAt;
    } else {
        add.append("[").append(section).append("]").append(eol);
    }
    add.append(key).append("=").append(value).append(eol);
    if (at == m_text.size() && !endsWithLineEnd(m_text)) add.insert(0, eol);
    m_text.insert(at, add);
    return true;
}

std::vector<std::pair<std::string, std::string>> ProfileFile::keys(std::string_view section) const {
    section = trim(section);
    std::vector<std::pair<std::string, std::string>> found;
    LineScanner lines(m_text, bodyStart(m_text));
    LineRef line;
    bool inside = false;
    while (lines.next(line)) {
        const ParsedLine p = parseLine(m_text, line);
        if (!inside) {
            inside = p.kind == LineKind::Section && equalsNoCase(p.name, section);
            continue;
        }
        if (p.kind == LineKind::Section) break;  // a second copy of the section adds nothing
        if (p.kind != LineKind::Key || p.name.empty()) continue;
        bool seen = false;
        for (const auto& entry : found) seen = seen || equalsNoCase(entry.first, p.name);
        if (seen) continue;  // the first of two equal keys wins
        found.emplace_back(std::string(p.name),
                           value(section, p.name, "", std::numeric_limits<std::size_t>::max()));
    }
    return found;
}

void ProfileFile::reset(std::string text) {
    m_text = std::move(text);
    m_encoding = Encoding::Utf8;
    m_oddByte.clear();
}

SaveResult ProfileFile::replace(const std::string& path, const SaveTarget& target,
                                FileMode mode) const {
    if (m_encoding == Encoding::Utf8) return replaceFile(path, target, {m_text}, mode);
    const bool bigEndian = m_encoding == Encoding::Utf16Be;
    const std::string units = toUtf16(m_text, bigEndian);
    // The odd last byte of a file with a broken end stays the last byte.
    return replaceFile(path, target, {bigEndian ? kUtf16BeBom : kUtf16LeBom, units, m_oddByte},
                       mode);
}

SaveResult ProfileFile::save(const std::string& path) const {
    SaveTarget target;
    SaveResult result = resolveSaveTarget(path, target);
    if (!result.ok()) return result;
    WriterLock lock;
    result = lock.acquire(target.folder, path);
    return result.ok() ? replace(path, target) : result;
}

SaveResult ProfileFile::update(const std::string& path, std::string_view section,
                               std::initializer_list<KeyValue> values) {
    // Checked before the lock: a refused value is refused at once, whatever other writers do.
    if (!isValidSectionName(trim(section))) return invalidName(path, "section", section);
    for (const auto& [key, value] : values) {
        if (!isValidKeyName(trim(key))) return invalidName(path, "key", key);
        if (hasLineBreakOrNul(value)) {
            std::string message = "cannot write " + path + ": the value of ";
            message.append(key).append(" holds a line break or NUL");
            return {SaveError::InvalidValue, message};
        }
    }
    return edit(path, [&](ProfileFile& file) -> SaveResult {
        for (const auto& [key, value] : values)
            if (!file.setValue(section, key, value)) return invalidName(path, "key", key);
        return {};
    });
}

SaveResult ProfileFile::edit(const std::string& path,
                             const std::function<SaveResult(ProfileFile&)>& change, FileMode mode) {
    SaveTarget target;
    SaveResult result = resolveSaveTarget(path, target);
    if (!result.ok()) return result;
    WriterLock lock;
    result = lock.acquire(target.folder, path);
    if (!result.ok()) return result;
    // Read under the lock, so the file changed is the file as the last writer left it.
    std::string bytes;
    int error = 0;
    if (readBytes(path, bytes, error) == LoadResult::Failed) return readFailure(path, error);
    ProfileFile file;
    file.decode(std::move(bytes));
    result = change(file);
    if (!result.ok()) return result;
    return file.replace(path, target, mode);
}

}  // namespace vex
