// Host settings store and profile file, checked through files on disk.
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

#include "settings/HostSettings.h"
#include "settings/ProfileFile.h"

namespace fs = std::filesystem;

namespace {

// The exit codes a child reports and RunChild() hands on. The tests turn kChildCannot into a skip,
// so it must be returned only when the setup was impossible, not when a check failed.
constexpr int kChildPassed = 0;
constexpr int kChildFailed = 1;
constexpr int kChildCannot = 77;
// Used both as user id and as group id.
constexpr uid_t kNobody = 65534;

// main() sets it before any test runs. It is a full path, so it stays valid when a test changes
// the working folder.
std::string g_self;  // this binary, for the child runs

// Returns the bytes as they are; binary mode keeps line ends and NULs. A missing file gives an
// empty string just like an empty file, so tests for which that matters look at Listing() too.
std::string ReadFile(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The stream is closed when the function returns, so the bytes can then be read through another
// descriptor. Failures are not reported; ChildFullDisk() therefore reads its file back before
// going on.
void WriteFile(const fs::path& p, const std::string& bytes) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Directory order is unspecified, so the names are sorted to allow comparison with a fixed list.
// Hidden names are included, which lets the tests notice a temporary file left behind by a save.
std::vector<std::string> Listing(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A folder of its own for each test, removed with everything in it when the test ends, also when
// an ASSERT returns early.
class TempDir {
public:
    TempDir() {
        std::string templ = (fs::temp_directory_path() / "vex-settings-XXXXXX").string();
        // mkdtemp() writes the chosen name over the X's, so it needs the string's own writable
        // buffer. The folder is created with mode 0700.
        char* made = ::mkdtemp(templ.data());
        if (made != nullptr) m_path = made;
    }
    ~TempDir() {
        std::error_code ec;
        // Gives the owner full rights again, since a folder without write permission couldn't be
        // emptied. Both calls report through ec, because a destructor must not throw.
        fs::permissions(m_path, fs::perms::owner_all, fs::perm_options::add, ec);
        fs::remove_all(m_path, ec);
    }
    const fs::path& path() const { return m_path; }
    // Only forms the name; the file exists once a test or a save creates it.
    fs::path ini() const { return m_path / "option.ini"; }

private:
    fs::path m_path;
};

// Runs this binary again in a separate process, because dropped privileges and a changed mount
// namespace can't be undone and would spoil the tests that follow. Returns the child's exit code.
// A failed fork or exec counts as "could not set up", a child killed by a signal as a failure.
int RunChild(const std::string& mode, const fs::path& dir) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const std::string dirText = dir.string();
        ::execl(g_self.c_str(), g_self.c_str(), "--child", mode.c_str(), dirText.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(kChildCannot);
    }
    if (pid < 0) return kChildCannot;
    int status = 0;
    // A signal may interrupt the wait before the child has ended; then status isn't set yet and
    // the wait is repeated.
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : kChildFailed;
}

// ---- Reading -------------------------------------------------------------------------------

struct ReadCase {
    // Becomes part of the test's name, so it has to be unique in the table and consist of letters
    // and digits.
    const char* name;
    std::string file;
    std::string hostIP;
    std::string hostPort;
};

// GoogleTest prints a parameter with this operator when a case fails. The name is enough; the file
// contents may hold NULs and invalid UTF-8.
std::ostream& operator<<(std::ostream& os, const ReadCase& c) {
    return os << c.name;
}

std::string Repeat(char c, std::size_t n) {
    return std::string(n, c);
}

const std::string kEuro = "\xE2\x82\xAC";         // one UTF-16 code unit, three bytes
const std::string kSmile = "\xF0\x9F\x98\x80";    // two UTF-16 code units (a surrogate pair)
const std::string kReplacement = "\xEF\xBF\xBD";  // U+FFFD
const std::string kBom = "\xEF\xBB\xBF";

std::vector<ReadCase> ReadCases() {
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
        {"LineWithoutEqualsIsNoKey", "[HostSet]\nHostIP\nHostPort 9000\n", "192.168.1.1", "8889"},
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
        {"LongValueCutTo127", "[HostSet]\nHostPort=" + Repeat('7', 200) + "\n", "192.168.1.1",
         Repeat('7', 127)},
        {"MultiByteCharAtCutKept", "[HostSet]\nHostIP=" + Repeat('a', 126) + kEuro + "b\n",
         Repeat('a', 126) + kEuro, "8889"},
        {"SurrogatePairAtCutNotSplit", "[HostSet]\nHostIP=" + Repeat('a', 126) + kSmile + "\n",
         Repeat('a', 126), "8889"},
        {"SurrogatePairBeforeCutKept", "[HostSet]\nHostIP=" + Repeat('a', 125) + kSmile + "bc\n",
         Repeat('a', 125) + kSmile, "8889"},
    };
}

class ReadTable : public ::testing::TestWithParam<ReadCase> {};

TEST_P(ReadTable, LoadHostSettingsReadsTheFile) {
    const ReadCase& c = GetParam();
    TempDir dir;
    WriteFile(dir.ini(), c.file);
    const HostSettingsValues v = LoadHostSettings(dir.ini().string());
    EXPECT_EQ(v.hostIP, c.hostIP);
    EXPECT_EQ(v.hostPort, c.hostPort);
    // Loading must not tidy up or complete the file, even where defaults had to fill in.
    EXPECT_EQ(ReadFile(dir.ini()), c.file) << "reading changed the file";
}

INSTANTIATE_TEST_SUITE_P(Files, ReadTable, ::testing::ValuesIn(ReadCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HostSettingsRead, DefaultsWithoutFileAndNoFileCreated) {
    TempDir dir;
    const HostSettingsValues v = LoadHostSettings(dir.ini().string());
    EXPECT_EQ(v.hostIP, "192.168.1.1");
    EXPECT_EQ(v.hostPort, "8889");
    EXPECT_TRUE(Listing(dir.path()).empty());
}

// Calls both functions without a path. The working folder belongs to the whole process, so it is
// restored before the results are checked and before TempDir deletes the folder. The file starts
// without a HostPort, which the save adds after HostIP.
TEST(HostSettingsRead, DefaultPathIsOptionIniInTheWorkingFolder) {
    TempDir dir;
    WriteFile(dir.ini(), "[HostSet]\nHostIP=10.0.0.5\n");
    const fs::path before = fs::current_path();
    fs::current_path(dir.path());
    const HostSettingsValues v = LoadHostSettings();
    SaveHostSettings("10.0.0.6", "9001");
    fs::current_path(before);
    EXPECT_EQ(v.hostIP, "10.0.0.5");
    EXPECT_EQ(ReadFile(dir.ini()), "[HostSet]\nHostIP=10.0.0.6\nHostPort=9001\n");
}

// A folder called option.ini reads as if there were no file. The save must neither replace it, nor
// put anything in it, nor leave a temporary beside it.
TEST(HostSettingsRead, DirectoryInPlaceOfTheFile) {
    TempDir dir;
    fs::create_directory(dir.ini());
    const HostSettingsValues v = LoadHostSettings(dir.ini().string());
    EXPECT_EQ(v.hostIP, "192.168.1.1");
    EXPECT_EQ(v.hostPort, "8889");
    SaveHostSettings("1.2.3.4", "9000", dir.ini().string());
    EXPECT_TRUE(fs::is_directory(dir.ini()));
    EXPECT_TRUE(fs::is_empty(dir.ini()));
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"option.ini"});
}

// Opening a FIFO normally blocks until somebody opens the other end, and nobody does here. A load
// or save that waited would hang the whole test run, so returning at all is the main result; the
// FIFO must also still be one afterwards.
TEST(HostSettingsRead, FifoInPlaceOfTheFileDoesNotHang) {
    TempDir dir;
    ASSERT_EQ(::mkfifo(dir.ini().c_str(), 0644), 0);
    const HostSettingsValues v = LoadHostSettings(dir.ini().string());
    EXPECT_EQ(v.hostIP, "192.168.1.1");
    SaveHostSettings("1.2.3.4", "9000", dir.ini().string());
    EXPECT_TRUE(fs::is_fifo(dir.ini()));
}

// Deterministic bytes of every value, line ends and NULs included.
std::string Garbage(std::size_t size, std::uint32_t seed) {
    std::string g(size, '\0');
    for (auto& c : g) {
        // Unsigned arithmetic wraps at 32 bits, which is well defined, so a seed gives the same
        // bytes on every run and the seed printed with a failure is enough to repeat it.
        seed = seed * 1664525u + 1013904223u;
        // Takes the top eight bits, because the low bits of such a generator repeat after a short
        // period.
        c = static_cast<char>(seed >> 24);
    }
    return g;
}

TEST(HostSettingsRead, BinaryGarbage) {
    TempDir dir;
    for (std::uint32_t seed = 1; seed <= 8; ++seed) {
        const std::string garbage = Garbage(256 * 1024, seed);
        WriteFile(dir.ini(), garbage);
        LoadHostSettings(dir.ini().string());  // must just return
        SaveHostSettings("1.2.3.4", "9000", dir.ini().string());
        const HostSettingsValues v = LoadHostSettings(dir.ini().string());
        EXPECT_EQ(v.hostIP, "1.2.3.4") << "seed " << seed;
        EXPECT_EQ(v.hostPort, "9000") << "seed " << seed;
        const std::string after = ReadFile(dir.ini());
        // The save may add a section and its keys but must not drop what it couldn't understand,
        // so the file can't get shorter.
        EXPECT_GE(after.size(), garbage.size());
    }
    // Garbage after the section: the values are found, the garbage kept byte for byte.
    const std::string head = "[HostSet]\nHostIP=10.1.1.1\nHostPort=1\n[Junk]\n";
    // The [Junk] line ends the HostSet section before the random bytes begin. Both keys already
    // exist, so the save has only two values to replace and the whole file can be predicted
    // exactly.
    const std::string tail = Garbage(1 << 20, 99);
    WriteFile(dir.ini(), head + tail);
    EXPECT_EQ(LoadHostSettings(dir.ini().string()).hostIP, "10.1.1.1");
    SaveHostSettings("10.2.2.2", "2", dir.ini().string());
    EXPECT_EQ(ReadFile(dir.ini()), "[HostSet]\nHostIP=10.2.2.2\nHostPort=2\n[Junk]\n" + tail);
}

TEST(HostSettingsRead, TenMegabyteFile) {
    TempDir dir;
    std::string body = "; a large file\n[Filler]\n";
    while (body.size() < 10u << 20) body += "key" + std::to_string(body.size()) + "=some value\n";
    WriteFile(dir.ini(), body + "[HostSet]\nHostIP=10.9.9.9\nHostPort=4321\n");
    HostSettingsValues v = LoadHostSettings(dir.ini().string());
    EXPECT_EQ(v.hostIP, "10.9.9.9");
    EXPECT_EQ(v.hostPort, "4321");
    SaveHostSettings("10.8.8.8", "1234", dir.ini().string());
    // Compared inside EXPECT_TRUE on purpose: EXPECT_EQ would print both 10 MB strings when they
    // differ.
    EXPECT_TRUE(ReadFile(dir.ini()) == body + "[HostSet]\nHostIP=10.8.8.8\nHostPort=1234\n");
    // One line of 10 MB without any line end.
    WriteFile(dir.ini(), "[HostSet]\nHostIP=" + std::string(10u << 20, 'x'));
    v = LoadHostSettings(dir.ini().string());
    EXPECT_EQ(v.hostIP, std::string(127, 'x'));
}

TEST(HostSettingsRead, FileOverTheSizeLimitIsNeitherReadNorRewritten) {
    TempDir dir;
    {
        // The inner block closes the stream, so its text is in the file before the size is
        // changed.
        std::ofstream out(dir.ini(), std::ios::binary);
        out << "[HostSet]\nHostIP=10.9.9.9\n";
    }
    // Extends the file with zero bytes to one byte over the limit. The address at its start is
    // perfectly readable, so getting the default below shows that the file was refused as a whole
    // and not read in part.
    fs::resize_file(dir.ini(), vex::CProfileFile::kMaxFileBytes + 1);
    EXPECT_EQ(LoadHostSettings(dir.ini().string()).hostIP, "192.168.1.1");
    SaveHostSettings("1.2.3.4", "9000", dir.ini().string());
    EXPECT_EQ(fs::file_size(dir.ini()), vex::CProfileFile::kMaxFileBytes + 1);
    EXPECT_EQ(Listing(dir.path()).size(), 1u);
}

// ---- Writing -------------------------------------------------------------------------------

struct SaveCase {
    const char* name;
    // No value and an empty string are different cases: the first creates no file, the second an
    // empty one.
    std::optional<std::string> before;  // none: no file
    std::string hostIP;
    std::string hostPort;
    // The complete file after the save, byte for byte, not just the changed lines.
    std::string after;
};

std::ostream& operator<<(std::ostream& os, const SaveCase& c) {
    return os << c.name;
}

// The cases fix where a save may touch the file. A replaced value loses its quotes and trailing
// blanks, but the key's spelling and the blanks around the equals sign stay. A new key goes right
// after the section's last key, ahead of blank lines and comments. Only the first copy of a
// section counts, so a HostPort in the second copy is left alone and another is added to the
// first. New lines use the file's own line ends.
std::vector<SaveCase> SaveCases() {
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
        {"LongValueWrittenWhole", std::nullopt, "1.2.3.4", Repeat('9', 200),
         "[HostSet]\nHostIP=1.2.3.4\nHostPort=" + Repeat('9', 200) + "\n"},
        {"Utf8Kept", "[Other]\nName=" + kEuro + kSmile + "\n", "1.2.3.4", kEuro,
         "[Other]\nName=" + kEuro + kSmile + "\n[HostSet]\nHostIP=1.2.3.4\nHostPort=" + kEuro +
             "\n"},
        {"ValueWithLineBreakRefused", "[HostSet]\nHostIP=1\n", "1.2.3.4", "90\n00",
         "[HostSet]\nHostIP=1\n"},
    };
}

class SaveTable : public ::testing::TestWithParam<SaveCase> {};

TEST_P(SaveTable, SaveHostSettingsWritesTheFile) {
    const SaveCase& c = GetParam();
    TempDir dir;
    if (c.before) WriteFile(dir.ini(), *c.before);
    SaveHostSettings(c.hostIP, c.hostPort, dir.ini().string());
    EXPECT_EQ(ReadFile(dir.ini()), c.after);
    // Also applies to the refused value with a line break: there the valid address isn't written
    // either, and no temporary may remain.
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"option.ini"}) << "temporary left";
}

INSTANTIATE_TEST_SUITE_P(Files, SaveTable, ::testing::ValuesIn(SaveCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The limit of 127 belongs to reading. Saving 200 digits puts all 200 in the file, and loading
// returns the first 127.
TEST(HostSettingsWrite, LongPortWrittenWholeReadBackAs127) {
    TempDir dir;
    SaveHostSettings("10.0.0.1", Repeat('8', 200), dir.ini().string());
    EXPECT_NE(ReadFile(dir.ini()).find("HostPort=" + Repeat('8', 200) + "\n"), std::string::npos);
    EXPECT_EQ(LoadHostSettings(dir.ini().string()).hostPort, Repeat('8', 127));
}

TEST(HostSettingsWrite, SaveThenLoadRoundTrip) {
    TempDir dir;
    // A port need not be a number. The second save replaces a longer port with a shorter one and a
    // shorter address with a longer one, so leftovers of the old text would show up in the result.
    SaveHostSettings("10.0.0.9", "telnet", dir.ini().string());
    SaveHostSettings("10.0.0.10", "9000", dir.ini().string());
    const HostSettingsValues v = LoadHostSettings(dir.ini().string());
    EXPECT_EQ(v.hostIP, "10.0.0.10");
    EXPECT_EQ(v.hostPort, "9000");
}

// A save that puts a new file in place of the old one would give it the default mode and the
// saving user's id. Only root may give a file away, so the owner is checked only when the test
// runs as root.
TEST(HostSettingsWrite, KeepsModeAndOwner) {
    TempDir dir;
    WriteFile(dir.ini(), "[HostSet]\nHostIP=1\n");
    ASSERT_EQ(::chmod(dir.ini().c_str(), 0640), 0);
    const bool root = ::geteuid() == 0;
    if (root) {
        ASSERT_EQ(::chown(dir.ini().c_str(), kNobody, kNobody), 0);
    }
    SaveHostSettings("1.2.3.4", "9000", dir.ini().string());
    struct stat st {};
    ASSERT_EQ(::stat(dir.ini().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    if (root) {
        EXPECT_EQ(st.st_uid, kNobody);
    }
    EXPECT_EQ(LoadHostSettings(dir.ini().string()).hostIP, "1.2.3.4");
}

TEST(HostSettingsWrite, WritesThroughASymbolicLink) {
    TempDir dir;
    WriteFile(dir.path() / "real.ini", "[HostSet]\nHostIP=1\n");
    fs::create_symlink("real.ini", dir.ini());
    SaveHostSettings("1.2.3.4", "9000", dir.ini().string());
    EXPECT_TRUE(fs::is_symlink(dir.ini()));
    EXPECT_EQ(ReadFile(dir.path() / "real.ini"), "[HostSet]\nHostIP=1.2.3.4\nHostPort=9000\n");
}

const std::string kKept = "; keep me\n[HostSet]\nHostIP=10.0.0.1\nHostPort=1\n";

// The folder is writable, so a save could create a new file and rename it over the protected one;
// the test demands that the file's own permissions are respected instead. unreadable.ini, mode
// 0200, may be written but not read, so its other contents couldn't be carried over and it has to
// stay as it is.
TEST(HostSettingsWrite, ReadOnlyFileInWritableFolderForAPlainUser) {
    TempDir dir;
    WriteFile(dir.ini(), kKept);
    WriteFile(dir.path() / "unreadable.ini", kKept);
    ASSERT_EQ(::chmod(dir.ini().c_str(), 0444), 0);
    ASSERT_EQ(::chmod((dir.path() / "unreadable.ini").c_str(), 0200), 0);
    if (::geteuid() != 0) {
        SaveHostSettings("1.2.3.4", "9000", dir.ini().string());
        EXPECT_EQ(ReadFile(dir.ini()), kKept);
        return;
    }
    // Root writes through permissions; a child running as nobody sees them as a user does.
    ASSERT_EQ(::chown(dir.path().c_str(), kNobody, kNobody), 0);
    // The child must own the files and the 0700 folder, otherwise it couldn't enter the folder at
    // all and the saves would fail for the wrong reason.
    ASSERT_EQ(::chown(dir.ini().c_str(), kNobody, kNobody), 0);
    ASSERT_EQ(::chown((dir.path() / "unreadable.ini").c_str(), kNobody, kNobody), 0);
    const int rc = RunChild("as-nobody", dir.path());
    if (rc == kChildCannot) GTEST_SKIP() << "cannot run a child as user nobody";
    EXPECT_EQ(rc, kChildPassed);
    EXPECT_EQ(ReadFile(dir.ini()), kKept);
    EXPECT_EQ(ReadFile(dir.path() / "unreadable.ini"), kKept);
    struct stat st {};
    ASSERT_EQ(::stat(dir.ini().c_str(), &st), 0);
    // The owner could have made the file writable for the save; the mode must not have changed.
    EXPECT_EQ(st.st_mode & 07777, 0444u);
    EXPECT_EQ(Listing(dir.path()), (std::vector<std::string>{"option.ini", "unreadable.ini"}));
}

// The mounts exist only in the child's namespace and vanish with it, so the parent afterwards sees
// the ordinary folder and can confirm that nothing reached it.
TEST(HostSettingsWrite, ReadOnlyMountLeavesFileUnchanged) {
    TempDir dir;
    WriteFile(dir.ini(), kKept);
    const int rc = RunChild("ro-mount", dir.path());
    if (rc == kChildCannot) GTEST_SKIP() << "no private mount namespace (needs CAP_SYS_ADMIN)";
    EXPECT_EQ(rc, kChildPassed);
    EXPECT_EQ(ReadFile(dir.ini()), kKept);
    EXPECT_EQ(Listing(dir.path()), std::vector<std::string>{"option.ini"});
}

// The child covers the folder with a small file system of its own. The parent can't see the files
// in there, so the exit code is all it checks.
TEST(HostSettingsWrite, FullDiskLeavesOldFileIntact) {
    TempDir dir;
    const int rc = RunChild("full-disk", dir.path());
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

// Moves the process into its own mount namespace and then cuts the link to the original one for
// the whole tree. Without the second call, mounts on shared parts of the tree would spread back to
// the real system. The order matters for the same reason: the change to "/" must happen in the new
// namespace. Needs CAP_SYS_ADMIN; false makes the child report that it could not set up.
bool PrivateMounts() {
    return ::unshare(CLONE_NEWNS) == 0 &&
           ::mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

int ChildAsNobody(const fs::path& dir) {
    // Groups go before the user id, because after setuid() the process no longer has the right to
    // change them. Clearing the supplementary groups keeps root's groups from granting access.
    if (::setgroups(0, nullptr) != 0 || ::setgid(kNobody) != 0 || ::setuid(kNobody) != 0) {
        return kChildCannot;
    }
    // Makes sure that the folder itself is no obstacle, so that a refused save below is due to the
    // file's mode.
    CHILD_CHECK(::access(dir.c_str(), W_OK) == 0);
    SaveHostSettings("1.2.3.4", "9000", (dir / "option.ini").string());
    SaveHostSettings("1.2.3.4", "9000", (dir / "unreadable.ini").string());
    // Only option.ini can be loaded here; this user may not read unreadable.ini, so the parent
    // compares that one.
    CHILD_CHECK(LoadHostSettings((dir / "option.ini").string()).hostIP == "10.0.0.1");
    // A new file in the same writable folder is still written.
    SaveHostSettings("1.2.3.4", "9000", (dir / "new.ini").string());
    CHILD_CHECK(LoadHostSettings((dir / "new.ini").string()).hostIP == "1.2.3.4");
    // The parent expects exactly two files in the folder.
    CHILD_CHECK(::unlink((dir / "new.ini").c_str()) == 0);
    return kChildPassed;
}

int ChildReadOnlyMount(const fs::path& dir) {
    const std::string ini = (dir / "option.ini").string();
    if (!PrivateMounts()) return kChildCannot;
    // Binds the file onto itself to make it a mount of its own, then makes just that mount
    // read-only. It takes two calls because the first ignores a read-only flag. The folder around
    // it remains writable, which is the case under test: a temporary could be created there, but
    // the file can't be changed.
    if (::mount(ini.c_str(), ini.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, ini.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        return kChildCannot;
    }
    CHILD_CHECK(::access(dir.c_str(), W_OK) == 0);  // the folder stays writable
    SaveHostSettings("1.2.3.4", "9000", ini);
    CHILD_CHECK(ReadFile(ini) == kKept);
    CHILD_CHECK(LoadHostSettings(ini).hostIP == "10.0.0.1");
    CHILD_CHECK(Listing(dir) == std::vector<std::string>{"option.ini"});

    // A read-only folder: no file is created and an existing one stays.
    const fs::path sub = dir / "ro";
    CHILD_CHECK(::mkdir(sub.c_str(), 0755) == 0);
    if (::mount(sub.c_str(), sub.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
        ::mount(nullptr, sub.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0) {
        return kChildCannot;
    }
    SaveHostSettings("1.2.3.4", "9000", (sub / "option.ini").string());
    // The mount and the folder are removed after this check, as the parent expects to find
    // option.ini alone.
    CHILD_CHECK(Listing(sub).empty());
    ::umount(sub.c_str());
    ::rmdir(sub.c_str());
    return kChildPassed;
}

int ChildFullDisk(const fs::path& dir) {
    if (!PrivateMounts()) return kChildCannot;
    // 64k is room for sixteen blocks of 4096 bytes, so the file system is full after a few writes.
    // Everything below happens inside it.
    if (::mount("tmpfs", dir.c_str(), "tmpfs", 0, "size=64k,mode=0755") != 0) return kChildCannot;
    const fs::path ini = dir / "option.ini";
    // The save further down needs a longer file than this one, as the port grows from one digit to
    // 200.
    const std::string old = kKept + "[Other]\nA=" + Repeat('x', 300) + "\n";
    WriteFile(ini, old);
    CHILD_CHECK(ReadFile(ini) == old);
    // Fill what is left.
    const int fill = ::open((dir / "filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    CHILD_CHECK(fill >= 0);
    const std::string block(4096, 'f');
    bool full = false;
    // Writes until the system reports that no space is left. The bound of 1000 blocks, about 4 MB,
    // is far above the 64k and only keeps the loop from running on if the limit had no effect.
    for (int i = 0; i < 1000 && !full; ++i) {
        if (::write(fill, block.data(), block.size()) < 0) full = errno == ENOSPC;
    }
    ::close(fill);
    CHILD_CHECK(full);
    SaveHostSettings("10.0.0.2", Repeat('2', 200), ini.string());
    CHILD_CHECK(ReadFile(ini) == old);
    CHILD_CHECK(LoadHostSettings(ini.string()).hostIP == "10.0.0.1");
    // The second pair of parentheses is needed because the preprocessor would take the comma
    // between the braces for the start of another macro argument.
    CHILD_CHECK((Listing(dir) == std::vector<std::string>{"filler", "option.ini"}));
    // With room again the same save goes through.
    CHILD_CHECK(::unlink((dir / "filler").c_str()) == 0);
    // Shows that the earlier save failed for lack of space alone, and that the failure left
    // nothing behind that blocks a later one.
    SaveHostSettings("10.0.0.2", Repeat('2', 200), ini.string());
    CHILD_CHECK(LoadHostSettings(ini.string()).hostIP == "10.0.0.2");
    return kChildPassed;
}

// An unknown mode counts as "could not set up", so a misspelt name in a RunChild() call shows up
// as a skipped test, not as a failed one.
int RunChildMode(const std::string& mode, const fs::path& dir) {
    if (mode == "as-nobody") return ChildAsNobody(dir);
    if (mode == "ro-mount") return ChildReadOnlyMount(dir);
    if (mode == "full-disk") return ChildFullDisk(dir);
    return kChildCannot;
}

}  // namespace

int main(int argc, char** argv) {
    g_self = fs::read_symlink("/proc/self/exe").string();
    // Four arguments are the program, "--child", the mode and the folder. This comes before
    // GoogleTest is started, so a child does its one job and runs no tests of its own.
    if (argc == 4 && std::string(argv[1]) == "--child") return RunChildMode(argv[2], argv[3]);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
