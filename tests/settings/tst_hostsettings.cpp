// The host settings store and its profile file, checked through files on disk.
//
// Cases that need root powers the test itself must not use on the real system (a read-only
// mount, a full disk, a user whom permissions stop) run in a child process of this binary:
// "test_settings --child MODE DIR". The child sets itself up (private mount namespace, or
// dropped privileges), does the save and checks the file from inside, and reports through its
// exit code: 0 passed, 1 failed, 77 could not set up.

#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "settings/hostsettings.h"
#include "settings/profilefile.h"
#include "tests/support/tempfolder.h"

namespace fs = std::filesystem;
using vex::HostSettings;
using vex::ProfileFile;

namespace {

// Returns a usable object even when there is nothing to load: the tests below see the built-in
// defaults for a missing, oversized or non-regular file. The default path is relative, so it is
// resolved against the working folder at the time of the call.
HostSettings loadHostSettings(const std::string& path = "option.ini") {
    return HostSettings::load(path);
}

// Starts from a fresh HostSettings instead of loading the file, so autoReconnect holds its default
// here. That does no harm, because save writes just HostIP and HostPort. The status is cut down to
// a bool, so callers learn that a save was refused but not why.
bool saveHostSettings(const std::string& hostIp, const std::string& hostPort,
                      const std::string& path = "option.ini") {
    HostSettings settings;
    settings.hostIp = hostIp;
    settings.hostPort = hostPort;
    return settings.save(path).ok();
}

// The parent treats kChildCannot as a reason to skip the test and compares the other codes with
// kChildPassed. runChild also returns kChildCannot when the fork or the exec itself fails.
constexpr int kChildPassed = 0;
constexpr int kChildFailed = 1;
constexpr int kChildCannot = 77;
// Used as both user id and group id. It has to be an account without privileges, or the permission
// checks in childAsNobody would prove nothing.
constexpr uid_t kNobody = 65534;

// Set in main before any test runs; runChild hands it to execl as both the program and its
// argv[0].
std::string g_self;  // this binary, for the child runs

// Returns the raw bytes, with line ends and NULs unchanged. A file that cannot be opened gives an
// empty string, the same as an empty file, so tests that care about existence also check
// listing().
std::string readFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Replaces any old content. The stream is closed when the function returns, so the bytes have
// reached the file before the code under test opens it. Write errors are not reported;
// childFullDisk reads the file back for that reason.
void writeFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Sorted because directory_iterator promises no order, which lets tests compare against a fixed
// list. Every entry counts, hidden ones too, so a temporary file left behind by a save shows up
// here.
std::vector<std::string> listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs this binary again as a separate process and waits for it. Dropped privileges and private
// mounts cannot be undone easily, so they must stay out of the test process, where later tests
// would inherit them.
int runChild(const std::string& mode, const fs::path& dir) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const std::string dirText = dir.string();
        ::execl(g_self.c_str(), g_self.c_str(), "--child", mode.c_str(), dirText.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(kChildCannot);
    }
    // Without a child there is nothing to wait for, and the test is skipped instead of failed.
    if (pid < 0) return kChildCannot;
    int status = 0;
    // A signal may interrupt the wait while the child is still running, in which case waitpid is
    // simply called again.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // WEXITSTATUS means something only after a normal exit. A child killed by a signal, for
    // example by a crash in the save code, counts as failed and not as skipped.
    return WIFEXITED(status) ? WEXITSTATUS(status) : kChildFailed;
}

// ---- Reading -------------------------------------------------------------------------------

struct ReadCase {
    // Becomes part of the GoogleTest test name, so it may hold only letters, digits and
    // underscores and must be unique within its table.
    const char* name;
    // The exact bytes put on disk, in whatever encoding the row is about.
    std::string file;
    std::string hostIp;
    std::string hostPort;
    // Defaults to off, so rows that are not about this key can leave it out.
    bool autoReconnect = false;
};

// GoogleTest prints the parameter through this operator, found because it sits in the same
// namespace as the type. Without it, messages would show a dump of the object's bytes.
std::ostream& operator<<(std::ostream& os, const ReadCase& c) {
    return os << c.name;
}

std::string repeat(char c, std::size_t n) {
    return std::string(n, c);
}

const std::string kEuro = "\xE2\x82\xAC";         // one UTF-16 code unit, three bytes
const std::string kSmile = "\xF0\x9F\x98\x80";    // two UTF-16 code units (a surrogate pair)
// Stands once for each broken piece of input. The bytes FF C3 before an x read as two of these
// followed by the x, and a lone UTF-16 surrogate reads as one.
const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD
const std::string kBom = "\xEF\xBB\xBF";

// UTF-8 text as UTF-16 bytes with a BOM, as Windows Notepad saves "Unicode" files. "\\uD800" in
// the text stands for that lone surrogate, which UTF-8 cannot carry.
std::string utf16(const std::string& text, bool bigEndian, bool bom = true) {
    std::string out;
    // Appends one 16-bit code unit as two bytes. U+20AC becomes AC 20 in little-endian order and
    // 20 AC in big-endian order.
    const auto put = [&](std::uint32_t u) {
        const char hi = static_cast<char>(u >> 8);
        const char lo = static_cast<char>(u & 0xFF);
        out.push_back(bigEndian ? hi : lo);
        out.push_back(bigEndian ? lo : hi);
    };
    // The mark goes through the same byte order as the text, giving FF FE or FE FF, which is how a
    // reader tells the two orders apart.
    if (bom) put(0xFEFF);
    // There is no step in the loop header because each turn consumes a different number of bytes:
    // six for the escape, otherwise the length of one UTF-8 sequence.
    for (std::size_t i = 0; i < text.size();) {
        // The escape is six ordinary characters in the text, a backslash included. Near the end of
        // the text compare sees a shorter piece, which does not match, so no length check is
        // needed.
        if (text.compare(i, 6, "\\uD800") == 0) {
            put(0xD800);
            i += 6;
            continue;
        }
        // The cast to unsigned matters: where char is signed, bytes from 0x80 up would be negative
        // and miss every range test below.
        const auto b = static_cast<unsigned char>(text[i]);
        std::uint32_t cp = b;
        std::size_t len = 1;
        // Tested from the highest lead byte down, since 0xF0 would also satisfy the later
        // conditions. The mask leaves the payload bits: for E2 82 AC it starts with 2, then each
        // following byte adds six bits, giving 0x82 and finally 0x20AC. The text must be complete
        // UTF-8, as the following bytes are read without a check.
        if (b >= 0xF0) {
            cp = b & 0x07, len = 4;
        } else if (b >= 0xE0) {
            cp = b & 0x0F, len = 3;
        } else if (b >= 0xC0) {
            cp = b & 0x1F, len = 2;
        }
        for (std::size_t k = 1; k < len; ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        // Code points above 0xFFFF need two units. For U+1F600 the rest after subtracting 0x10000
        // is 0xF600: its upper bits 0x3D give D83D and its lower ten bits 0x200 give DE00.
        if (cp >= 0x10000) {
            put(0xD800 + ((cp - 0x10000) >> 10));
            put(0xDC00 + ((cp - 0x10000) & 0x3FF));
        } else {
            put(cp);
        }
        i += len;
    }
    return out;
}

// Puts a byte order mark at the front on each call, so a row must encode its whole text in one
// call. Bytes added after the call stay raw, which is how the rows with an odd last byte are
// built, and le("") is the mark alone.
std::string le(const std::string& text) {
    return utf16(text, false);
}

std::string be(const std::string& text) {
    return utf16(text, true);
}

// The value limit is 127 UTF-16 code units, not bytes. 126 letters plus the euro sign make exactly
// 127 and stay whole, although that is 129 bytes. 126 letters plus the smile would make 128, so
// the pair is dropped completely and 126 letters remain; after 125 letters it still fits.
std::vector<ReadCase> readCases() {
    using namespace std::string_literals;
    return {
        {"Plain", "[HostSet]\nHostIP=10.0.0.9\nHostPort=9000\n", "10.0.0.9", "9000"},
        {"DoubleQuotes", "[HostSet]\nHostIP=\"10.0.0.9\"\n", "10.0.0.9", "8889"},
        {"SingleQuotes", "[HostSet]\nHostIP='10.0.0.9'\nHostPort='9000'\n", "10.0.0.9", "9000"},
        {"UnmatchedQuoteKept", "[HostSet]\nHostIP=\"10.0.0.9\nHostPort='9000\"\n", "\"10.0.0.9",
         "'9000\""},
        {"OnlyOnePairRemoved", "[HostSet]\nHostIP=\"\"a\"\"\nHostPort=\"a\"b\"\n", "\"a\"", "a\"b"},
        {"LoneQuoteKept", "[HostSet]\nHostIP=\"\nHostPort=''\n", "\"", ""},
        {"BlanksInsideQuotesKept", "[HostSet]\nHostIP=\" 10.0.0.9 \"\n", " 10.0.0.9 ", "8889"},
        {"CaseAndBlanksInNames",
         "  [ hostset ]  \n  hostip   =   10.0.0.9  \t\n\tHOSTPORT\t=\t 9000 \n", "10.0.0.9",
         "9000"},
        {"CrLf", "[HostSet]\r\nHostIP=1.2.3.4\r\nHostPort=77\r\n", "1.2.3.4", "77"},
        {"CrOnly", "[HostSet]\rHostIP=1.2.3.4\rHostPort=77\r", "1.2.3.4", "77"},
        {"MixedLineEnds", "[HostSet]\r\nHostIP=1.2.3.4\nHostPort=77\r", "1.2.3.4", "77"},
        {"NoFinalLineEnd", "[HostSet]\nHostIP=1.2.3.4", "1.2.3.4", "8889"},
        {"Bom", kBom + "[HostSet]\nHostIP=1.2.3.4\n", "1.2.3.4", "8889"},
        {"Comments", "[HostSet]\n;HostIP=9.9.9.9\n  ; HostPort=1\nHostIP=1.2.3.4\n", "1.2.3.4",
         "8889"},
        {"NameWithoutEqualsIsKeyWithEmptyValue", "[HostSet]\nHostIP\nHostPort 9000\n", "", "8889"},
        {"NameWithoutEqualsHidesALaterCopy",
         "[HostSet]\n  hostip \t\nHostIP=1.2.3.4\nHostPort\r\nHostPort=77\n", "", ""},
        {"NameWithoutEqualsElsewhereIgnored", "[Other]\nHostIP\n[HostSet]\nHostIP=1.2.3.4\n",
         "1.2.3.4", "8889"},
        {"FirstOfTwoKeysWins", "[HostSet]\nHostIP=1.1.1.1\nhostip=2.2.2.2\n", "1.1.1.1", "8889"},
        {"SecondCopyOfSectionAddsNothing",
         "[HostSet]\nHostIP=1.1.1.1\n[Other]\nx=1\n[HostSet]\nHostIP=2.2.2.2\nHostPort=5\n",
         "1.1.1.1", "8889"},
        {"TextAfterBracketIgnored", "[HostSet] ; the device ]\nHostIP=1.2.3.4\n", "1.2.3.4",
         "8889"},
        {"SectionWithoutBracketIsNoSection", "[HostSet\nHostIP=1.2.3.4\n", "192.168.1.1", "8889"},
        {"KeysElsewhereIgnored", "HostIP=5.5.5.5\n[Other]\nHostPort=5\n[HostSet]\n", "192.168.1.1",
         "8889"},
        {"EmptyValue", "[HostSet]\nHostIP=\nHostPort=\"\"\n", "", ""},
        {"EqualsInValue", "[HostSet]\nHostPort=a=b\n", "192.168.1.1", "a=b"},
        {"NulEndsValue", "[HostSet]\nHostIP=1.2\0garbage\nHostPort=7\n"s, "1.2", "7"},
        {"InvalidUtf8Replaced", "[HostSet]\nHostIP=\xFF\xC3x\n", kReplacement + kReplacement + "x",
         "8889"},
        {"EmptyFile", "", "192.168.1.1", "8889"},
        {"NoSection", "[Other]\nHostIP=1.2.3.4\n", "192.168.1.1", "8889"},
        {"LongValueCutTo127", "[HostSet]\nHostPort=" + repeat('7', 200) + "\n", "192.168.1.1",
         repeat('7', 127)},
        {"MultiByteCharAtCutKept", "[HostSet]\nHostIP=" + repeat('a', 126) + kEuro + "b\n",
         repeat('a', 126) + kEuro, "8889"},
        {"SurrogatePairAtCutNotSplit", "[HostSet]\nHostIP=" + repeat('a', 126) + kSmile + "\n",
         repeat('a', 126), "8889"},
        {"SurrogatePairBeforeCutKept", "[HostSet]\nHostIP=" + repeat('a', 125) + kSmile + "bc\n",
         repeat('a', 125) + kSmile, "8889"},
        // clang-format off
        {"Utf16Le", le("[HostSet]\r\nHostIP=10.0.0.9\r\nHostPort=9000\r\n"), "10.0.0.9", "9000"},
        {"Utf16Be", be("[HostSet]\r\nHostIP=10.0.0.9\r\nHostPort=9000\r\n"), "10.0.0.9", "9000"},
        {"Utf16RulesAsUtf8", le("; c\r\n [ hostset ] \r\n hostip = '1.2.3.4' \r\nHostPort\r\n"), "1.2.3.4", ""},
        {"Utf16NonAsciiValue", le("[HostSet]\r\nHostIP=" + kEuro + kSmile + "\r\n"), kEuro + kSmile, "8889"},
        {"Utf16LoneSurrogateReadsAsReplacement", le("[HostSet]\r\nHostIP=a\\uD800b\r\n"), "a" + kReplacement + "b", "8889"},
        {"Utf16OddLastByteIgnored", le("[HostSet]\r\nHostIP=1.2.3.4\r\n") + "x", "1.2.3.4", "8889"},
        {"Utf16CutTo127", le("[HostSet]\r\nHostPort=" + repeat('7', 200) + "\r\n"), "192.168.1.1", repeat('7', 127)},
        {"Utf16SurrogatePairAtCutNotSplit", le("[HostSet]\r\nHostIP=" + repeat('a', 126) + kSmile + "\r\n"), repeat('a', 126), "8889"},
        {"Utf16WithoutBomIsNoUtf16", utf16("[HostSet]\r\nHostIP=1.2.3.4\r\n", false, false), "192.168.1.1", "8889"},
        {"Utf8BomIsNoUtf16", kBom + "[HostSet]\nHostIP=1.2.3.4\n", "1.2.3.4", "8889"},
        {"AutoReconnectOn", "[HostSet]\nAutoReconnect=1\n", "192.168.1.1", "8889", true},
        {"AutoReconnectBlanksAndQuotes", "[hostset]\n autoreconnect = \"1\" \n", "192.168.1.1", "8889", true},
        {"AutoReconnectZeroOff", "[HostSet]\nAutoReconnect=0\n", "192.168.1.1", "8889", false},
        {"AutoReconnectOtherTextOff", "[HostSet]\nAutoReconnect=true\n", "192.168.1.1", "8889", false},
        {"AutoReconnectLeadingZeroOff", "[HostSet]\nAutoReconnect=01\n", "192.168.1.1", "8889", false},
        {"AutoReconnectEmptyOff", "[HostSet]\nAutoReconnect=\n", "192.168.1.1", "8889", false},
        {"AutoReconnectNameOnlyOff", "[HostSet]\nAutoReconnect\nAutoReconnect=1\n", "192.168.1.1", "8889", false},
        {"AutoReconnectElsewhereOff", "AutoReconnect=1\n[Other]\nAutoReconnect=1\n[HostSet]\n", "192.168.1.1", "8889", false},
        {"AutoReconnectUtf16", be("[HostSet]\r\nAutoReconnect=1\r\n"), "192.168.1.1", "8889", true},
        // clang-format on
    };
}

class ReadTable : public ::testing::TestWithParam<ReadCase> {};

// Besides the three values this checks that loading is a pure read: the file must hold the same
// bytes afterwards, even where the content was malformed or cut.
TEST_P(ReadTable, LoadHostSettingsReadsTheFile) {
    const ReadCase& c = GetParam();
    TempFolder dir;
    writeFile(dir.iniPath(), c.file);
    const HostSettings v = loadHostSettings(dir.iniPath());
    EXPECT_EQ(v.hostIp, c.hostIp);
    EXPECT_EQ(v.hostPort, c.hostPort);
    EXPECT_EQ(v.autoReconnect, c.autoReconnect);
    EXPECT_EQ(readFile(dir.iniPath()), c.file) << "reading changed the file";
}

// The lambda replaces the running index in the test names with the row's name, so a single row can
// be picked with a filter.
INSTANTIATE_TEST_SUITE_P(Files, ReadTable, ::testing::ValuesIn(readCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostSettingsRead, DefaultsWithoutFileAndNoFileCreated) {
    TempFolder dir;
    const HostSettings v = loadHostSettings(dir.iniPath());
    EXPECT_EQ(v.hostIp, "192.168.1.1");
    EXPECT_EQ(v.hostPort, "8889");
    EXPECT_FALSE(v.autoReconnect);
    EXPECT_TRUE(listing(dir.path()).empty());
}

// Covers the default argument of both helpers. Load and save have to meet in the same file when
// neither is given a path.
TEST(HostSettingsRead, DefaultPathIsOptionIniInTheWorkingFolder) {
    TempFolder dir;
    writeFile(dir.iniPath(), "[HostSet]\nHostIP=10.0.0.5\n");
    // The working folder belongs to the whole process, so it is put back before anything else
    // runs. The save in between is checked with EXPECT and not ASSERT, because ASSERT would return
    // early and leave later tests in this folder.
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    const HostSettings v = loadHostSettings();
    EXPECT_TRUE(saveHostSettings("10.0.0.6", "9001"));
    fs::current_path(before);
    EXPECT_EQ(v.hostIp, "10.0.0.5");
    EXPECT_EQ(readFile(dir.iniPath()), "[HostSet]\nHostIP=10.0.0.6\nHostPort=9001\n");
}

// Loading falls back to the defaults, and saving must refuse without replacing the directory,
// putting anything inside it or leaving a temporary file beside it.
TEST(HostSettingsRead, DirectoryInPlaceOfTheFile) {
    TempFolder dir;
    fs::create_directory(dir.iniPath());
    const HostSettings v = loadHostSettings(dir.iniPath());
    EXPECT_EQ(v.hostIp, "192.168.1.1");
    EXPECT_EQ(v.hostPort, "8889");
    EXPECT_FALSE(saveHostSettings("1.2.3.4", "9000", dir.iniPath()));
    EXPECT_TRUE(fs::is_directory(dir.iniPath()));
    EXPECT_TRUE(fs::is_empty(dir.iniPath()));
    EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"option.ini"});
}

// An ordinary open for reading blocks on a FIFO until a writer appears, and no writer ever comes
// here. The save must also leave the FIFO as it is instead of putting a regular file in its place.
TEST(HostSettingsRead, FifoInPlaceOfTheFileDoesNotHang) {
    TempFolder dir;
    ASSERT_EQ(::mkfifo(dir.iniPath().c_str(), 0644), 0);
    const HostSettings v = loadHostSettings(dir.iniPath());
    EXPECT_EQ(v.hostIp, "192.168.1.1");
    EXPECT_FALSE(saveHostSettings("1.2.3.4", "9000", dir.iniPath()));
    EXPECT_TRUE(fs::is_fifo(dir.iniPath()));
}

// Deterministic bytes of every value, line ends and NULs included.
std::string garbageBytes(std::size_t size, std::uint32_t seed) {
    std::string g(size, '\0');
    for (auto& c : g) {
        // A linear congruential generator; the unsigned arithmetic wraps at 32 bits by definition,
        // so a seed gives the same bytes on every machine and a failing seed can be repeated.
        seed = seed * 1664525u + 1013904223u;
        // The top byte is taken because the low bits of such a generator repeat after short
        // periods.
        c = static_cast<char>(seed >> 24);
    }
    return g;
}

TEST(HostSettingsRead, BinaryGarbage) {
    TempFolder dir;
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        const std::string garbage = garbageBytes(256 * 1024, seed);
        writeFile(dir.iniPath(), garbage);
        loadHostSettings(dir.iniPath());  // must just return
        // The save has to succeed on top of the garbage, and the load after it must find the new
        // values despite everything that comes before them.
        EXPECT_TRUE(saveHostSettings("1.2.3.4", "9000", dir.iniPath()));
        const HostSettings v = loadHostSettings(dir.iniPath());
        EXPECT_EQ(v.hostIp, "1.2.3.4") << "seed " << seed;
        EXPECT_EQ(v.hostPort, "9000") << "seed " << seed;
        const std::string after = readFile(dir.iniPath());
        // Only a lower bound is checked, since the added text depends on the line ends found in
        // the garbage and on whether its last line is closed.
        EXPECT_GE(after.size(), garbage.size());
    }
    // Garbage after the section: the values are found, the garbage kept byte for byte.
    const std::string head = "[HostSet]\nHostIP=10.1.1.1\nHostPort=1\n[Junk]\n";
    // One MiB, from a seed the loop above did not use.
    const std::string tail = garbageBytes(1 << 20, 99);
    writeFile(dir.iniPath(), head + tail);
    EXPECT_EQ(loadHostSettings(dir.iniPath()).hostIp, "10.1.1.1");
    EXPECT_TRUE(saveHostSettings("10.2.2.2", "2", dir.iniPath()));
    // Comparing the whole file shows that a save carries foreign bytes over unchanged. Loading
    // replaces invalid UTF-8, so a save that wrote back decoded text would fail here.
    EXPECT_EQ(readFile(dir.iniPath()), "[HostSet]\nHostIP=10.2.2.2\nHostPort=2\n[Junk]\n" + tail);
}

TEST(HostSettingsRead, TenMegabyteFile) {
    TempFolder dir;
    // Each filler key is named after the current length of the text, so no two are alike; the
    // first is key24. The wanted section comes after all of them, which forces both load and save
    // to get through the full 10 MiB.
    std::string body = "; a large file\n[Filler]\n";
    while (body.size() < 10u << 20) body += "key" + std::to_string(body.size()) + "=some value\n";
    writeFile(dir.iniPath(), body + "[HostSet]\nHostIP=10.9.9.9\nHostPort=4321\n");
    HostSettings v = loadHostSettings(dir.iniPath());
    EXPECT_EQ(v.hostIp, "10.9.9.9");
    EXPECT_EQ(v.hostPort, "4321");
    EXPECT_TRUE(saveHostSettings("10.8.8.8", "1234", dir.iniPath()));
    // Compared inside EXPECT_TRUE so that a failure does not print two texts of 10 MB.
    EXPECT_TRUE(readFile(dir.iniPath()) == body + "[HostSet]\nHostIP=10.8.8.8\nHostPort=1234\n");
    // One line of 10 MB without any line end.
    writeFile(dir.iniPath(), "[HostSet]\nHostIP=" + std::string(10u << 20, 'x'));
    v = loadHostSettings(dir.iniPath());
    // The limit on values also applies to a last line that has no line end.
    EXPECT_EQ(v.hostIp, std::string(127, 'x'));
}

TEST(HostSettingsRead, FileOverTheSizeLimitIsNeitherReadNorRewritten) {
    TempFolder dir;
    {
        std::ofstream out(dir.iniPath(), std::ios::binary);
        out << "[HostSet]\nHostIP=10.9.9.9\n";
    }
    // One byte over the limit is the smallest size that must be refused. The added part reads as
    // zeros.
    fs::resize_file(dir.iniPath(), ProfileFile::kMaxFileBytes + 1);
    EXPECT_EQ(loadHostSettings(dir.iniPath()).hostIp, "192.168.1.1");
    EXPECT_FALSE(saveHostSettings("1.2.3.4", "9000", dir.iniPath()));
    EXPECT_EQ(fs::file_size(dir.iniPath()), ProfileFile::kMaxFileBytes + 1);
    // Just the file itself: a refused save leaves no temporary behind.
    EXPECT_EQ(listing(dir.path()).size(), 1u);
}

// ---- Writing -------------------------------------------------------------------------------

struct SaveCase {
    const char* name;
    std::optional<std::string> before;  // none: no file
    std::string hostIp;
    std::string hostPort;
    // The complete expected file, byte for byte; for a refused save it equals the content before.
    std::string after;
    bool written = true;  // what save reports
};

std::ostream& operator<<(std::ostream& os, const SaveCase& c) {
    return os << c.name;
}

// An existing key keeps its spelling and the blanks around its equals sign, while the old value
// goes together with its quotes and trailing blanks. A missing key goes after the last key of the
// section, ahead of blank lines and trailing comments. New lines take over the file's own line
// ends and encoding.
std::vector<SaveCase> saveCases() {
    // Writing follows the same first-wins rule as reading. In the row with duplicates, HostPort
    // exists only in the second HostSet section, which a load ignores, so the save adds a new one
    // to the first section. A name without an equals sign counts as the key too and gets "=value"
    // after its blanks.
    return {
        {"CreatesFileAndSection", std::nullopt, "192.168.1.1", "8889",
         "[HostSet]\nHostIP=192.168.1.1\nHostPort=8889\n"},
        {"EmptyFile", "", "1.2.3.4", "9000", "[HostSet]\nHostIP=1.2.3.4\nHostPort=9000\n"},
        {"ReplacesInPlaceKeepsEverythingElse",
         "; top comment\n[Other]\nA=1\n\n[HostSet]\nHostIP=192.168.1.1\nHostPort=8889\n\n"
         "[Last]\nB = 2\n",
         "10.0.0.5", "9000",
         "; top comment\n[Other]\nA=1\n\n[HostSet]\nHostIP=10.0.0.5\nHostPort=9000\n\n"
         "[Last]\nB = 2\n"},
        {"KeepsKeySpellingAndSpacing", "[hostset]\n  hostip = \"1.1.1.1\"  \n", "1.2.3.4", "9000",
         "[hostset]\n  hostip = 1.2.3.4\nHostPort=9000\n"},
        {"NewKeyAtEndOfItsSection", "[HostSet]\nHostIP=1.1.1.1\n\n; about Next\n[Next]\nX=1\n",
         "1.2.3.4", "9000",
         "[HostSet]\nHostIP=1.2.3.4\nHostPort=9000\n\n; about Next\n[Next]\nX=1\n"},
        {"NewKeyBeforeTrailingComment", "[HostSet]\n; c\nHostIP=1\n; trailing\n", "1.2.3.4", "9000",
         "[HostSet]\n; c\nHostIP=1.2.3.4\nHostPort=9000\n; trailing\n"},
        {"EmptySectionGetsBothKeys", "[HostSet]\n[Next]\n", "1.2.3.4", "9000",
         "[HostSet]\nHostIP=1.2.3.4\nHostPort=9000\n[Next]\n"},
        {"NewSectionAtEndAfterLastLineWithoutLineEnd", "[Other]\nA=1", "1.2.3.4", "9000",
         "[Other]\nA=1\n[HostSet]\nHostIP=1.2.3.4\nHostPort=9000\n"},
        {"CrLfKept", "[Other]\r\nA=1\r\n", "1.2.3.4", "9000",
         "[Other]\r\nA=1\r\n[HostSet]\r\nHostIP=1.2.3.4\r\nHostPort=9000\r\n"},
        {"CrKept", "[HostSet]\rHostIP=1\r", "1.2.3.4", "9000",
         "[HostSet]\rHostIP=1.2.3.4\rHostPort=9000\r"},
        {"BomAndCrLfKept", kBom + "[HostSet]\r\nHostIP=1\r\n", "1.2.3.4", "9000",
         kBom + "[HostSet]\r\nHostIP=1.2.3.4\r\nHostPort=9000\r\n"},
        {"OnlyBom", kBom, "1.2.3.4", "9000", kBom + "[HostSet]\nHostIP=1.2.3.4\nHostPort=9000\n"},
        {"DuplicatesFirstKeyAndFirstSectionWritten",
         "[HostSet]\nHostIP=a\nHostIP=b\n[HostSet]\nHostPort=c\n", "1.2.3.4", "9000",
         "[HostSet]\nHostIP=1.2.3.4\nHostIP=b\nHostPort=9000\n[HostSet]\nHostPort=c\n"},
        {"LongValueWrittenWhole", std::nullopt, "1.2.3.4", repeat('9', 200),
         "[HostSet]\nHostIP=1.2.3.4\nHostPort=" + repeat('9', 200) + "\n"},
        {"Utf8Kept", "[Other]\nName=" + kEuro + kSmile + "\n", "1.2.3.4", kEuro,
         "[Other]\nName=" + kEuro + kSmile + "\n[HostSet]\nHostIP=1.2.3.4\nHostPort=" + kEuro +
             "\n"},
        {"ValueWithLineBreakRefused", "[HostSet]\nHostIP=1\n", "1.2.3.4", "90\n00",
         "[HostSet]\nHostIP=1\n", false},
        // clang-format off
        {"NameWithoutEqualsGetsTheValue", "[HostSet]\nHostIP\nHostIP=9\n", "1.2.3.4", "9000", "[HostSet]\nHostIP=1.2.3.4\nHostIP=9\nHostPort=9000\n"},
        {"NameWithoutEqualsKeepsItsBlanks", "[HostSet]\r\n  hostip \t\r\n\tHOSTPORT\r\n", "1.2.3.4", "9000", "[HostSet]\r\n  hostip \t=1.2.3.4\r\n\tHOSTPORT=9000\r\n"},
        {"NameWithoutEqualsAtEndWithoutLineEnd", "[HostSet]\nHostPort", "1.2.3.4", "9000", "[HostSet]\nHostPort=9000\nHostIP=1.2.3.4\n"},
        {"AutoReconnectKept", "[HostSet]\nAutoReconnect=1\n", "1.2.3.4", "9000", "[HostSet]\nAutoReconnect=1\nHostIP=1.2.3.4\nHostPort=9000\n"},
        {"Utf16LeKept", le("[HostSet]\r\nHostIP=1\r\n"), "1.2.3.4", "9000", le("[HostSet]\r\nHostIP=1.2.3.4\r\nHostPort=9000\r\n")},
        {"Utf16BeKept", be("[HostSet]\r\nHostIP=1\r\n"), "1.2.3.4", "9000", be("[HostSet]\r\nHostIP=1.2.3.4\r\nHostPort=9000\r\n")},
        {"Utf16OtherContentKept", le("; " + kEuro + "\r\n[Other]\r\nName=" + kSmile + "\r\n\r\n[HostSet]\r\n hostip = x \r\n[Last]\r\nB = 2"), "1.2.3.4", "9000", le("; " + kEuro + "\r\n[Other]\r\nName=" + kSmile + "\r\n\r\n[HostSet]\r\n hostip = 1.2.3.4\r\nHostPort=9000\r\n[Last]\r\nB = 2")},
        {"Utf16NewSectionAfterLastLineWithoutLineEnd", be("[Other]\nA=1"), "1.2.3.4", "9000", be("[Other]\nA=1\n[HostSet]\nHostIP=1.2.3.4\nHostPort=9000\n")},
        {"Utf16OnlyBom", le(""), "1.2.3.4", "9000", le("[HostSet]\nHostIP=1.2.3.4\nHostPort=9000\n")},
        {"Utf16NonAsciiValueWritten", le("[HostSet]\r\n"), "1.2.3.4", kEuro + kSmile, le("[HostSet]\r\nHostIP=1.2.3.4\r\nHostPort=" + kEuro + kSmile + "\r\n")},
        {"Utf16LoneSurrogateKept", le("[Other]\r\nA=\\uD800\r\n[HostSet]\r\nHostIP=\\uD800\\uD800\r\n"), "1.2.3.4", "9000", le("[Other]\r\nA=\\uD800\r\n[HostSet]\r\nHostIP=1.2.3.4\r\nHostPort=9000\r\n")},
        {"Utf16OddLastByteStaysLast", le("[HostSet]\r\nHostIP=1\r\n") + "x", "1.2.3.4", "9000", le("[HostSet]\r\nHostIP=1.2.3.4\r\nHostPort=9000\r\n") + "x"},
        {"Utf16ValueWithLineBreakRefused", le("[HostSet]\r\nHostIP=1\r\n"), "1.2.3.4", "90\n00", le("[HostSet]\r\nHostIP=1\r\n"), false},
        // clang-format on
    };
}

class SaveTable : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SaveTable, SaveHostSettingsWritesTheFile) {
    const SaveCase& c = GetParam();
    TempFolder dir;
    // No content means no file at all, which differs from an empty string, where an empty file is
    // created first.
    if (c.before) writeFile(dir.iniPath(), *c.before);
    EXPECT_EQ(saveHostSettings(c.hostIp, c.hostPort, dir.iniPath()), c.written);
    EXPECT_EQ(readFile(dir.iniPath()), c.after);
    // Holds for refused saves as well: the folder must contain option.ini and nothing else.
    EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"option.ini"}) << "temporary left";
}

INSTANTIATE_TEST_SUITE_P(Files, SaveTable, ::testing::ValuesIn(saveCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// Has no field for the result, since every row here expects the save to succeed.
struct AutoReconnectCase {
    const char* name;
    std::optional<std::string> before;  // none: no file
    bool on;
    std::string after;
};

std::ostream& operator<<(std::ostream& os, const AutoReconnectCase& c) {
    return os << c.name;
}

// HostIP and HostPort must never appear in the result unless they were there before, even when the
// file or the section is new. Off is written as an explicit 0, so the key is not removed.
std::vector<AutoReconnectCase> autoReconnectCases() {
    // clang-format off
    return {
        {"CreatesFileAndSection", std::nullopt, true, "[HostSet]\nAutoReconnect=1\n"},
        {"OffWrittenAsZero", std::nullopt, false, "[HostSet]\nAutoReconnect=0\n"},
        {"OnlyThatKeyAdded", "[HostSet]\r\nHostIP=1.2.3.4\r\nHostPort=9000\r\n[Next]\r\n", false, "[HostSet]\r\nHostIP=1.2.3.4\r\nHostPort=9000\r\nAutoReconnect=0\r\n[Next]\r\n"},
        {"ReplacedInPlace", "; c\n[hostset]\n autoreconnect = \"1\" \nHostIP=x\n", false, "; c\n[hostset]\n autoreconnect = 0\nHostIP=x\n"},
        {"NameWithoutEqualsGetsTheValue", "[HostSet]\nAutoReconnect\nAutoReconnect=0\n", true, "[HostSet]\nAutoReconnect=1\nAutoReconnect=0\n"},
        {"BomKept", kBom + "[Other]\r\nA=1", true, kBom + "[Other]\r\nA=1\r\n[HostSet]\r\nAutoReconnect=1\r\n"},
        {"Utf16Kept", le("[HostSet]\r\nHostIP=" + kEuro + "\r\nAutoReconnect=0\r\n"), true, le("[HostSet]\r\nHostIP=" + kEuro + "\r\nAutoReconnect=1\r\n")},
    };
    // clang-format on
}

class AutoReconnectTable : public ::testing::TestWithParam<AutoReconnectCase> {};

TEST_P(AutoReconnectTable, SaveAutoReconnectWritesOnlyThatKey) {
    const AutoReconnectCase& c = GetParam();
    TempFolder dir;
    if (c.before) writeFile(dir.iniPath(), *c.before);
    // Loaded before the save to have something to compare with. For rows without a file these are
    // the defaults, and they must still be the defaults afterwards.
    const HostSettings before = loadHostSettings(dir.iniPath());
    EXPECT_TRUE(HostSettings::saveAutoReconnect(c.on, dir.iniPath()));
    EXPECT_EQ(readFile(dir.iniPath()), c.after);
    EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"option.ini"}) << "temporary left";
    const HostSettings after = loadHostSettings(dir.iniPath());
    EXPECT_EQ(after.autoReconnect, c.on);
    EXPECT_EQ(after.hostIp, before.hostIp);
    EXPECT_EQ(after.hostPort, before.hostPort);
}

INSTANTIATE_TEST_SUITE_P(Files, AutoReconnectTable, ::testing::ValuesIn(autoReconnectCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The two saves have to be independent, or saving the address from an object that never loaded the
// file would switch the option off. The key order in the result follows the order of the saves,
// and 8889 is written although it was never set.
TEST(HostSettingsWrite, SaveLeavesAutoReconnectAlone) {
    TempFolder dir;
    ASSERT_TRUE(HostSettings::saveAutoReconnect(true, dir.iniPath()));
    HostSettings settings;  // autoReconnect false here: save does not write it
    settings.hostIp = "1.2.3.4";
    ASSERT_TRUE(settings.save(dir.iniPath()));
    EXPECT_EQ(readFile(dir.iniPath()),
              "[HostSet]\nAutoReconnect=1\nHostIP=1.2.3.4\nHostPort=8889\n");
    EXPECT_TRUE(loadHostSettings(dir.iniPath()).autoReconnect);
}

TEST(HostSettingsWrite, SaveAutoReconnectRefusesWhatSaveRefuses) {
    TempFolder dir;
    fs::create_directory(dir.iniPath());
    EXPECT_FALSE(HostSettings::saveAutoReconnect(true, dir.iniPath()));
    EXPECT_TRUE(fs::is_empty(dir.iniPath()));
    // Removes the still empty directory, so that the same path can hold a regular file for the
    // second refusal, the one over the size limit.
    fs::remove(dir.iniPath());
    {
        std::ofstream out(dir.iniPath(), std::ios::binary);
        out << "[HostSet]\nAutoReconnect=0\n";
    }
    fs::resize_file(dir.iniPath(), ProfileFile::kMaxFileBytes + 1);
    EXPECT_FALSE(HostSettings::saveAutoReconnect(true, dir.iniPath()));
    EXPECT_EQ(fs::file_size(dir.iniPath()), ProfileFile::kMaxFileBytes + 1);
    EXPECT_EQ(listing(dir.path()).size(), 1u);
}

TEST(HostSettingsWrite, LongPortWrittenWholeReadBackAs127) {
    TempFolder dir;
    EXPECT_TRUE(saveHostSettings("10.0.0.1", repeat('8', 200), dir.iniPath()));
    // The key name in front and the line end behind pin the number of digits to exactly 200. The
    // limit of 127 belongs to reading, so a save does not shorten the user's text.
    EXPECT_NE(readFile(dir.iniPath()).find("HostPort=" + repeat('8', 200) + "\n"),
              std::string::npos);
    EXPECT_EQ(loadHostSettings(dir.iniPath()).hostPort, repeat('8', 127));
}

// The second save replaces one value with a longer one and the other with a shorter one, so
// leftovers of the old text would show. Ports are plain text here: "telnet" is accepted as well as
// a number.
TEST(HostSettingsWrite, SaveThenLoadRoundTrip) {
    TempFolder dir;
    EXPECT_TRUE(saveHostSettings("10.0.0.9", "telnet", dir.iniPath()));
    EXPECT_TRUE(saveHostSettings("10.0.0.10", "9000", dir.iniPath()));
    const HostSettings v = loadHostSettings(dir.iniPath());
    EXPECT_EQ(v.hostIp, "10.0.0.10");
    EXPECT_EQ(v.hostPort, "9000");
}

TEST(HostSettingsWrite, KeepsModeAndOwner) {
    TempFolder dir;
    writeFile(dir.iniPath(), "[HostSet]\nHostIP=1\n");
    // A mode that a newly created file is unlikely to get by itself, so a save that swaps in a new
    // file passes only if it carries the mode over.
    ASSERT_EQ(::chmod(dir.iniPath().c_str(), 0640), 0);
    // Giving a file to another user takes root; without it only the mode is checked.
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(dir.iniPath().c_str(), kNobody, kNobody), 0);
    }
    EXPECT_TRUE(saveHostSettings("1.2.3.4", "9000", dir.iniPath()));
    struct stat st {};
    ASSERT_EQ(::stat(dir.iniPath().c_str(), &st), 0);
    // The mask removes the file type bits, which st_mode also holds.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, kNobody);
    }
    EXPECT_EQ(loadHostSettings(dir.iniPath()).hostIp, "1.2.3.4");
}

TEST(HostSettingsWrite, WritesThroughASymbolicLink) {
    TempFolder dir;
    writeFile(dir.filePath("real.ini"), "[HostSet]\nHostIP=1\n");
    // The target is relative and is resolved from the folder of the link, not from the working
    // folder.
    fs::create_symlink("real.ini", dir.iniPath());
    EXPECT_TRUE(saveHostSettings("1.2.3.4", "9000", dir.iniPath()));
    // A save that renamed a new file over the link would replace the link itself and leave
    // real.ini with its old content.
    EXPECT_TRUE(fs::is_symlink(dir.iniPath()));
    EXPECT_EQ(readFile(dir.filePath("real.ini")), "[HostSet]\nHostIP=1.2.3.4\nHostPort=9000\n");
}

const std::string kKept = "; keep me\n[HostSet]\nHostIP=10.0.0.1\nHostPort=1\n";

// In a writable folder a user may replace a file that is itself read-only. The save must respect
// the file's own mode and refuse, even though swapping in a new file would work.
TEST(HostSettingsWrite, ReadOnlyFileInWritableFolderForAPlainUser) {
    TempFolder dir;
    writeFile(dir.iniPath(), kKept);
    writeFile(dir.filePath("unreadable.ini"), kKept);
    ASSERT_EQ(::chmod(dir.iniPath().c_str(), 0444), 0);
    // Writable but not readable. A save cannot carry over content it cannot read, so it has to
    // refuse instead of writing a file with just the new keys.
    ASSERT_EQ(::chmod(dir.filePath("unreadable.ini").c_str(), 0200), 0);
    if (::geteuid() != 0) {
        EXPECT_FALSE(saveHostSettings("1.2.3.4", "9000", dir.iniPath()));
        EXPECT_EQ(readFile(dir.iniPath()), kKept);
        return;
    }
    // Root writes through permissions; a child running as nobody sees them as a user does.
    ASSERT_EQ(::chown(dir.path().c_str(), kNobody, kNobody), 0);
    // The files must belong to nobody as well, so that the owner bits set above are the ones that
    // apply to the child.
    ASSERT_EQ(::chown(dir.iniPath().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown(dir.filePath("unreadable.ini").c_str(), kNobody, kNobody), 0);
    const int rc = runChild("as-nobody", dir.path());
    if (rc == kChildCannot) GTEST_SKIP() << "cannot run a child as user nobody";
    EXPECT_EQ(rc, kChildPassed);
    // Back in the parent, root can read both files whatever their modes, so it checks the content
    // the child was not allowed to see.
    EXPECT_EQ(readFile(dir.iniPath()), kKept);
    EXPECT_EQ(readFile(dir.filePath("unreadable.ini")), kKept);
    struct stat st {};
    ASSERT_EQ(::stat(dir.iniPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    // The child creates new.ini and removes it again, so it must not be listed. The extra
    // parentheses keep the comma inside the braces from splitting the macro arguments.
    EXPECT_EQ(listing(dir.path()), (std::vector<std::string>{"option.ini", "unreadable.ini"}));
}

TEST(HostSettingsWrite, ReadOnlyMountLeavesFileUnchanged) {
    TempFolder dir;
    writeFile(dir.iniPath(), kKept);
    // The child's mounts exist only in its own namespace, so the checks below see the folder
    // without them.
    const int rc = runChild("ro-mount", dir.path());
    if (rc == kChildCannot) GTEST_SKIP() << "no private mount namespace (needs CAP_SYS_ADMIN)";
    EXPECT_EQ(rc, kChildPassed);
    EXPECT_EQ(readFile(dir.iniPath()), kKept);
    EXPECT_EQ(listing(dir.path()), std::vector<std::string>{"option.ini"});
}

// There is nothing to prepare or check here in the parent: the child covers the folder with a
// tmpfs that only it can see, and its files vanish with it.
TEST(HostSettingsWrite, FullDiskLeavesOldFileIntact) {
    TempFolder dir;
    const int rc = runChild("full-disk", dir.path());
    if (rc == kChildCannot) GTEST_SKIP() << "no private mount namespace for a small tmpfs";
    EXPECT_EQ(rc, kChildPassed);
}

// ---- Children ------------------------------------------------------------------------------

#define CHILD_CHECK(cond)                                                                \
    do {                                                                                 \
        if (!(cond)) {                                                                   \
            std::fprintf(stderr, "child check failed: %s (line %d)\n", #cond, __LINE__); \
            return kChildFailed;                                                         \
        }                                                                                \
    } while (0)

// The order matters. A new mount namespace may still share mount events with the one it was copied
// from, so everything below the root is made private before any caller mounts something; otherwise
// those mounts could appear on the real system.
bool privateMounts() {
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

int childAsNobody(const fs::path& dir) {
    // Groups go first and the user last, because after setuid the process no longer has the right
    // to change its groups. A process without root normally fails at the first call, and the test
    // is skipped.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
        return kChildCannot;
    }
    // Makes sure the refusals below come from the files' own modes and not from a folder that
    // cannot be written.
    CHILD_CHECK(::access(dir.c_str(), W_OK) == 0);
    CHILD_CHECK(!saveHostSettings("1.2.3.4", "9000", (dir / "option.ini").string()));
    CHILD_CHECK(!saveHostSettings("1.2.3.4", "9000", (dir / "unreadable.ini").string()));
    // Being read-only must not hinder loading.
    CHILD_CHECK(loadHostSettings((dir / "option.ini").string()).hostIp == "10.0.0.1");
    // A new file in the same writable folder is still written.
    CHILD_CHECK(saveHostSettings("1.2.3.4", "9000", (dir / "new.ini").string()));
    CHILD_CHECK(loadHostSettings((dir / "new.ini").string()).hostIp == "1.2.3.4");
    // Cleaned up because the parent compares the folder's listing afterwards.
    CHILD_CHECK(::unlink((dir / "new.ini").c_str()) == 0);
    return kChildPassed;
}

int childReadOnlyMount(const fs::path& dir) {
    const std::string ini = (dir / "option.ini").string();
    if (!privateMounts()) return kChildCannot;
    // Binding the file onto itself makes it a mount of its own. The read-only flag takes a second
    // call, since Linux ignores it on the first bind.
    if (::mount(ini.c_str(), ini.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, ini.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        return kChildCannot;
    }
    CHILD_CHECK(::access(dir.c_str(), W_OK) == 0);  // the folder stays writable
    CHILD_CHECK(!saveHostSettings("1.2.3.4", "9000", ini));
    CHILD_CHECK(readFile(ini) == kKept);
    CHILD_CHECK(loadHostSettings(ini).hostIp == "10.0.0.1");
    // The folder is writable, so a temporary could have been created before the save failed; it
    // must be gone.
    CHILD_CHECK(listing(dir) == std::vector<std::string>{"option.ini"});

    // A read-only folder: no file is created and an existing one stays.
    const fs::path sub = dir / "ro";
    // Created inside the still writable folder before it becomes a read-only mount of its own, by
    // the same two steps as the file.
    CHILD_CHECK(::mkdir(sub.c_str(), 0755) == 0);
    if (::mount(sub.c_str(), sub.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, sub.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        return kChildCannot;
    }
    CHILD_CHECK(!saveHostSettings("1.2.3.4", "9000", (sub / "option.ini").string()));
    CHILD_CHECK(listing(sub).empty());
    ::umount(sub.c_str());
    ::rmdir(sub.c_str());
    // The folder ro is unmounted and removed because the parent expects only option.ini. The mount
    // over the file may stay, as it ends with this process's namespace.
    return kChildPassed;
}

int childFullDisk(const fs::path& dir) {
    if (!privateMounts()) return kChildCannot;
    // Mounted over the test folder, so all paths below lead to this small file system and the real
    // disk is never filled.
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) return kChildCannot;
    const fs::path ini = dir / "option.ini";
    // The extra section makes the old file longer, so a truncated or half-written result is easy
    // to tell from an intact one.
    const std::string old = kKept + "[Other]\nA=" + repeat('x', 300) + "\n";
    writeFile(ini, old);
    CHILD_CHECK(readFile(ini) == old);
    // Fill what is left.
    const int fill = ::open((dir / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    CHILD_CHECK(fill >= 0);
    const std::string block(4096, 'f');
    bool full = false;
    // The limit of 1000 blocks, about 4 MB against 64 KB of space, only guarantees an end. A short
    // write counts as progress, and the next one then fails.
    for (int i = 0; i < 1000 && !full; ++i) {
        // Only ENOSPC counts as full. After another error the loop runs on to its limit and the
        // check below fails, so the test cannot pass for the wrong reason.
        if (::write(fill, block.data(), block.size()) < 0) full = errno == ENOSPC;
    }
    ::close(fill);
    CHILD_CHECK(full);
    CHILD_CHECK(!saveHostSettings("10.0.0.2", repeat('2', 200), ini.string()));
    // A failed save must leave the old bytes complete, so the old file may not be emptied before
    // the new content is safely written.
    CHILD_CHECK(readFile(ini) == old);
    CHILD_CHECK(loadHostSettings(ini.string()).hostIp == "10.0.0.1");
    // No temporary is left to take up the scarce space. The double parentheses protect the comma
    // in the list from the macro.
    CHILD_CHECK((listing(dir) == std::vector<std::string>{"filler", "option.ini"}));
    // With room again the same save goes through.
    CHILD_CHECK(::unlink((dir / "filler").c_str()) == 0);
    // Exactly the save that failed before, which shows that the lack of space was the only reason.
    CHILD_CHECK(saveHostSettings("10.0.0.2", repeat('2', 200), ini.string()));
    CHILD_CHECK(loadHostSettings(ini.string()).hostIp == "10.0.0.2");
    return kChildPassed;
}

// The names must match those passed to runChild. An unknown mode reports that it could not set up,
// which the parent turns into a skipped test.
int runChildMode(const std::string& mode, const fs::path& dir) {
    if (mode == "as-nobody") return childAsNobody(dir);
    if (mode == "ro-mount") return childReadOnlyMount(dir);
    if (mode == "full-disk") return childFullDisk(dir);
    return kChildCannot;
}

}  // namespace

int main(int argc, char** argv) {
    // Gives the absolute path of the running binary. argv[0] might be relative and would stop
    // working once a test changes the working folder.
    g_self = fs::read_symlink("/proc/self/exe").string();
    // Handled before GoogleTest is initialised, so a child runs its one mode and no tests. The
    // four arguments are the program, --child, the mode and the folder; the returned code becomes
    // the exit status that runChild reads.
    if (argc == 4 && std::string(argv[1]) == "--child") return runChildMode(argv[2], argv[3]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
