/*
 * Treats an INI file as one byte string that is edited in place rather than parsed into a model.
 * Load fills m_text, Locate walks it line by line with LineScanner and ParseLine and answers with
 * byte offsets, and GetString and SetString cut or splice at those offsets. Any edit makes the
 * offsets stale, so every call locates anew. Nothing reaches the disk until Save writes the whole
 * text to a temporary file and renames it over the target.
 */
#include "ProfileFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace vex {

namespace {

constexpr std::string_view kBom = "\xEF\xBB\xBF";

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

std::string_view Trim(std::string_view s) {
    std::size_t b = 0;
    std::size_t e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return s.substr(b, e - b);
}

char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (LowerAscii(a[i]) != LowerAscii(b[i])) return false;
    }
    return true;
}

// The explicit length 3 keeps the NUL in the searched set; built from the bare literal, the view
// would end before it.
bool HasLineBreakOrNul(std::string_view s) {
    return s.find_first_of(std::string_view("\r\n\0", 3)) != s.npos;
}

// One physical line: its text is [begin, end), the next line starts at next.
struct LineRef {
    std::size_t begin = 0;
    std::size_t end = 0;
    std::size_t next = 0;
};

// A missing byte yields text.size(), so callers can compare positions directly and take the
// smaller one without a special case.
std::size_t FindByte(std::string_view text, std::size_t from, char c) {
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
          m_nextLf(FindByte(text, pos, '\n')),
          m_nextCr(FindByte(text, pos, '\r')) {}

    bool Next(LineRef& line) {
        if (m_pos >= m_text.size()) return false;
        // Each cached position is searched again only once the scan has passed it. In a file
        // without CR, m_nextCr stays at text.size() and the search for CR runs once, not once per
        // line.
        if (m_nextLf < m_pos) m_nextLf = FindByte(m_text, m_pos, '\n');
        if (m_nextCr < m_pos) m_nextCr = FindByte(m_text, m_pos, '\r');
        std::size_t i = m_nextLf < m_nextCr ? m_nextLf : m_nextCr;
        line.begin = m_pos;
        line.end = i;
        // CR LF counts as one line end: in "a\r\nb" the first line is [0, 1) and next is 3. A last
        // line without a line end has end and next both at text.size().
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

// Other is text that is neither a section nor a key, such as a line without '='. Locate still
// counts it as section content when it picks the insertion point.
enum class LineKind { Blank, Comment, Section, Key, Other };

struct ParsedLine {
    LineKind kind = LineKind::Other;
    std::string_view name;       // section or key name, trimmed
    std::size_t valueBegin = 0;  // key lines: offset just behind the '='
};

// The order of the tests decides ambiguous lines: "[a]=b" is a section, while "[a=b" has no ']'
// and becomes a key named "[a". For "Port = 80" at offset 0 the name is "Port", eq is 5 and
// valueBegin ends up at 7, on the '8'.
ParsedLine ParseLine(std::string_view text, const LineRef& line) {
    ParsedLine p;
    const std::string_view raw = text.substr(line.begin, line.end - line.begin);
    const std::string_view t = Trim(raw);
    if (t.empty()) {
        p.kind = LineKind::Blank;
    } else if (t.front() == ';') {
        p.kind = LineKind::Comment;
    } else if (t.front() == '[' && t.find(']') != t.npos) {
        p.kind = LineKind::Section;
        p.name = Trim(t.substr(1, t.find(']') - 1));
    } else if (const std::size_t eq = raw.find('='); eq != raw.npos) {
        p.kind = LineKind::Key;
        p.name = Trim(raw.substr(0, eq));
        // Blanks behind the '=' stay when a value is replaced in place.
        p.valueBegin = line.begin + eq + 1;
        while (p.valueBegin < line.end && IsBlank(text[p.valueBegin])) ++p.valueBegin;
    }
    return p;
}

// Where a key lives, or would go, in the text.
struct Location {
    bool sectionFound = false;
    bool keyFound = false;
    std::size_t valueBegin = 0;  // key found: the value runs to valueEnd
    std::size_t valueEnd = 0;
    std::size_t insertAt = 0;  // section found, key not: start of the new key line
};

// The BOM has to be skipped, or a section header on the first line would not begin with '[' and
// would go unrecognised.
std::size_t BodyStart(std::string_view text) {
    return text.substr(0, kBom.size()) == kBom ? kBom.size() : 0;
}

Location Locate(std::string_view text, std::string_view section, std::string_view key) {
    Location where;
    LineScanner lines(text, BodyStart(text));
    LineRef line;
    while (lines.Next(line)) {
        const ParsedLine p = ParseLine(text, line);
        if (!where.sectionFound) {
            if (p.kind == LineKind::Section && EqualsNoCase(p.name, section)) {
                where.sectionFound = true;
                where.insertAt = line.next;
            }
            continue;
        }
        // Inside the first copy of the section; it ends at the next section line.
        if (p.kind == LineKind::Section) break;
        // Blank and comment lines do not move insertAt, so a new key lands before those that trail
        // the section. In "[A]\nx=1\n\n[B]\n" insertAt goes from 4 to 8, and the key is inserted
        // ahead of the empty line.
        if (p.kind == LineKind::Blank || p.kind == LineKind::Comment) continue;
        where.insertAt = line.next;
        if (p.kind == LineKind::Key && EqualsNoCase(p.name, key)) {
            where.keyFound = true;
            where.valueBegin = p.valueBegin;
            where.valueEnd = line.end;
            break;
        }
    }
    return where;
}

// The first line end found speaks for the whole text, even when later lines differ.
std::string_view LineEndStyle(std::string_view text) {
    const std::size_t lf = FindByte(text, 0, '\n');
    const std::size_t cr = FindByte(text, 0, '\r');
    if (cr >= lf) return "\n";  // LF first, or no line end at all
    return (cr + 1 < text.size() && text[cr + 1] == '\n') ? "\r\n" : "\r";
}

// An empty text, or one holding only a BOM, counts as ended, so the first section written gets no
// empty line above it.
bool EndsWithLineEnd(std::string_view text) {
    return text.size() <= BodyStart(text) || text.back() == '\n' || text.back() == '\r';
}

// Decodes one UTF-8 sequence at s[i]; false for an invalid one (overlong, surrogate, too large,
// truncated).
bool DecodeUtf8(std::string_view s, std::size_t i, char32_t& cp, std::size_t& len) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    std::size_t need = 0;
    // The smallest code point allowed for this length; it rejects overlong forms. C0 80 decodes to
    // 0, below 0x80, and is refused.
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
    // i + need is the index of the sequence's last byte, so it must lie inside s before the loop
    // reads that far.
    if (i + need >= s.size()) return false;
    for (std::size_t k = 1; k <= need; ++k) {
        const auto b = static_cast<unsigned char>(s[i + k]);
        if ((b & 0xC0) != 0x80) return false;
        // Each continuation byte adds six bits: E2 82 AC starts with 2, becomes 0x82, then 0x20AC.
        cp = (cp << 6) | (b & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
    len = need + 1;
    return true;
}

// Keeps at most maxUnits UTF-16 code units of s, whole characters only, as valid UTF-8.
std::string CutToUtf16Units(std::string_view s, std::size_t maxUnits) {
    std::string out;
    out.reserve(s.size() < 4 * maxUnits ? s.size() : 4 * maxUnits);
    std::size_t units = 0;
    std::size_t i = 0;
    while (i < s.size()) {
        char32_t cp = 0;
        std::size_t len = 0;
        const bool valid = DecodeUtf8(s, i, cp, len);
        // Code points from 0x10000 up take a surrogate pair in UTF-16. With maxUnits 2, "a"
        // followed by such a character keeps only "a", since 1 + 2 exceeds the limit.
        const std::size_t u = (valid && cp >= 0x10000) ? 2 : 1;
        if (units + u > maxUnits) break;
        units += u;
        if (valid) {
            out.append(s.substr(i, len));
            i += len;
        } else {
            // Only one byte is skipped, so decoding resumes at the very next one; a text ending in
            // the truncated sequence E2 82 yields two replacement characters.
            out.append("\xEF\xBF\xBD");
            ++i;
        }
    }
    return out;
}

bool ValidSectionName(std::string_view name) {
    return !name.empty() && !HasLineBreakOrNul(name) && name.find(']') == name.npos;
}

// Expects a name that is already trimmed, as SetString passes it: the tests on the first character
// would miss a '[' or ';' behind a blank.
bool ValidKeyName(std::string_view name) {
    return !name.empty() && !HasLineBreakOrNul(name) && name.find('=') == name.npos &&
           name.front() != '[' && name.front() != ';';
}

// write may accept only part of the data, so the loop continues with the remainder; a call
// interrupted by a signal is repeated.
bool WriteAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The process id separates concurrent processes and the counter separates calls within one. The
// name need not be unique for certain, because Save creates the file with O_EXCL and tries another
// suffix on a clash.
std::string TempSuffix() {
    static std::atomic<unsigned> counter{0};
    const auto now = static_cast<unsigned long long>(
        std::chrono::steady_clock::now().time_since_epoch().count());
    return std::to_string(::getpid()) + "." + std::to_string(counter.fetch_add(1)) + "." +
           std::to_string(now % 1000000007ULL);
}

// A rename changes the folder, not the file, so the folder needs its own fsync to make the new
// name durable. Failure is ignored because the replacement has already happened.
void SyncFolder(const std::string& folder) {
    const int dfd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return;
    ::fsync(dfd);
    ::close(dfd);
}

}  // namespace

CProfileFile::LoadResult CProfileFile::Load(const std::string& path) {
    m_text.clear();
    // Non-blocking open: a FIFO in place of the file must not hang the reader.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return errno == ENOENT ? LoadResult::Missing : LoadResult::Failed;
    struct stat st {};
    // The checks use the open descriptor, so they describe the very file that is read, even if the
    // path is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<std::uint64_t>(st.st_size) > kMaxFileBytes) {
        ::close(fd);
        return LoadResult::Failed;
    }
    std::string text;
    text.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    // The buffer is enlarged before a read whenever it is full, so the requested count is never 0
    // and a result of 0 means end of file. A 10-byte file fills the buffer, which grows to 4106;
    // the next read returns 0 and the text is cut back to 10.
    for (;;) {
        if (got == text.size()) {
            // The file may have grown since fstat; read on, within the bound.
            if (text.size() > kMaxFileBytes) {
                ::close(fd);
                return LoadResult::Failed;
            }
            text.resize(text.size() + 4096);
        }
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0) {
            if (errno == EINTR) continue;
            ::close(fd);
            return LoadResult::Failed;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    text.resize(got);
    // m_text is set only after a complete read, so a partly read file never shows up as content.
    m_text = std::move(text);
    return LoadResult::Loaded;
}

std::string CProfileFile::GetString(std::string_view section, std::string_view key,
                                    std::string_view defaultValue, std::size_t bufferChars) const {
    // One unit is left for the terminator a C buffer would hold, so 128 keeps 127. The test for 0
    // prevents the unsigned subtraction from wrapping around.
    const std::size_t maxUnits = bufferChars == 0 ? 0 : bufferChars - 1;
    const Location where = Locate(m_text, Trim(section), Trim(key));
    // The default is cut to the limit as well, but its blanks and quotes stay.
    if (!where.keyFound) return CutToUtf16Units(defaultValue, maxUnits);
    std::string_view value =
        std::string_view(m_text).substr(where.valueBegin, where.valueEnd - where.valueBegin);
    value = value.substr(0, value.find('\0'));
    value = Trim(value);
    // The quotes go after the trim, so blanks inside them survive. The size test keeps a lone
    // quote character from counting as both ends of a pair.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front()) {
        value = value.substr(1, value.size() - 2);
    }
    return CutToUtf16Units(value, maxUnits);
}

bool CProfileFile::SetString(std::string_view section, std::string_view key,
                             std::string_view value) {
    section = Trim(section);
    key = Trim(key);
    if (!ValidSectionName(section) || !ValidKeyName(key) || HasLineBreakOrNul(value)) return false;
    const Location where = Locate(m_text, section, key);
    const std::string eol(LineEndStyle(m_text));
    if (where.keyFound) {
        // The replaced range runs to the end of the line, so old quotes and trailing blanks go
        // with the old value, while the spacing around '=' stays.
        m_text.replace(where.valueBegin, where.valueEnd - where.valueBegin, value);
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
    // Text appended behind an unfinished last line needs a line end first: adding y=2 to
    // "[A]\nx=1" gives "[A]\nx=1\ny=2\n" instead of joining the two keys.
    if (at == m_text.size() && !EndsWithLineEnd(m_text)) add.insert(0, eol);
    m_text.insert(at, add);
    return true;
}

bool CProfileFile::Save(const std::string& path) const {
    if (path.empty()) return false;
    std::string target = path;
    struct stat lst {};
    if (::lstat(path.c_str(), &lst) == 0 && S_ISLNK(lst.st_mode)) {
        // Write through the link, as an in-place writer would, instead of replacing it.
        char* real = ::realpath(path.c_str(), nullptr);
        // A link whose target does not exist cannot be resolved, so saving through it fails.
        if (real == nullptr) return false;
        target = real;
        std::free(real);
    }
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    // Only a missing file counts as new; any other stat error, such as a folder that may not be
    // searched, stops the save.
    if (!exists && errno != ENOENT) return false;
    if (exists) {
        if (!S_ISREG(st.st_mode)) return false;
        // Renaming needs only the folder's permission; the file's own must hold too.
        const int wfd = ::open(target.c_str(), O_WRONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
        if (wfd < 0) return false;
        ::close(wfd);
    }

    // The temporary file must share the target's folder so that rename stays on one file system
    // and replaces atomically. "option.ini" gives ".", "/a.ini" gives "/", and "/x/a.ini" gives
    // "/x".
    const std::size_t slash = target.rfind('/');
    const std::string folder =
        slash == target.npos ? "." : (slash == 0 ? "/" : target.substr(0, slash));
    const std::string base = slash == target.npos ? target : target.substr(slash + 1);
    std::string temp;
    int fd = -1;
    for (int tries = 0; tries < 16 && fd < 0; ++tries) {
        temp = folder + "/." + base + "." + TempSuffix() + ".tmp";
        // Mode 0666 lets the umask decide for a new file, like any file the program creates.
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0 && errno != EEXIST) return false;
    }
    if (fd < 0) return false;

    bool ok = true;
    if (exists) {
        if (st.st_uid != ::geteuid() || st.st_gid != ::getegid()) {
            // Best effort: only a privileged writer can hand the file back to its owner.
            (void)::fchown(fd, st.st_uid, st.st_gid);
        }
        // The mode is set after the owner, because fchown can clear the set-user-ID and
        // set-group-ID bits.
        ok = ::fchmod(fd, st.st_mode & 07777) == 0;
    }
    // The data is flushed before the rename; otherwise a crash could leave the final name pointing
    // to a file whose content never reached the disk.
    ok = ok && WriteAll(fd, m_text) && ::fsync(fd) == 0;
    // close comes first in the expression so that the descriptor is released even after an earlier
    // failure.
    ok = (::close(fd) == 0) && ok;
    if (ok) ok = ::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        return false;
    }
    SyncFolder(folder);
    return true;
}

std::string ReadProfileString(std::string_view section, std::string_view key,
                              std::string_view defaultValue, const std::string& path,
                              std::size_t bufferChars) {
    CProfileFile file;
    // The result can be ignored: a missing or failed load leaves the text empty, and GetString
    // then returns the default.
    file.Load(path);
    return file.GetString(section, key, defaultValue, bufferChars);
}

bool WriteProfileString(std::string_view section, std::string_view key, std::string_view value,
                        const std::string& path) {
    CProfileFile file;
    // Missing is let through, so the first write creates the file.
    if (file.Load(path) == CProfileFile::LoadResult::Failed) return false;
    return file.SetString(section, key, value) && file.Save(path);
}

}  // namespace vex
