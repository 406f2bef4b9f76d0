// scenes.ini on disk: a save beside option.ini, a hand edit kept byte for byte by the next save,
// the names a scene cannot have, a thousand scenes, a file that cannot be read, the profile
// file's one-pass listing and removals, and RecallGapMs of [Panel].
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "settings/panelsettings.h"
#include "settings/profilefile.h"
#include "settings/scenestore.h"
#include "tests/support/tempfolder.h"

namespace {

using vex::ProfileFile;
using vex::SceneFile;
using vex::SceneStore;
using Values = std::vector<std::pair<std::string, std::string>>;

// The keys a save may manage. One of these that the scene has in the file but the new values lack
// is deleted, while a key outside the list is left alone. In KeepsAHandEditByteForByte, "speed"
// goes from [Stage] this way and "lamp" survives in [Other].
const std::vector<std::string> kOwn = {"display", "main", "main-mode", "speed", "mute-mic"};

// Uses EXPECT, not ASSERT, because ASSERT can only return from a void function. After a failed
// load the test therefore carries on with whatever `file` holds, so callers ASSERT the number of
// scenes before indexing.
SceneFile loaded(const std::string& path) {
    SceneFile file;
    std::string why;
    EXPECT_EQ(SceneStore::load(path, file, &why), ProfileFile::LoadResult::Loaded) << why;
    return file;
}

TEST(SceneStorePath, IsBesideOptionIni) {
    // Only the last path component is replaced. The folder part stays as written: "./" is kept,
    // and a bare file name gains no folder.
    EXPECT_EQ(SceneStore::pathBeside("./option.ini"), "./scenes.ini");
    EXPECT_EQ(SceneStore::pathBeside("option.ini"), "scenes.ini");
    EXPECT_EQ(SceneStore::pathBeside("/srv/panel/option.ini"), "/srv/panel/scenes.ini");
}

TEST(SceneStoreSave, WritesOneSectionPerSceneAndReadsItBack) {
    TempFolder dir;
    const std::string path = dir.filePath("scenes.ini");
    // The folder is new, so this first save also has to create the file.
    ASSERT_TRUE(SceneStore::save(path, "Morning", {{"display", "PIP"}, {"main", "DVI"}}, kOwn));
    // Blanks around a name are trimmed before it is written: the heading below is [Evening], not [
    // Evening ].
    ASSERT_TRUE(SceneStore::save(path, " Evening ", {{"speed", "30"}}, kOwn));
    EXPECT_EQ(dir.readFile("scenes.ini"),
              "[Morning]\ndisplay=PIP\nmain=DVI\n[Evening]\nspeed=30\n");
    const SceneFile file = loaded(path);
    ASSERT_EQ(file.scenes.size(), 2u);
    EXPECT_EQ(file.scenes[0].name, "Morning");
    EXPECT_EQ(file.scenes[1].values, (Values{{"speed", "30"}}));
    // Lookup ignores case but returns the scene with the name spelled as in the file. The ASSERT
    // stops the test on null before the next line dereferences the same lookup.
    ASSERT_NE(file.find("EVENING"), nullptr);
    EXPECT_EQ(file.find("evening")->name, "Evening");
    EXPECT_EQ(file.find("Night"), nullptr);
    EXPECT_TRUE(file.problems.empty());
}

// Saved, edited by hand (a comment and a key the panel does not know appended), saved again with
// one value changed and one part gone: every other byte stays.
TEST(SceneStoreSave, KeepsAHandEditByteForByte) {
    TempFolder dir;
    const std::string path = dir.filePath("scenes.ini");
    ASSERT_TRUE(SceneStore::save(path, "Stage",
                                 {{"display", "PIP"}, {"main", "DVI"}, {"speed", "30"}}, kOwn));
    ASSERT_TRUE(SceneStore::save(path, "Other", {{"main", "VGA"}}, kOwn));
    const std::string saved = dir.readFile("scenes.ini");
    ASSERT_EQ(saved, "[Stage]\ndisplay=PIP\nmain=DVI\nspeed=30\n[Other]\nmain=VGA\n");
    {
        // The enclosing block closes the stream, so the edit has reached the file before it is
        // read again. Appended text lands in [Other], the last section.
        std::ofstream edit(path, std::ios::app | std::ios::binary);
        edit << "; the rehearsal room, by hand\r\nlamp = warm\r\n";
    }
    const std::string edited = dir.readFile("scenes.ini");
    // A CR LF tail inside the Other scene and a comment at the top, as an editor leaves them.
    ASSERT_TRUE(dir.writeFile("scenes.ini", "; scenes of the hall\n" + edited));

    // "stage" matches [Stage] without regard to case, and the heading keeps its spelling. Since
    // `speed` is in kOwn and not among these values, its line is removed; `display` is changed in
    // place.
    ASSERT_TRUE(
        SceneStore::save(path, "stage", {{"display", "dual screen"}, {"main", "DVI"}}, kOwn));
    // An existing key is replaced where it stands, so `main` stays above the comment. The new key
    // `mute-mic` goes to the end of the section, after the hand-written lines, and ends in LF
    // although the line before it ends in CR LF.
    ASSERT_TRUE(SceneStore::save(path, "Other", {{"main", "CV 1"}, {"mute-mic", "on"}}, kOwn));
    EXPECT_EQ(dir.readFile("scenes.ini"),
              "; scenes of the hall\n"
              "[Stage]\ndisplay=dual screen\nmain=DVI\n"
              "[Other]\nmain=CV 1\n; the rehearsal room, by hand\r\nlamp = warm\r\nmute-mic=on\n");
    const SceneFile file = loaded(path);
    ASSERT_EQ(file.scenes.size(), 2u);
    // A key outside kOwn is still read, in file order and with the blanks around '=' trimmed:
    // "lamp = warm" gives {"lamp", "warm"}.
    EXPECT_EQ(file.scenes[1].values,
              (Values{{"main", "CV 1"}, {"lamp", "warm"}, {"mute-mic", "on"}}));
}

// Saved by Windows Notepad as "Unicode": read, and written back in its own encoding.
TEST(SceneStoreSave, KeepsAUtf16FileUtf16) {
    // Builds UTF-16 little-endian text: the byte order mark FF FE, then each character followed by
    // a zero byte, so 'm' becomes 6D 00. This holds for ASCII input only.
    const auto utf16 = [](const std::string& ascii) {
        std::string out = "\xFF\xFE";
        for (char c : ascii) out += std::string{c, '\0'};
        return out;
    };
    TempFolder dir;
    const std::string path = dir.filePath("scenes.ini");
    ASSERT_TRUE(dir.writeFile("scenes.ini", utf16("; hall\r\n[A]\r\nmain=DVI\r\n")));
    const SceneFile file = loaded(path);
    ASSERT_EQ(file.scenes.size(), 1u);
    EXPECT_EQ(file.scenes[0].values, (Values{{"main", "DVI"}}));
    // `main` keeps its value, so the one change is the added `speed` line. It has to come out as
    // two-byte characters with a CR LF ending, like the lines around it.
    ASSERT_TRUE(SceneStore::save(path, "A", {{"main", "DVI"}, {"speed", "5"}}, kOwn));
    EXPECT_EQ(dir.readFile("scenes.ini"), utf16("; hall\r\n[A]\r\nmain=DVI\r\nspeed=5\r\n"));
}

TEST(SceneStoreSave, RemovesAScene) {
    TempFolder dir;
    const std::string path = dir.filePath("scenes.ini");
    ASSERT_TRUE(dir.writeFile("scenes.ini", "; top\n[A]\nmain=DVI\n; about B\n[B]\nmain=VGA\n"));
    // A section runs up to the next heading, so "; about B" belongs to [A] and goes with it,
    // whereas "; top" stands before any heading and stays.
    ASSERT_TRUE(SceneStore::remove(path, "a"));
    EXPECT_EQ(dir.readFile("scenes.ini"), "; top\n[B]\nmain=VGA\n");
    // Removing a scene that is not in the file counts as success and leaves the bytes as they
    // were.
    ASSERT_TRUE(SceneStore::remove(path, "Nowhere"));
    EXPECT_EQ(dir.readFile("scenes.ini"), "; top\n[B]\nmain=VGA\n");
    // Removing from a file that is not there creates none.
    ASSERT_TRUE(SceneStore::remove(dir.filePath("none.ini"), "B"));
    EXPECT_NE(::access(dir.filePath("none.ini").c_str(), F_OK), 0);
}

struct NameCase {
    // Becomes the last part of the test's name, so it must be unique in the suite and hold only
    // letters, digits and underscores.
    const char* row;
    std::string name;
    std::string message;  // found in the refusal; "" for a name that is accepted
};

class SceneNames : public testing::TestWithParam<NameCase> {};

// checkName() and save() are given the same name and must agree, so a caller can check a name
// before saving and get the same reason.
TEST_P(SceneNames, AreRefusedWithAClearMessageAndTheFileStays) {
    const NameCase& c = GetParam();
    const std::string why = SceneStore::checkName(c.name);
    if (c.message.empty()) {
        EXPECT_EQ(why, "");
    } else {
        EXPECT_NE(why.find(c.message), std::string::npos) << why;
    }
    TempFolder dir;
    const std::string path = dir.filePath("scenes.ini");
    const std::string before = "; kept\n[Kept]\nmain=DVI\n";
    ASSERT_TRUE(dir.writeFile("scenes.ini", before));
    const vex::SaveResult r = SceneStore::save(path, c.name, {{"main", "VGA"}}, kOwn);
    if (c.message.empty()) {
        EXPECT_TRUE(r.ok()) << r.message;
        // Use the pointer within this statement only: the SceneFile that loaded() returns is
        // destroyed at its end.
        EXPECT_NE(loaded(path).find(c.name), nullptr);
        // An accepted name adds a section, so the byte comparison at the end holds for refusals
        // only.
        return;
    }
    EXPECT_EQ(r.error, vex::SaveError::InvalidValue);
    EXPECT_NE(r.message.find(c.message), std::string::npos) << r.message;
    EXPECT_EQ(dir.readFile("scenes.ini"), before);
}

// The limit is tried on both sides, 64 characters accepted and 65 refused. A tab gets the line
// break message. "caf\xE9" is not UTF-8 because E9 opens a three-byte sequence and nothing follows
// it. A '[' or ';' inside a name is allowed and must survive being written and read back.
INSTANTIATE_TEST_SUITE_P(
    Scenes, SceneNames,
    testing::Values(NameCase{"Empty", "", "a scene needs a name"},
                    NameCase{"Blanks", " \t ", "a scene needs a name"},
                    NameCase{"Bracket", "Stage]2", "a scene name cannot hold ']'"},
                    NameCase{"Equals", "a=b", "a scene name cannot hold '='"},
                    NameCase{"LineBreak", "one\ntwo", "a scene name cannot hold a line break"},
                    NameCase{"Tab", "one\ttwo", "a scene name cannot hold a line break"},
                    NameCase{"ThreeHundred", std::string(300, 'x'),
                             "a scene name holds at most 64 characters, this one 300"},
                    NameCase{"SixtyFive", std::string(65, 'x'), "at most 64 characters"},
                    NameCase{"NotUtf8", "caf\xE9", "a scene name must be UTF-8 text"},
                    NameCase{"SixtyFourAccepted", std::string(64, 'x'), ""},
                    // 64 characters of two bytes each.
                    NameCase{"SixtyFourWideAccepted",
                             [] {
                                 std::string s;
                                 // The result is 128 bytes long, so a limit that counted bytes
                                 // instead of characters would refuse it.
                                 for (int i = 0; i < 64; ++i) s += "\xC3\xA9";
                                 return s;
                             }(),
                             ""},
                    NameCase{"SpacesAndBracketOpenAccepted", "[Hall 2; late", ""}),
    [](const auto& info) { return std::string(info.param.row); });

TEST(SceneStoreSave, NothingToSaveIsRefused) {
    TempFolder dir;
    // The name is valid here; the refusal comes from the empty list of values, and no file may be
    // created on the way.
    const vex::SaveResult r = SceneStore::save(dir.filePath("scenes.ini"), "Empty", {}, kOwn);
    EXPECT_EQ(r.error, vex::SaveError::InvalidValue);
    EXPECT_NE(r.message.find("holds nothing to save"), std::string::npos);
    EXPECT_NE(::access(dir.filePath("scenes.ini").c_str(), F_OK), 0);
}

// Sections a person wrote whose names are no scene names: reported, left in the file.
TEST(SceneStoreLoad, ReportsSectionsThatAreNoScenes) {
    TempFolder dir;
    const std::string path = dir.filePath("scenes.ini");
    const std::string text = "[a=b]\nmain=DVI\n[" + std::string(300, 'n') +
                             "]\nmain=VGA\n[Good]\nmain=CV 1\n[]\nmain=CV 2\n";
    ASSERT_TRUE(dir.writeFile("scenes.ini", text));
    const SceneFile file = loaded(path);
    ASSERT_EQ(file.scenes.size(), 1u);
    EXPECT_EQ(file.scenes[0].name, "Good");
    // Problems come in file order. A long section name is cut to 40 characters and "..." in the
    // report, while the reason still gives its full length of 300.
    ASSERT_EQ(file.problems.size(), 3u);
    EXPECT_EQ(file.problems[0], "section [a=b] is not read: a scene name cannot hold '='");
    EXPECT_EQ(file.problems[1], "section [" + std::string(40, 'n') +
                                    "...] is not read: a scene name holds at most 64 "
                                    "characters, this one 300");
    EXPECT_EQ(file.problems[2], "section [] is not read: a scene needs a name");
    ASSERT_TRUE(SceneStore::save(path, "Good", {{"main", "DVI"}}, kOwn));
    std::string expected = text;
    // 9 is the length of "main=CV 1". The search cannot hit the line under [], which reads
    // "main=CV 2", so the expected text differs from the original in the [Good] section alone.
    expected.replace(expected.find("main=CV 1"), 9, "main=DVI");
    EXPECT_EQ(dir.readFile("scenes.ini"), expected);
}

TEST(SceneStoreLoad, AThousandScenesReadTheFirstFiveHundredAndLoseNone) {
    TempFolder dir;
    const std::string path = dir.filePath("scenes.ini");
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "[Scene " + std::to_string(i) + "]\nspeed=30\n";
    ASSERT_TRUE(dir.writeFile("scenes.ini", text));
    const SceneFile file = loaded(path);
    // Names count from 0, so the 500th and last scene read is "Scene 499", and the other 500 are
    // reported in a single problem.
    ASSERT_EQ(file.scenes.size(), SceneStore::kMaxScenes);
    EXPECT_EQ(file.scenes.back().name, "Scene 499");
    ASSERT_EQ(file.problems.size(), 1u);
    EXPECT_EQ(file.problems[0], "only the first 500 scenes are read, the 500 after them are not");
    // A new scene is refused; a scene there is saved, and nothing else changes.
    const vex::SaveResult refused = SceneStore::save(path, "Scene 1000", {{"speed", "1"}}, kOwn);
    EXPECT_EQ(refused.message, path + " already holds 500 scenes; remove one first");
    EXPECT_EQ(dir.readFile("scenes.ini"), text);
    // "Scene 999" lies past the 500 that load() returns, yet the save finds it and changes it in
    // place, so the limit stops new sections only. rfind() picks the last "speed=30", which is
    // that scene's.
    ASSERT_TRUE(SceneStore::save(path, "Scene 999", {{"speed", "9"}}, kOwn));
    std::string expected = text;
    expected.replace(expected.rfind("speed=30"), 8, "speed=9");
    EXPECT_EQ(dir.readFile("scenes.ini"), expected);
}

struct UnreadableCase {
    const char* row;
    int kind;  // 0 a folder, 1 a FIFO, 2 no permission, 3 over 64 MiB
    // Compared exactly, as the end of the load message; `saveMessage` only has to occur somewhere
    // in the save's message.
    std::string loadMessage;
    std::string saveMessage;
};

class SceneFileUnreadable : public testing::TestWithParam<UnreadableCase> {};

TEST_P(SceneFileUnreadable, GivesAClearMessageAndASaveLosesNothing) {
    const UnreadableCase& c = GetParam();
    TempFolder dir;
    const std::string path = dir.filePath("scenes.ini");
    switch (c.kind) {
        case 0:
            ASSERT_EQ(::mkdir(path.c_str(), 0755), 0);
            break;
        case 1:
            // Nothing ever writes to this FIFO, so an ordinary blocking open for reading would
            // hang the test instead of failing it.
            ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0);
            break;
        case 2:
            // Root is not bound by permission bits, so the load would succeed and the case would
            // prove nothing.
            if (::geteuid() == 0) GTEST_SKIP() << "root reads any file";
            ASSERT_TRUE(dir.writeFile("scenes.ini", "[A]\nmain=DVI\n"));
            ASSERT_EQ(::chmod(path.c_str(), 0), 0);
            break;
        case 3:
            ASSERT_TRUE(dir.writeFile("scenes.ini", "[A]\nmain=DVI\n"));
            // One byte past the limit: 67108864 + 1. truncate() extends the file with a hole, so
            // no 64 MiB of data has to be written.
            ASSERT_EQ(::truncate(path.c_str(), (off_t{64} << 20) + 1), 0);
            break;
    }
    // stat() needs no read permission on the file itself, so this works for the `chmod` case too.
    struct stat before {};
    ASSERT_EQ(::stat(path.c_str(), &before), 0);
    SceneFile file;
    std::string why;
    EXPECT_EQ(SceneStore::load(path, file, &why), ProfileFile::LoadResult::Failed);
    EXPECT_EQ(why, "cannot read " + path + ": " + c.loadMessage);
    EXPECT_TRUE(file.scenes.empty());
    const vex::SaveResult r = SceneStore::save(path, "B", {{"main", "VGA"}}, kOwn);
    EXPECT_FALSE(r.ok());
    EXPECT_NE(r.message.find(c.saveMessage), std::string::npos) << r.message;
    struct stat after {};
    ASSERT_EQ(::stat(path.c_str(), &after), 0);
    // A file replaced by renaming another over it would have a new inode, even with the same size
    // and mode.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_mode, before.st_mode);
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, SceneFileUnreadable,
    testing::Values(UnreadableCase{"Folder", 0, "Is a directory", "is not a regular file"},
                    UnreadableCase{"Fifo", 1, "not a regular file", "is not a regular file"},
                    UnreadableCase{"NoPermission", 2, "Permission denied", "Permission denied"},
                    UnreadableCase{"TooLarge", 3, "larger than 64 MiB", "cannot read"}),
    [](const auto& info) { return std::string(info.param.row); });

TEST(SceneStoreLoad, AMissingFileHasNoScenes) {
    TempFolder dir;
    SceneFile file;
    // Starts non-empty to show that load() clears it: a missing file is not an error and leaves no
    // message.
    std::string why = "stale";
    EXPECT_EQ(SceneStore::load(dir.filePath("scenes.ini"), file, &why),
              ProfileFile::LoadResult::Missing);
    EXPECT_EQ(why, "");
    EXPECT_TRUE(file.scenes.empty());
}

// ---- the profile file's listing and removals --------------------------------------------------

TEST(ProfileSections, ListsInOnePassWithTheReadRules) {
    ProfileFile f;
    TempFolder dir;
    // Each line tries one rule. "orphan" precedes any heading and is not listed; "K=2" repeats
    // `k`, and the first value wins; "bare" has no '=' and reads as empty; the quotes around
    // "quoted" are dropped. [a] and [B ] repeat [A] and [b] by name, so `late` and `y` are not
    // listed and two sections remain.
    ASSERT_TRUE(dir.writeFile("p.ini",
                              "orphan=1\n[A]\nk=1\n; c=2\nK=2\nbare\n q = \"quoted\" \n[b]\nx=1\n"
                              "[a]\nlate=1\n[B ]\ny=2\n"));
    ASSERT_EQ(f.load(dir.filePath("p.ini")), ProfileFile::LoadResult::Loaded);
    const auto sections = f.sections();
    ASSERT_EQ(sections.size(), 2u);
    EXPECT_EQ(sections[0].name, "A");
    EXPECT_EQ(sections[0].values, (std::vector<std::pair<std::string, std::string>>{
                                      {"k", "1"}, {"bare", ""}, {"q", "quoted"}}));
    EXPECT_EQ(sections[1].name, "b");
    // Each value as value() reads it.
    for (const auto& s : sections)
        for (const auto& [k, v] : s.values) EXPECT_EQ(f.value(s.name, k, "?"), v) << k;
}

TEST(ProfileSections, RemoveKeyTakesEveryCopyAndKeepsTheRest) {
    ProfileFile f;
    TempFolder dir;
    ASSERT_TRUE(dir.writeFile("p.ini", "[A]\r\nk=1\r\n; note\r\nK = 2\r\nj=3\r\n[B]\r\nk=4\r\n"));
    ASSERT_EQ(f.load(dir.filePath("p.ini")), ProfileFile::LoadResult::Loaded);
    EXPECT_TRUE(f.removeKey("a", "k"));
    // False means there was nothing to remove, which shows that the first call took both "k=1" and
    // "K = 2".
    EXPECT_FALSE(f.removeKey("a", "k"));
    EXPECT_EQ(f.value("A", "k", "none"), "none");
    EXPECT_EQ(f.value("B", "k", "none"), "4");
    ASSERT_TRUE(f.save(dir.filePath("p.ini")));
    EXPECT_EQ(dir.readFile("p.ini"), "[A]\r\n; note\r\nj=3\r\n[B]\r\nk=4\r\n");
    // Never saved: the load of q.ini below must replace everything held in `f`. If this value
    // survived, "c=1" would show up under [C] in the final comparison.
    ASSERT_TRUE(f.setValue("C", "c", "1"));
    ASSERT_TRUE(dir.writeFile("q.ini", "[A]\nj=3\n[b]\nk=4\n[C]\n[B]\nk=5\n"));
    ASSERT_EQ(f.load(dir.filePath("q.ini")), ProfileFile::LoadResult::Loaded);
    // Every copy goes: no later one takes the section's place.
    EXPECT_TRUE(f.removeSection("B"));
    EXPECT_FALSE(f.removeSection("b"));
    EXPECT_EQ(f.value("B", "k", "none"), "none");
    ASSERT_TRUE(f.save(dir.filePath("q.ini")));
    EXPECT_EQ(dir.readFile("q.ini"), "[A]\nj=3\n[C]\n");
}

// ---- RecallGapMs -------------------------------------------------------------------------------

struct GapCase {
    const char* row;
    std::string file;
    int gap;
};

class RecallGap : public testing::TestWithParam<GapCase> {};

// Writes "option.ini" but loads iniPath(), so the two must name the same file in the folder;
// otherwise the rows that expect 20 would pass without reading anything.
TEST_P(RecallGap, ReadsFromPanelSection) {
    TempFolder dir;
    ASSERT_TRUE(dir.writeFile("option.ini", GetParam().file));
    EXPECT_EQ(vex::PanelSettings::load(dir.iniPath()).recallGapMs, GetParam().gap);
}

// Whole numbers from 0 to 1000 are taken, and anything else gives the default of 20. Out-of-range
// values are not clamped: 1001 gives 20, not 1000. Text after the number voids it, so "5ms" is not
// read as 5, while surrounding blanks and quotes are dropped.
INSTANTIATE_TEST_SUITE_P(Panel, RecallGap,
                         testing::Values(GapCase{"Missing", "[HostSet]\nHostIP=127.0.0.1\n", 20},
                                         GapCase{"Five", "[Panel]\nRecallGapMs=5\n", 5},
                                         GapCase{"Zero", "[panel]\nrecallgapms=0\n", 0},
                                         GapCase{"Thousand", "[Panel]\nRecallGapMs = 1000 \n",
                                                 1000},
                                         GapCase{"OverThousand", "[Panel]\nRecallGapMs=1001\n", 20},
                                         GapCase{"Negative", "[Panel]\nRecallGapMs=-1\n", 20},
                                         GapCase{"Word", "[Panel]\nRecallGapMs=fast\n", 20},
                                         GapCase{"Trailing", "[Panel]\nRecallGapMs=5ms\n", 20},
                                         GapCase{"Quoted", "[Panel]\nRecallGapMs=\"40\"\n", 40}),
                         [](const auto& info) { return std::string(info.param.row); });

TEST(RecallGapFile, MissingOrUnreadableGivesTheDefault) {
    TempFolder dir;
    EXPECT_EQ(vex::PanelSettings::load(dir.iniPath()).recallGapMs, 20);
    // A folder at the file's path makes the read fail even for root. The first load has to come
    // before this, while the path is still missing.
    ASSERT_EQ(::mkdir(dir.iniPath().c_str(), 0755), 0);
    std::string why;
    EXPECT_EQ(vex::PanelSettings::load(dir.iniPath(), why).recallGapMs, 20);
    EXPECT_EQ(why, "cannot read " + dir.iniPath() + ": Is a directory");
}

}  // namespace
