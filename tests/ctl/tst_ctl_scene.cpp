// vex640ctl scene: list, show and recall against ./scenes.ini beside ./option.ini, the exact
// bytes a recall puts on a loopback listener, and the faults: unknown scenes, bad names, bad
// parts, unreadable files, a refused connection and a connection lost during a recall.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "model/scene.h"
#include "settings/scenestore.h"
#include "tests/ctl/ctltestsupport.h"
#include "tests/support/loopbacklistener.h"
#include "tests/support/refusedport.h"
#include "tests/support/tempfolder.h"
#include "tools/sim/simserver.h"

using namespace ctltest;
using vex::SceneFile;
using vex::SceneStore;

namespace {

// Runs the vex640ctl binary in a temporary folder holding option.ini and scenes.ini, then checks
// its exit status, both output streams and the bytes that reached a loopback device. The folder is
// how a test steers a run: option.ini carries the device's port, so the device has to exist before
// the folder is written. Tests that expect no traffic collect zero connections afterwards. Recalls
// are compared byte for byte, and one test replays scenes into a simulated device and compares its
// final state with the scene file. This shared text mixes good and bad keys, in an order that
// differs from the order of sending.
const char* const kScenes =
    "; the hall\n"
    "[Morning]\n"
    "main=DVI\n"
    "display=PIP\n"
    "pip-h-size=40\n"
    "[Evening]\n"
    "mute-mic=on\n"
    "main=VGA\n"
    "main-mode=video\n"
    "main-audio=CV 1\n"
    "lamp=warm\n"
    "speed=150\n"
    "effect=Fade-in Fade-out\n";

// A folder with option.ini naming the port (the panel's pause between strings: 1 ms) and
// scenes.ini.
class SceneFolder {
public:
    // An empty scenes text writes no scenes.ini at all, which is how the tests get a folder
    // without the file.
    SceneFolder(const std::string& port, const std::string& scenes = kScenes) {
        m_dir.writeFile("option.ini", "[HostSet]\nHostIP=127.0.0.1\nHostPort=" + port +
                                          "\n[Panel]\nRecallGapMs=1\n");
        if (!scenes.empty()) m_dir.writeFile("scenes.ini", scenes);
    }
    std::string path() const { return m_dir.path(); }
    const TempFolder& dir() const { return m_dir; }

private:
    TempFolder m_dir;
};

// Listing needs no device: the run exits with 0 and the listener sees no connection, though
// option.ini names its port.
TEST(CtlScene, ListPrintsTheNamesInFileOrder) {
    CapturedDevice device;
    SceneFolder folder(device.portText());
    const RunResult r = runBinary({"scene", "list"}, folder.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "Morning\nEvening\n");
    EXPECT_EQ(r.err, "");
    EXPECT_TRUE(device.collect(0).empty());
}

// A missing scenes.ini counts as an empty list, not as a fault: status 0 and nothing printed.
TEST(CtlScene, ListWithoutAFileIsEmpty) {
    CapturedDevice device;
    SceneFolder folder(device.portText(), "");
    const RunResult r = runBinary({"scene", "list"}, folder.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, "");
}

// The name is typed in lower case but the heading keeps the file's spelling. Rows follow the order
// of sending, so mute-mic comes last although the file has it first. main-mode gets no row of its
// own; it shows as the word video in the row for main.
TEST(CtlScene, ShowPrintsEachStringAndWarnsOfWhatItSkips) {
    CapturedDevice device;
    SceneFolder folder(device.portText());
    const RunResult r = runBinary({"scene", "show", "evening"}, folder.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "[Evening]\n"
              "main         17*02!  switch VGA to MAIN, video\n"
              "main-audio   23*02!  switch CV 1 to MAIN, audio\n"
              "effect       21*14!  transition effect Fade-in Fade-out\n"
              "mute-mic     86*12!  MIC mute\n");
    // Skipped keys are warnings on stderr and leave the status at 0. The two kinds differ: lamp is
    // not a known key, while speed is known but 150 lies outside 1 to 99.
    EXPECT_EQ(r.err,
              "vex640ctl: scene \"Evening\": unknown key \"lamp\" (kept in the file, not "
              "recalled)\n"
              "vex640ctl: scene \"Evening\": speed=150: out of range 1 to 99; nothing is sent "
              "for it\n");
    EXPECT_TRUE(device.collect(0).empty());
}

struct RecallCase {
    const char* name;
    // The name as typed on the command line, which may differ in case from the heading in the
    // file.
    std::string scene;
    // The whole expected stream, without separators. Each command in it must be six bytes long,
    // because the test cuts it at that width.
    std::string bytes;
};

class CtlSceneRecall : public testing::TestWithParam<RecallCase> {};

// Checks two views of one recall: the stream at the device and the lines on stdout, which must
// hold the same commands.
TEST_P(CtlSceneRecall, SendsTheScenesStringsInRecallOrder) {
    CapturedDevice device;
    SceneFolder folder(device.portText());
    const RunResult r = runBinary({"scene", "recall", GetParam().scene}, folder.path());
    EXPECT_EQ(r.status, 0) << r.err;
    const auto streams = device.collect(1);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0], GetParam().bytes);
    // Each string as it went out, one a line.
    std::string lines;
    // Eighteen bytes give three lines, as for Morning. A size of 100 makes a seven-byte command,
    // so a case using it would be cut in the wrong places.
    for (std::size_t i = 0; i < GetParam().bytes.size(); i += 6)
        lines += GetParam().bytes.substr(i, 6) + "\n";
    EXPECT_EQ(r.out, lines);
}

// Morning lists main before display in the file, yet display's 01*06! goes out first. EVENING
// finds [Evening] and sends four commands, with none for lamp or speed. The first field becomes
// part of the test's name, so it has to be unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Scenes, CtlSceneRecall,
                         testing::Values(RecallCase{"Morning", "Morning", "01*06!08*02!40*18!"},
                                         RecallCase{"EveningSkipsItsBadSpeed", "EVENING",
                                                    "17*02!23*02!21*14!86*12!"}),
                         [](const auto& info) { return std::string(info.param.name); });

// option.ini names a port that refuses connections, so the recall can succeed only if the host and
// port on the command line take precedence over the file.
TEST(CtlScene, RecallQuietAndWithHostAndPortGiven) {
    CapturedDevice device;
    SceneFolder folder(refusedPortText());
    const RunResult r =
        runBinary(loopback(device.portText(), {"scene", "recall", "Morning"}), folder.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(concat(device.collect(1)), "01*06!08*02!40*18!");
}

struct FaultCase {
    const char* name;
    std::vector<std::string> args;
    std::string scenes;  // scenes.ini; "/" makes it a folder
    // 2 for a bad argument or an unreadable file, 0 where the scene is found but has nothing to
    // send.
    int status;
    std::string message;  // found in stderr
};

class CtlSceneFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(CtlSceneFaults, ExitWithAMessageAndSendNothing) {
    const FaultCase& c = GetParam();
    CapturedDevice device;
    // The "/" case must not write scenes.ini, or the mkdir below would fail because the name is
    // taken.
    SceneFolder folder(device.portText(), c.scenes == "/" ? "" : c.scenes);
    if (c.scenes == "/") {
        ASSERT_EQ(::mkdir(folder.dir().filePath("scenes.ini").c_str(), 0755), 0);
    }
    const RunResult r = runBinary(c.args, folder.path());
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(device.collect(0).empty()) << "connected";
    // Nothing wrote the file.
    if (c.scenes != "/" && !c.scenes.empty()) {
        // Compared byte for byte, so even a rewrite that kept the meaning but changed the layout
        // would fail.
        EXPECT_EQ(folder.dir().readFile("scenes.ini"), c.scenes);
    }
}

// In NoFile the expected text ends right after the path, so no list of scenes may follow, unlike
// UnknownScene. NothingToSend has two known keys with unusable values: speed=0 is below 1 and HDMI
// is not accepted for main.
INSTANTIATE_TEST_SUITE_P(
    Scenes, CtlSceneFaults,
    testing::Values(
        FaultCase{"UnknownScene",
                  {"scene", "recall", "Night"},
                  kScenes,
                  2,
                  "vex640ctl: scene: no scene \"Night\" in ./scenes.ini; scenes: Morning, "
                  "Evening\n"},
        FaultCase{
            "NoFile", {"scene", "show", "Night"}, "", 2, "no scene \"Night\" in ./scenes.ini\n"},
        FaultCase{"Bracket", {"scene", "recall", "Mor]ning"}, kScenes, 2, "cannot hold ']'"},
        FaultCase{"Equals", {"scene", "show", "a=b"}, kScenes, 2, "cannot hold '='"},
        FaultCase{"LongName",
                  {"scene", "recall", std::string(300, 'm')},
                  kScenes,
                  2,
                  "holds at most 64 characters, this one 300"},
        FaultCase{"Folder",
                  {"scene", "list"},
                  "/",
                  2,
                  "vex640ctl: scene: cannot read ./scenes.ini: Is a directory\n"},
        FaultCase{"NoSubcommand", {"scene"}, kScenes, 2, "needs list, show NAME or recall NAME"},
        FaultCase{
            "UnknownSubcommand", {"scene", "save", "X"}, kScenes, 2, "unknown subcommand \"save\""},
        FaultCase{
            "ListTakesNoName", {"scene", "list", "Morning"}, kScenes, 2, "list takes no arguments"},
        FaultCase{"RecallNeedsOneName", {"scene", "recall"}, kScenes, 2, "recall needs one NAME"},
        FaultCase{"JsonDoesNotApply",
                  {"scene", "list", "--json"},
                  kScenes,
                  2,
                  "--json does not apply to scene"},
        FaultCase{"NothingToSend",
                  {"scene", "recall", "Bad"},
                  "[Bad]\nspeed=0\nmain=HDMI\n",
                  0,
                  "scene \"Bad\" holds nothing to send"}),
    [](const auto& info) { return std::string(info.param.name); });

// S0 to S999 are written and the first 500 kept, so S499 is the last name printed and S500 must be
// absent. Listing still exits with 0; the cut is reported on stderr.
TEST(CtlScene, AThousandScenesAreListedUpToTheLimitWithAMessage) {
    CapturedDevice device;
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "[S" + std::to_string(i) + "]\nmain=DVI\n";
    SceneFolder folder(device.portText(), text);
    const RunResult r = runBinary({"scene", "list"}, folder.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("S0\nS1\n", 0), 0u);
    EXPECT_NE(r.out.find("\nS499\n"), std::string::npos);
    EXPECT_EQ(r.out.find("S500\n"), std::string::npos);
    EXPECT_EQ(r.err,
              "vex640ctl: ./scenes.ini: only the first 500 scenes are read, the 500 after them "
              "are not\n");
}

// A failed connection exits with 1, which sets it apart from the 2 of bad arguments and unreadable
// files.
TEST(CtlScene, ARefusedConnectionExitsOne) {
    SceneFolder folder(refusedPortText());
    const RunResult r = runBinary({"scene", "recall", "Morning"}, folder.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot connect to 127.0.0.1:"), std::string::npos) << r.err;
}

// A folder takes the place of option.ini, so SceneFolder, which writes that file itself, cannot be
// used here.
TEST(CtlScene, AnUnreadableOptionIniIsABadArgument) {
    CapturedDevice device;
    TempFolder dir;
    ASSERT_EQ(::mkdir(dir.iniPath().c_str(), 0755), 0);
    ASSERT_TRUE(dir.writeFile("scenes.ini", kScenes));
    const RunResult r = runBinary({"scene", "recall", "Morning"}, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot read ./option.ini: Is a directory"), std::string::npos) << r.err;
    EXPECT_TRUE(device.collect(0).empty());
}

// The device goes away after the first string: the recall stops there and names what was not
// sent. The pause between strings (a second, the longest) keeps the second string behind the
// reset.
TEST(CtlScene, ALostConnectionStopsTheRecallAndNamesThePartsNotSent) {
    // The listener is used directly because this test must see bytes while the run is still going
    // and then cut the connection, which CapturedDevice does not offer.
    LoopbackListener device;
    TempFolder dir;
    ASSERT_TRUE(
        dir.writeFile("option.ini", "[HostSet]\nHostIP=127.0.0.1\nHostPort=" + device.portText() +
                                        "\n[Panel]\nRecallGapMs=1000\n"));
    ASSERT_TRUE(dir.writeFile("scenes.ini", kScenes));
    RunResult r;
    // runBinary returns only when the run has ended, so it gets its own thread while this one
    // plays the device. r belongs to that thread until the join.
    std::thread run([&] { r = runBinary({"scene", "recall", "Morning"}, dir.path()); });
    // This must not be an ASSERT: returning early would destroy a thread that is still joinable,
    // which terminates the whole test program.
    EXPECT_EQ(device.waitForBytes(6), "01*06!");
    device.resetConnections();
    run.join();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "01*06!\n");
    // display went out first, so main and pip-h-size are the two parts left. The parts are named
    // by their keys, the failed command by its bytes.
    EXPECT_NE(
        r.err.find("vex640ctl: recalling scene \"Morning\" to 127.0.0.1:" + device.portText() +
                   ": sending \"08*02!\" failed; 1 of 3 commands was "
                   "sent; not sent: main, pip-h-size\n"),
        std::string::npos)
        << r.err;
    EXPECT_EQ(device.bytes(), "01*06!");
}

// The simulated device on a thread of this process, until it saw one client leave.
class Simulator {
    static vex::sim::ServerOptions loopbackOptions() {
        vex::sim::ServerOptions o;
        // Port 0 lets the system pick a free port; portText reports the one it chose.
        o.listen = "127.0.0.1:0";
        return o;
    }

public:
    // The server is opened before its thread starts, so the port is known once the constructor
    // returns. If opening fails, no thread is started and the joinable check in finish skips the
    // join.
    Simulator() : m_server(loopbackOptions()) {
        std::string error;
        m_open = m_server.open(error);
        EXPECT_TRUE(m_open) << error;
        if (!m_open) return;
        m_thread = std::thread([this] {
            m_server.run([this](const vex::sim::Event& e, const vex::sim::SimState&) {
                if (e.kind != vex::sim::EventKind::Disconnected) return;
                // The flag changes under the lock so that finish cannot miss the wake-up between
                // testing the flag and going to sleep.
                std::lock_guard<std::mutex> g(m_lock);
                m_left = true;
                m_cv.notify_all();
            });
        });
    }
    // Harmless after an explicit finish: the flag is still set, so the wait ends at once, and the
    // thread is no longer joinable.
    ~Simulator() { finish(); }
    std::string portText() const { return std::to_string(m_server.port()); }
    // Waits (bounded) for the client to leave, stops the device and gives its state.
    const vex::sim::SimState& finish() {
        {
            // The inner block releases the lock before the join. A client leaving just after the
            // timeout makes the callback take this lock, and joining while holding it would
            // deadlock.
            std::unique_lock<std::mutex> g(m_lock);
            m_cv.wait_for(g, std::chrono::seconds(10), [this] { return m_left; });
        }
        m_server.stop();
        if (m_thread.joinable()) m_thread.join();
        // Read after the join, so the server thread can no longer change it. The reference points
        // into this object and must not outlive it.
        return m_server.state();
    }

private:
    vex::sim::SimServer m_server;
    bool m_open = false;
    // Started in the constructor's body, when the lock, condition and flag declared below already
    // exist.
    std::thread m_thread;
    std::mutex m_lock;
    std::condition_variable m_cv;
    // Guarded by m_lock and never cleared, so one departure satisfies each later wait.
    bool m_left = false;
};

// Recalled onto the simulator, each scene leaves the device's model holding exactly the scene.
TEST(CtlScene, TheSimulatorsModelAfterARecallIsTheScene) {
    const std::string scenes =
        "[Full]\ndisplay=single screen\npreview=CV 1\nmain=DVI\nmain-mode=video\n"
        "main-audio=VGA\npip=YPbPr 2\npip-mode=audio\nenlarge=left picture to enlarge\n"
        "pip-h-size=100\npip-v-size=1\npip-h-pos=0\npip-v-pos=99\nborder=off\n"
        "border-colour=grey\nresolution=1366x768\neffect=Zoom-in from Center\nspeed=77\n"
        "mute-main=on\nmute-source=off\nmute-mic=on\n"
        "[Small]\nmain=Y/C 2\nspeed=5\n";
    for (const char* name : {"Full", "Small"}) {
        // A new device for each scene, so that nothing left by Full can show up in the state
        // compared for Small.
        Simulator sim;
        SceneFolder folder(sim.portText(), scenes);
        const RunResult r = runBinary({"scene", "recall", name}, folder.path());
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // Waiting for the client to leave comes first; otherwise the state could be compared
        // before the last commands were handled.
        const vex::sim::SimState& state = sim.finish();
        SceneFile file;
        ASSERT_EQ(SceneStore::load(folder.dir().filePath("scenes.ini"), file),
                  vex::ProfileFile::LoadResult::Loaded);
        ASSERT_NE(file.find(name), nullptr);
        const vex::model::Scene scene = vex::model::readScene(file.find(name)->values).scene;
        EXPECT_EQ(vex::model::captureScene(state), scene) << name;
        // Guards the comparison above, which would also hold if both sides had lost the same part.
        // Full's twenty keys make 17 parts, so this is not a count of lines.
        EXPECT_EQ(scene.partCount(), std::string(name) == "Full" ? 17u : 2u);
    }
}

// Both ways of asking for help must print the same text, and the general help must mention the
// subcommands too.
TEST(CtlScene, HelpNamesTheSubcommandsAndTheKeys) {
    const RunResult r = runInProcess({"scene", "--help"});
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out.rfind("Usage: vex640ctl scene list", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("main-mode"), std::string::npos);
    EXPECT_EQ(runInProcess({"help", "scene"}).out, r.out);
    EXPECT_NE(runInProcess({"--help"}).out.find("scene list|show NAME|recall NAME"),
              std::string::npos);
}

}  // namespace

// The loopback home matters for runInProcess, which is given no working folder; the runBinary
// calls each name their own.
int main(int argc, char** argv) {
    return ctltest::runTestsInLoopbackHome(argc, argv);
}
