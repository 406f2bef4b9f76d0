// vex640ctl: the bytes each command puts on a loopback listener, its faults (exit codes, nothing
// sent), its connection failures, config with and without option.ini, list and its JSON.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>

#include "CtlTestSupport.h"
#include "Vocabulary.h"
#include "pages/core/PageTable.h"

using namespace ctltest;

namespace {

// ---- sending commands -------------------------------------------------------------------------

struct SendCase {
    std::vector<std::string> args;      // after --host/--port/--quiet
    std::vector<std::string> expected;  // command strings, in order
};

// Holds no state of its own. The suites below feed it, one for each way of sending commands.
class CtlSends : public testing::TestWithParam<SendCase> {};

// RunInProcess returns only after the run is over, so Collect finds the whole stream queued. All
// strings of one run must share a single connection, which is why the expected strings are joined
// before the comparison; a second connection would raise the stream count to 2 and fail.
TEST_P(CtlSends, PutsExactlyTheseBytesOnTheStream) {
    Listener device;
    const SendCase& c = GetParam();
    const RunResult r = RunInProcess(Loopback(device.PortText(), c.args));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");  // --quiet
    const auto streams = device.Collect(1);
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0], Concat(c.expected));
}

// On the signal page the mode and output labels only select, and they hold until replaced: video
// MAIN CV 2 audio PIP CV 2 sends 14*02! and then 24*03!. In these cases video adds 10 and audio 20
// to the input's number, so DVI is 08, 18 or 28, while PREVIEW, MAIN and PIP set the part after
// the star to 01, 02 and 03. The other rows cover letter case, x for ×, line breaks and repeated
// spaces, labels split over several arguments, and the same label pressed twice.
INSTANTIATE_TEST_SUITE_P(
    Press, CtlSends,
    testing::Values(
        SendCase{{"press", "signal", "video", "MAIN", "CV 2"}, {"14*02!"}},
        SendCase{{"press", "signal", "video", "MAIN", "CV", "2"}, {"14*02!"}},
        SendCase{{"press", "signal", "video", "MAIN", "CV 2", "CV 2"}, {"14*02!", "14*02!"}},
        SendCase{{"press", "signal", "video", "MAIN", "CV 2", "audio", "PIP", "CV 2"},
                 {"14*02!", "24*03!"}},
        SendCase{{"press", "signal", "PREVIEW", "MAIN", "audiovisual", "DVI"}, {"08*02!"}},
        SendCase{{"press", "signal", "audiovisual", "MAIN", "DVI", "video", "PIP", "CV 2"},
                 {"08*02!", "14*03!"}},
        SendCase{{"press", "signal", "audiovisual", "main", "ypbpr 1"}, {"01*02!"}},
        SendCase{{"press", "signal", "video", "PIP", "DVI"}, {"18*03!"}},
        SendCase{{"press", "signal", "audio", "PREVIEW", "VGA", "VGA"}, {"27*01!", "27*01!"}},
        SendCase{{"press", "CDlg_Signal", "audiovisual", "PREVIEW", "Y/C 2"}, {"06*01!"}},
        SendCase{{"press", "output", "1920×1080"}, {"07*09!"}},
        SendCase{{"press", "output", "1920x1080", "800X600"}, {"07*09!", "01*09!"}},
        SendCase{{"press", "output", "default", "1024×768"}, {"02*09!", "02*09!"}},
        SendCase{{"press", "output", "right picture to enlarge", "PIP to enlarge", "PIP"},
                 {"08*07!", "08*07!", "01*06!"}},
        SendCase{{"press", "output", "take", "cancel frozen", "single screen"},
                 {"10*07!", "05*07!", "02*06!"}},
        SendCase{{"press", "other", "erase memory"}, {"03*13!"}},
        SendCase{{"press", "other", "ERASE MEMORY", "current status", "cancel"},
                 {"03*13!", "07*13!", "02*13!"}},
        SendCase{{"press", "other", "erase", "memory", "blue"}, {"03*13!", "09*13!"}},
        SendCase{{"press", "switch", "Topleft-downright Extend"}, {"14*14!"}},
        SendCase{{"press", "switch", "Topleft-downright\nExtend"}, {"14*14!"}},
        SendCase{{"press", "switch", "horizontal  extension from center", "View Effect"},
                 {"19*14!", "37*14!"}},
        SendCase{{"press", "switch", "Fade-in Fade-out", "Buttom-top Cover"}, {"21*14!", "12*14!"}},
        SendCase{{"press", "audio", "plus"}, {"84*10!"}},
        SendCase{{"press", "audio", "MIC", "minus"}, {"85*12!"}},
        SendCase{{"press", "audio", "SOURCE", "mute", "sound on"}, {"86*11!", "87*11!"}},
        SendCase{{"press", "audio", "MIC", "SOURCE", "plus", "MAIN", "plus"}, {"84*11!", "84*10!"}},
        SendCase{{"press", "audio", "enter", "left", "right", "ok", "exit"},
                 {"01*08!", "02*08!", "03*08!", "04*08!", "05*08!"}},
        SendCase{{"press", "preview", "H-SIZE plus"}, {"21*20!"}},
        SendCase{{"press", "preview", "H-SIZE", "minus", "v-pos minus", "V-SIZE plus"},
                 {"20*20!", "10*20!", "31*20!"}},
        SendCase{{"press", "preview", "H-POS minus", "H-POS plus"}, {"00*20!", "01*20!"}},
        SendCase{{"press", "preview", "border", "no border", "black", "grey", "white"},
                 {"33*14!", "32*14!", "34*14!", "35*14!", "36*14!"}}));

// Without --mode the result is the audiovisual string, 08*02! for DVI to MAIN. Options are
// accepted in either order and in both the spaced and the equals form, and names match in any
// letter case.
INSTANTIATE_TEST_SUITE_P(
    Switch, CtlSends,
    testing::Values(
        SendCase{{"switch", "--input", "DVI", "--output", "MAIN"}, {"08*02!"}},
        SendCase{{"switch", "--input", "cv 2", "--output", "main", "--mode", "video"}, {"14*02!"}},
        SendCase{{"switch", "--input=VGA", "--output=PREVIEW", "--mode=audio"}, {"27*01!"}},
        SendCase{{"switch", "--mode", "audiovisual", "--output", "PIP", "--input", "YPbPr 1"},
                 {"01*03!"}}));

// Values are padded to at least two digits but never cut: 9 becomes 09*19! and 100 becomes
// 100*19!. The rows mostly sit on the ends of the sliders' ranges, and the last one sends two name
// and value pairs in a single run.
INSTANTIATE_TEST_SUITE_P(Set, CtlSends,
                         testing::Values(SendCase{{"set", "pip-h-size", "1"}, {"01*18!"}},
                                         SendCase{{"set", "pip-h-size", "100"}, {"100*18!"}},
                                         SendCase{{"set", "pip-h-size", "50"}, {"50*18!"}},
                                         SendCase{{"set", "pip-v-size", "9"}, {"09*19!"}},
                                         SendCase{{"set", "pip-v-size", "100"}, {"100*19!"}},
                                         SendCase{{"set", "pip-h-pos", "0"}, {"00*16!"}},
                                         SendCase{{"set", "pip-h-pos", "99"}, {"99*16!"}},
                                         SendCase{{"set", "pip-v-pos", "8"}, {"08*17!"}},
                                         SendCase{{"set", "speed", "1"}, {"01*15!"}},
                                         SendCase{{"set", "speed", "99"}, {"99*15!"}},
                                         SendCase{{"set", "speed", "52", "PIP-H-SIZE", "5"},
                                                  {"52*15!", "05*18!"}}));

// With no --channel the strings end in *10!, the same as for main. One --channel covers every
// operation on the line, even those written after it, so plus plus mute on main gives 84, 84 and
// 86.
INSTANTIATE_TEST_SUITE_P(
    Volume, CtlSends,
    testing::Values(SendCase{{"volume", "plus"}, {"84*10!"}},
                    SendCase{{"volume", "minus", "--channel", "mic"}, {"85*12!"}},
                    SendCase{{"volume", "mute", "--channel", "source"}, {"86*11!"}},
                    SendCase{{"volume", "on", "--channel", "SOURCE"}, {"87*11!"}},
                    SendCase{{"volume", "--channel", "main", "plus", "plus", "mute"},
                             {"84*10!", "84*10!", "86*10!"}}));

// Raw strings go out unchanged and in the order given, with two or three digits before the star.
INSTANTIATE_TEST_SUITE_P(Send, CtlSends,
                         testing::Values(SendCase{{"send", "01*08!"}, {"01*08!"}},
                                         SendCase{{"send", "01*08!", "100*18!", "37*14!"},
                                                  {"01*08!", "100*18!", "37*14!"}},
                                         // Raw strings are not limited to the panel's vocabulary.
                                         SendCase{{"send", "99*04!"}, {"99*04!"}}));

// The printed form has one string per line, while the stream has no separators; the same two
// strings are checked in both forms.
TEST(CtlOutput, PrintsEachStringSentUnlessQuiet) {
    Listener device;
    RunResult r = RunInProcess(
        Loopback(device.PortText(), {"press", "signal", "video", "MAIN", "CV 2", "DVI"}, false));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "14*02!\n18*02!\n");
    EXPECT_EQ(r.err, "");
    // Comparing with a one-element vector checks the number of connections and the bytes together.
    EXPECT_EQ(device.Collect(1), std::vector<std::string>{"14*02!18*02!"});

    // The listener is used again: the first Collect has already accepted the earlier connection,
    // so only the new one can appear below. This run also covers the short -q form.
    r = RunInProcess({"-q", "--host", "127.0.0.1", "--port", device.PortText(), "send", "01*08!"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(device.Collect(1), std::vector<std::string>{"01*08!"});
}

// The command and its argument come first here and the options last, in both spellings, and the
// run must still find its device.
TEST(CtlOutput, OptionsMayFollowTheCommand) {
    Listener device;
    const RunResult r =
        RunInProcess({"send", "05*08!", "--port", device.PortText(), "--host=127.0.0.1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "05*08!\n");
    EXPECT_EQ(device.Collect(1), std::vector<std::string>{"05*08!"});
}

// ---- faults: exit 2, nothing sent, no connection ----------------------------------------------

struct FaultCase {
    std::vector<std::string> args;      // after --host/--port
    std::vector<std::string> mentions;  // texts the message must hold
};

class CtlRejects : public testing::TestWithParam<FaultCase> {};

// Runs without --quiet, so an empty stdout shows that no string was reported as sent. The listener
// is a live device that would have accepted a connection, which makes its empty queue meaningful.
TEST_P(CtlRejects, ExitsTwoAndSendsNothing) {
    Listener device;
    const FaultCase& c = GetParam();
    const RunResult r = RunInProcess(Loopback(device.PortText(), c.args, false));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(r.err.rfind("vex640ctl: ", 0), 0u) << r.err;
    for (const auto& m : c.mentions) EXPECT_NE(r.err.find(m), std::string::npos) << r.err;
    // Even a connection that carried no bytes would add an empty string to the result, so this
    // catches a run that connects and then sends nothing.
    EXPECT_TRUE(device.Collect(0).empty()) << "a rejected command line connected";
}

// A near miss must be answered with the closest real label in quotes, also when the label was
// split over two arguments. A bare minus on the preview page fits four buttons, so the message
// must list them all rather than pick one. On the signal page an input pressed before its
// selections must name the missing group, and a line that ends on a selecting label is a fault
// because that label has nothing to send.
INSTANTIATE_TEST_SUITE_P(
    Labels, CtlRejects,
    testing::Values(
        FaultCase{{"press", "other", "erase memry"}, {"unknown label", "\"erase memory\""}},
        FaultCase{{"press", "other", "erase", "memry"}, {"unknown label", "\"erase memory\""}},
        FaultCase{{"press", "output", "1920x108"}, {"unknown label", "\"1920×1080\""}},
        FaultCase{{"press", "switch", "fade in"}, {"\"Fade-in Fade-out\""}},
        FaultCase{{"press", "output", "erase memory"}, {"is a label on page other"}},
        FaultCase{{"press", "preview", "minus"},
                  {"ambiguous label \"minus\"", "\"H-SIZE minus\"", "\"V-SIZE minus\"",
                   "\"H-POS minus\"", "\"V-POS minus\""}},
        FaultCase{{"press", "preview", "plus"}, {"ambiguous", "\"H-SIZE plus\""}},
        // A valid label before a fault is not sent either.
        FaultCase{{"press", "other", "cancel", "bogus"}, {"unknown label \"bogus\""}},
        FaultCase{{"press", "signal", "video", "MAIN", "CV 2", "HDMI"}, {"\"HDMI\""}},
        FaultCase{{"press", "signal", "DVI"}, {"CONTROL SELECTION", "OUTPUT SOURCE"}},
        FaultCase{{"press", "signal", "video", "DVI"}, {"OUTPUT SOURCE (PREVIEW, MAIN, PIP)"}},
        FaultCase{{"press", "signal", "video"}, {"only selects"}},
        FaultCase{{"press", "signal", "video", "MAIN", "DVI", "audio"}, {"\"audio\" only selects"}},
        FaultCase{{"press", "audio", "MIC"}, {"only selects"}},
        FaultCase{{"press", "nowhere", "x"}, {"unknown page \"nowhere\"", "signal", "other"}},
        FaultCase{{"press", "other"}, {"no labels"}}, FaultCase{{"press"}, {"needs PAGE"}}));

// Most values lie one step outside a range, such as 0 and 101 for 1..100. The 23-digit number must
// be reported as out of range, so overflow may not wrap into a valid value, and -1 must be read as
// a value and not as an option. The pair speed 50 with pip-h-size 101 shows that one bad value
// stops the whole line, the good pair included.
INSTANTIATE_TEST_SUITE_P(
    Ranges, CtlRejects,
    testing::Values(FaultCase{{"set", "pip-h-size", "0"}, {"pip-h-size takes 1..100, not 0"}},
                    FaultCase{{"set", "pip-h-size", "101"}, {"1..100"}},
                    FaultCase{{"set", "pip-v-size", "0"}, {"1..100"}},
                    FaultCase{{"set", "pip-h-pos", "-1"}, {"pip-h-pos takes 0..99, not -1"}},
                    FaultCase{{"set", "pip-v-pos", "100"}, {"0..99"}},
                    FaultCase{{"set", "speed", "0"}, {"speed takes 1..99, not 0"}},
                    FaultCase{{"set", "speed", "100"}, {"1..99"}},
                    FaultCase{{"set", "speed", "99999999999999999999999"}, {"1..99"}},
                    FaultCase{{"set", "speed", "5x"}, {"not a whole number"}},
                    FaultCase{{"set", "speed", ""}, {"not a whole number"}},
                    FaultCase{{"set", "speed"}, {"NAME VALUE"}},
                    FaultCase{{"set", "speed", "50", "pip-h-size", "101"}, {"1..100"}},
                    FaultCase{{"set", "volume", "5"}, {"unknown slider", "speed 1..99"}}));

// The accepted shape is narrow: one digit or four before the star, letters, a missing exclamation
// mark and a trailing line break are all refused. In the first row a well-formed string comes
// before the bad one and must not be sent either.
INSTANTIATE_TEST_SUITE_P(RawStrings, CtlRejects,
                         testing::Values(FaultCase{{"send", "01*08!", "1*08!"},
                                                   {"\"1*08!\" is not a command string"}},
                                         FaultCase{{"send", "01*08"}, {"not a command string"}},
                                         FaultCase{{"send", "01*08!\n"}, {"not a command string"}},
                                         FaultCase{{"send", "0100*08!"}, {"not a command string"}},
                                         FaultCase{{"send", "ab*cd!"}, {"not a command string"}},
                                         FaultCase{{"send", ""}, {"not a command string"}},
                                         FaultCase{{"send"}, {"needs at least one"}}));

// Covers missing and unknown option values, and options that exist but belong to another command,
// such as --json with send. A timeout of 0, a negative one and a word are all refused before a
// connection is tried.
INSTANTIATE_TEST_SUITE_P(
    Options, CtlRejects,
    testing::Values(FaultCase{{"switch", "--input", "DVI"}, {"needs --input and --output"}},
                    FaultCase{{"switch", "--input", "HDMI", "--output", "MAIN"},
                              {"unknown input \"HDMI\"", "DVI"}},
                    FaultCase{{"switch", "--input", "DVI", "--output", "MAIN", "--mode", "both"},
                              {"unknown mode", "audiovisual, video, audio"}},
                    FaultCase{{"switch", "--input", "DVI", "--output", "SIDE"}, {"unknown output"}},
                    FaultCase{{"volume", "up"}, {"unknown operation \"up\""}},
                    FaultCase{{"volume", "plus", "--channel", "left"}, {"unknown channel"}},
                    FaultCase{{"volume"}, {"needs an operation"}},
                    FaultCase{{"--timeout", "0", "send", "01*08!"}, {"--timeout"}},
                    FaultCase{{"--timeout", "soon", "send", "01*08!"}, {"--timeout"}},
                    FaultCase{{"--timeout", "-1", "send", "01*08!"}, {"--timeout"}},
                    FaultCase{{"--colour", "send", "01*08!"}, {"unknown option --colour"}},
                    FaultCase{{"--json", "send", "01*08!"}, {"--json does not apply"}},
                    FaultCase{{"press", "signal", "--channel", "mic", "DVI"}, {"does not apply"}},
                    FaultCase{{"frobnicate"}, {"unknown command"}}));

// ---- connection failures: exit 1 --------------------------------------------------------------

TEST(CtlConnection, RefusedConnectionExitsOneWithTheReason) {
    // Must live until the run is over, since it is what keeps the port reserved and refusing.
    ClosedPort nobody;
    const RunResult r = RunInProcess(Loopback(nobody.PortText(), {"send", "01*08!"}, false));
    EXPECT_EQ(r.status, 1);
    // Strings are printed only once sent, so a failed connection leaves stdout empty even without
    // --quiet.
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("cannot connect to 127.0.0.1:" + nobody.PortText()), std::string::npos)
        << r.err;
    EXPECT_NE(r.err.find("connection refused"), std::string::npos) << r.err;
    // A refusal is a definite answer from the host, so the message must name it alone and not
    // offer a second possible cause.
    EXPECT_EQ(r.err.find("or host unreachable"), std::string::npos) << r.err;
}

// Needs a host that never answers, which a loopback address can't provide. The environment
// therefore names one, and the test is skipped without it.
TEST(CtlConnection, SilentHostTimesOut) {
    const char* silent = std::getenv("VEX_SILENT_HOST");
    if (silent == nullptr || *silent == '\0') GTEST_SKIP() << "VEX_SILENT_HOST is not set";
    const auto start = std::chrono::steady_clock::now();
    const RunResult r = RunInProcess(
        {"--host", silent, "--port", "8889", "--timeout", "1", "press", "other", "cancel"});
    // The elapsed time is read right after the run, before any check, so that only the attempt
    // itself is measured.
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("timed out after 1 s"), std::string::npos) << r.err;
    // The watchdog, not the network stack, ends the attempt: about the one second asked for.
    EXPECT_GE(seconds, 0.9);
    // The upper bound leaves room for a loaded machine, yet a lost timeout would still go past it,
    // as the system's own connection attempts last far longer.
    EXPECT_LT(seconds, 5.0);
}

TEST(CtlConnection, UnresolvableHostExitsOne) {
    // A name look-up may ask a DNS server: only inside the private namespace.
    if (std::getenv("VEX_NETNS") == nullptr) GTEST_SKIP() << "not inside scripts/netns-run";
    // The .invalid top-level domain is reserved and never resolves, so this name can't come to
    // belong to a real host.
    const RunResult r =
        RunInProcess({"--host", "no-such-device.invalid", "--port", "8889", "send", "01*08!"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot resolve host \"no-such-device.invalid\""), std::string::npos)
        << r.err;
}

// An unusable port text counts as a connection failure with exit 1, not as a command-line fault
// with exit 2. Service names are allowed as ports, so the text can be judged only when it is
// looked up.
TEST(CtlConnection, PortThatNamesNothingExitsOne) {
    Listener device;
    const RunResult r =
        RunInProcess({"--host", "127.0.0.1", "--port", "no-such-service-here", "send", "01*08!"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("neither a port number"), std::string::npos) << r.err;
    EXPECT_TRUE(device.Collect(0).empty());
}

// ---- config and option.ini ----------------------------------------------------------------------

struct ConfigCase {
    // Becomes the suffix of the test's name, so it may hold only letters and digits and must
    // differ between cases.
    const char* name;
    const char* ini;  // null: no option.ini
    std::vector<std::string> args;
    const char* expected;
};

class CtlConfig : public testing::TestWithParam<ConfigCase> {};

// Uses the binary because option.ini is looked up in the working folder: the child gets a folder
// of its own, while an in-process run would read the file that main prepared for the whole
// program.
TEST_P(CtlConfig, ShowsWhatThePanelWouldRead) {
    ScratchDir dir;
    if (GetParam().ini) dir.Write("option.ini", GetParam().ini);
    std::vector<std::string> args = {"config"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const RunResult r = RunBinary(args, dir.Path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    // The whole output is compared, so an extra line or a changed order fails as well.
    EXPECT_EQ(r.out, GetParam().expected);
    // Reading never creates the file.
    EXPECT_EQ(std::filesystem::exists(dir.Path() + "/option.ini"), GetParam().ini != nullptr);
}

// Each key falls back to its default by itself: a file with only HostIP still gives port 8889.
// Section and key names match in any letter case, spaces around the equals sign and one pair of
// quotes are dropped, and CRLF line ends are accepted. Lines that start with a semicolon and keys
// outside HostSet don't count. An option replaces only its own value, so --host leaves the file's
// 9000 in place. The port stays text, which is why telnet is shown as given and the JSON form puts
// 9000 in quotes.
INSTANTIATE_TEST_SUITE_P(
    Files, CtlConfig,
    testing::Values(
        ConfigCase{"NoFile", nullptr, {}, "host 192.168.1.1\nport 8889\n"},
        ConfigCase{"Plain",
                   "[HostSet]\nHostIP=10.0.0.9\nHostPort=9000\n",
                   {},
                   "host 10.0.0.9\nport 9000\n"},
        ConfigCase{"QuotesAndOddCase",
                   "[hostSET]\r\n  hostip = \"10.0.0.9\"\r\nHOSTPORT='8890'\r\n",
                   {},
                   "host 10.0.0.9\nport 8890\n"},
        ConfigCase{"OtherSectionsAndMissingKey",
                   "[Display]\nHostIP=1.2.3.4\n; HostPort=1\n[HostSet]\nHostIP=172.16.0.5\n",
                   {},
                   "host 172.16.0.5\nport 8889\n"},
        ConfigCase{"NoSection", "HostIP=10.1.1.1\n", {}, "host 192.168.1.1\nport 8889\n"},
        ConfigCase{"HostOption",
                   "[HostSet]\nHostIP=10.0.0.9\nHostPort=9000\n",
                   {"--host", "127.0.0.1"},
                   "host 127.0.0.1\nport 9000\n"},
        ConfigCase{"PortOption", nullptr, {"--port", "telnet"}, "host 192.168.1.1\nport telnet\n"},
        ConfigCase{"Json",
                   "[HostSet]\nHostIP=\"10.0.0.9\"\nHostPort=9000\n",
                   {"--json"},
                   "{\"host\": \"10.0.0.9\", \"port\": \"9000\"}\n"}),
    [](const testing::TestParamInfo<ConfigCase>& i) { return std::string(i.param.name); });

// No --host or --port is passed, so the string can reach this listener only through the file. The
// quoted host and the lower-case key show that sending reads the file as leniently as config does.
TEST(CtlConfigUse, PressGoesToTheDeviceNamedInOptionIni) {
    Listener device;
    ScratchDir dir;
    dir.Write("option.ini",
              "[HostSet]\nHostIP=\"127.0.0.1\"\nhostport=" + device.PortText() + "\n");
    const RunResult r = RunBinary({"press", "other", "erase memory"}, dir.Path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "03*13!\n");
    EXPECT_EQ(device.Collect(1), std::vector<std::string>{"03*13!"});
}

// ---- the binary: exit codes and help
// --------------------------------------------------------------

TEST(CtlBinary, ExitCodesAndHelp) {
    Listener device;
    ScratchDir dir;
    dir.Write("option.ini", "[HostSet]\nHostIP=127.0.0.1\nHostPort=" + device.PortText() + "\n");
    RunResult r = RunBinary({"press", "audio", "MIC", "minus"}, dir.Path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "85*12!\n");
    EXPECT_EQ(device.Collect(1), std::vector<std::string>{"85*12!"});

    r = RunBinary({"press", "preview", "minus"}, dir.Path());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("ambiguous"), std::string::npos);

    ClosedPort nobody;
    // The option overrides the file's port. If it were ignored, the run would succeed against the
    // listener, and both checks below would fail.
    r = RunBinary({"--port", nobody.PortText(), "send", "01*08!"}, dir.Path());
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(device.Collect(0).empty());

    // An empty command line is a fault, so the usage text goes to stderr with exit 2; help that
    // was asked for goes to stdout with exit 0.
    r = RunBinary({}, dir.Path());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("Usage: vex640ctl"), std::string::npos);

    // Both ways of asking for help must give the same text for each command, and it must begin
    // with that command's usage line.
    for (const char* command : {"list", "press", "switch", "set", "volume", "send", "config"}) {
        r = RunBinary({command, "--help"}, dir.Path());
        EXPECT_EQ(r.status, 0) << command;
        EXPECT_EQ(r.out.rfind(std::string("Usage: vex640ctl ") + command, 0), 0u) << r.out;
        const RunResult viaHelp = RunBinary({"help", command}, dir.Path());
        EXPECT_EQ(viaHelp.out, r.out);
    }
    r = RunBinary({"--help"}, dir.Path());
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("press PAGE LABEL..."), std::string::npos);
    // One check covers all the help runs above, since a connection from any of them would still be
    // queued.
    EXPECT_TRUE(device.Collect(0).empty()) << "help connected";
}

// ---- list
// -------------------------------------------------------------------------------------------

// A text line of `list`, cut at its runs of two or more spaces.
std::vector<std::string> Columns(const std::string& line) {
    // The line "signal  video MAIN CV 2  14*02!" gives three columns, because single spaces stay
    // inside a column.
    std::vector<std::string> cols;
    std::size_t i = 0;
    while (i < line.size()) {
        std::size_t gap = line.find("  ", i);
        // The last column has no gap after it and runs to the end of the line.
        if (gap == std::string::npos) gap = line.size();
        cols.push_back(line.substr(i, gap - i));
        // Jumps over the whole gap, however wide. Spaces at the end of the line stop the loop
        // without adding an empty column.
        i = line.find_first_not_of(' ', gap);
        if (i == std::string::npos) break;
    }
    return cols;
}

// Reads the text form back into rows, then checks it in two ways: the number of rows on each page,
// and a sample of exact rows from every page.
TEST(CtlList, TextListsEveryPressWithItsString) {
    const RunResult r = RunInProcess({"list"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    std::string line;
    std::map<std::string, int> perPage;
    // A set makes the look-ups below independent of the order in which rows are printed. It also
    // folds equal rows together, so the counts are kept separately in perPage.
    std::set<std::vector<std::string>> rows;
    while (std::getline(in, line)) {
        const auto cols = Columns(line);
        // ASSERT leaves the test at the first line of another shape, and so before the columns are
        // used.
        ASSERT_EQ(cols.size(), 3u) << line;
        ++perPage[cols[0]];
        rows.insert(cols);
    }
    // Signal 3 x 3 x 8; Preview 13 buttons and 4 sliders; Switch 15 and a slider; Audio 3 x 4
    // volume strings and 5 menu buttons; Output 22; Other 9.
    EXPECT_EQ(perPage["signal"], 72);
    EXPECT_EQ(perPage["preview"], 17);
    EXPECT_EQ(perPage["switch"], 16);
    EXPECT_EQ(perPage["audio"], 17);
    EXPECT_EQ(perPage["output"], 22);
    EXPECT_EQ(perPage["other"], 9);
    const std::vector<std::vector<std::string>> expected = {
        {"signal", "video MAIN CV 2", "14*02!"},
        {"signal", "audiovisual MAIN YPbPr 1", "01*02!"},
        {"signal", "video PIP DVI", "18*03!"},
        {"signal", "audio PREVIEW VGA", "27*01!"},
        {"preview", "H-SIZE minus", "20*20!"},
        {"preview", "V-POS plus", "11*20!"},
        {"preview", "no border", "32*14!"},
        {"preview", "pip-h-size 1..100", "01*18! .. 100*18!"},
        {"preview", "pip-v-pos 0..99", "00*17! .. 99*17!"},
        {"switch", "Topleft-downright Extend", "14*14!"},
        {"switch", "View Effect", "37*14!"},
        {"switch", "speed 1..99", "01*15! .. 99*15!"},
        {"audio", "MAIN plus", "84*10!"},
        {"audio", "MIC minus", "85*12!"},
        {"audio", "SOURCE mute", "86*11!"},
        {"audio", "SOURCE sound on", "87*11!"},
        {"audio", "ok", "04*08!"},
        {"output", "1920×1080", "07*09!"},
        {"output", "default", "02*09!"},
        {"other", "current status", "07*13!"},
    };
    // Sliders appear as one row each, with the range in the label column and the first and last
    // strings in the third, as in 01*18! .. 100*18!.
    for (const auto& row : expected) EXPECT_TRUE(rows.count(row)) << row[0] << " | " << row[1];

    // Naming a page limits the list to it. Each row ends in one line break, so the nine breaks
    // match the count for page other above.
    const RunResult one = RunInProcess({"list", "other"});
    EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 9);
}

// A small JSON reader: enough to check that list --json is well-formed and to look inside it.
struct Json {
    // Starts as Null, which is how the reader leaves a value when it meets the word null.
    enum Type { Null, Bool, Number, String, Array, Object } type = Null;
    std::string text;
    double number = 0;
    std::vector<Json> items;
    // Kept as a list in the order read, so repeated keys are all stored and Field finds the first.
    std::vector<std::pair<std::string, Json>> fields;
    // Gives null for a missing key. The result points into fields and is valid only while this
    // object is alive and unchanged.
    const Json* Field(const std::string& key) const;
};

// Defined after the class is complete: the pair needs the whole Json type.
const Json* Json::Field(const std::string& key) const {
    for (const auto& [k, v] : fields)
        if (k == key) return &v;
    return nullptr;
}

// A recursive reader in which all methods share the cursor i_: each one consumes its own part and
// returns true, or returns false at the first fault. After a failure the output may be half filled
// and the cursor may stand anywhere, so a reader serves for one text only. The text is held by
// reference and must outlive the reader.
class JsonReader {
public:
    explicit JsonReader(const std::string& s) : s_(s) {}
    // The cursor must end exactly at the end of the text, so anything but white space after the
    // first value makes the whole text malformed.
    bool Read(Json& out) {
        if (!Value(out)) return false;
        Space();
        return i_ == s_.size();
    }

private:
    void Space() {
        while (i_ < s_.size() &&
               (s_[i_] == ' ' || s_[i_] == '\n' || s_[i_] == '\t' || s_[i_] == '\r'))
            ++i_;
    }
    bool Literal(const char* word) {
        const std::string w(word);
        // Near the end compare sees a shorter piece, which is simply unequal, so no length check
        // is needed.
        if (s_.compare(i_, w.size(), w) != 0) return false;
        i_ += w.size();
        return true;
    }
    // Callers must make sure that the cursor is inside the text, since the first character is read
    // unchecked.
    bool Str(std::string& out) {
        if (s_[i_] != '"') return false;
        ++i_;
        while (i_ < s_.size() && s_[i_] != '"') {
            const unsigned char c = static_cast<unsigned char>(s_[i_]);
            // JSON allows control characters in a string only as escapes, so a raw line break
            // fails here. This is what makes the reader notice a label that was written unescaped.
            if (c < 0x20) return false;
            // Bytes from 0x80 up are copied as they are, so UTF-8 text such as 1920×1080 comes
            // through whole.
            if (c != '\\') {
                out += s_[i_++];
                continue;
            }
            // A backslash as the last character has nothing to escape.
            if (++i_ >= s_.size()) return false;
            const char e = s_[i_++];
            switch (e) {
                case '"':
                    out += '"';
                    break;
                case '\\':
                    out += '\\';
                    break;
                case '/':
                    out += '/';
                    break;
                case 'n':
                    out += '\n';
                    break;
                case 't':
                    out += '\t';
                    break;
                case 'r':
                    out += '\r';
                    break;
                case 'b':
                    out += '\b';
                    break;
                case 'f':
                    out += '\f';
                    break;
                case 'u': {
                    if (i_ + 4 > s_.size()) return false;
                    const unsigned v = std::stoul(s_.substr(i_, 4), nullptr, 16);
                    i_ += 4;
                    if (v >= 0x80) return false;  // only control characters are escaped here
                    out += static_cast<char>(v);
                    break;
                }
                default:
                    return false;
            }
        }
        // The loop also stops at the end of the text, which here means that the closing quote is
        // missing.
        if (i_ >= s_.size()) return false;
        ++i_;
        return true;
    }
    // Chooses the kind of value by its first character and calls itself for nested ones. The
    // parameter must be a fresh Json, as items are appended and null leaves the type untouched.
    bool Value(Json& v) {
        Space();
        if (i_ >= s_.size()) return false;
        const char c = s_[i_];
        if (c == '"') {
            v.type = Json::String;
            return Str(v.text);
        }
        if (c == '[') {
            v.type = Json::Array;
            ++i_;
            Space();
            // The empty array is handled first, because the loop below demands a value before it
            // looks for a bracket.
            if (i_ < s_.size() && s_[i_] == ']') return ++i_, true;
            for (;;) {
                Json item;
                if (!Value(item)) return false;
                v.items.push_back(std::move(item));
                Space();
                // After a comma the loop requires another value, so a trailing comma as in [1,]
                // fails.
                if (i_ < s_.size() && s_[i_] == ',') {
                    ++i_;
                    continue;
                }
                if (i_ < s_.size() && s_[i_] == ']') return ++i_, true;
                return false;
            }
        }
        if (c == '{') {
            v.type = Json::Object;
            ++i_;
            Space();
            if (i_ < s_.size() && s_[i_] == '}') return ++i_, true;
            for (;;) {
                Space();
                std::string key;
                // Only strings can be keys. The bounds check has to come first, as Str reads at
                // the cursor straight away.
                if (i_ >= s_.size() || !Str(key)) return false;
                Space();
                // Steps past the colon in the same expression that tests it.
                if (i_ >= s_.size() || s_[i_++] != ':') return false;
                Json item;
                if (!Value(item)) return false;
                v.fields.emplace_back(std::move(key), std::move(item));
                Space();
                if (i_ < s_.size() && s_[i_] == ',') {
                    ++i_;
                    continue;
                }
                if (i_ < s_.size() && s_[i_] == '}') return ++i_, true;
                return false;
            }
        }
        // Records only that a truth value was read, not which one.
        if (Literal("true") || Literal("false")) return v.type = Json::Bool, true;
        if (Literal("null")) return true;
        std::size_t used = 0;
        try {
            // Whatever is left must be a number. stod reads the longest prefix that fits and
            // reports its length: for 100, followed by a comma, it takes three characters and the
            // cursor stops at the comma. It throws when nothing fits, which is how unknown words
            // are refused.
            v.number = std::stod(s_.substr(i_), &used);
        } catch (...) {
            return false;
        }
        i_ += used;
        v.type = Json::Number;
        return true;
    }
    const std::string& s_;
    std::size_t i_ = 0;
};

TEST(CtlList, JsonIsWellFormedAndEscaped) {
    const RunResult r = RunInProcess({"list", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    Json root;
    // The reader is a temporary and r.out outlives it. On failure only the first 400 characters
    // are shown, as the full list is long.
    ASSERT_TRUE(JsonReader(r.out).Read(root)) << r.out.substr(0, 400);
    ASSERT_EQ(root.type, Json::Array);
    // The same page counts as in the text list, 153 in all, so both forms must describe the same
    // set of entries.
    EXPECT_EQ(root.items.size(), 72u + 17 + 16 + 17 + 22 + 9);
    // The two-line label travels with its line break escaped.
    EXPECT_NE(r.out.find("\"label\": \"Topleft-downright\\nExtend\""), std::string::npos);

    // The detailed checks run only for entries that match, so a missing entry would pass
    // unnoticed; these flags prove that each one was met.
    bool sawSignal = false, sawTwoLine = false, sawTimes = false, sawSlider = false;
    for (const Json& e : root.items) {
        ASSERT_EQ(e.type, Json::Object);
        const Json* page = e.Field("page");
        const Json* kind = e.Field("kind");
        ASSERT_TRUE(page && kind);
        // Sliders carry a name, a range and the first and last strings instead of press and
        // command, so they must be handled before those fields are required.
        if (kind->text == "slider") {
            if (e.Field("name")->text == "pip-h-size") {
                sawSlider = true;
                EXPECT_EQ(e.Field("min")->number, 1);
                EXPECT_EQ(e.Field("max")->number, 100);
                EXPECT_EQ(e.Field("first")->text, "01*18!");
                EXPECT_EQ(e.Field("last")->text, "100*18!");
            }
            continue;
        }
        const Json* press = e.Field("press");
        const Json* command = e.Field("command");
        ASSERT_TRUE(press && command && e.Field("label"));
        std::vector<std::string> labels;
        // press is an array with the labels to give in order, which for a signal entry means mode,
        // output and input.
        for (const Json& p : press->items) labels.push_back(p.text);
        if (labels == std::vector<std::string>{"video", "MAIN", "CV 2"}) {
            sawSignal = true;
            EXPECT_EQ(command->text, "14*02!");
            // The input button has no fixed string: what it sends depends on the mode and output
            // selected before it.
            EXPECT_EQ(kind->text, "state-dependent");
        }
        if (e.Field("label")->text == "Topleft-downright\nExtend") {
            sawTwoLine = true;
            // The label keeps the line break shown on the button, while the press name has a space
            // there, so it can be typed as one argument.
            EXPECT_EQ(labels, std::vector<std::string>{"Topleft-downright Extend"});
            EXPECT_EQ(command->text, "14*14!");
        }
        if (e.Field("label")->text == "1920×1080") {
            sawTimes = true;
            EXPECT_EQ(command->text, "07*09!");
        }
    }
    EXPECT_TRUE(sawSignal && sawTwoLine && sawTimes && sawSlider);
}

TEST(CtlList, JsonStringEscapesQuotesBackslashesAndControls) {
    EXPECT_EQ(vex::ctl::JsonString("a\"b\\c\nd\te\x01"), "\"a\\\"b\\\\c\\nd\\te\\u0001\"");
    EXPECT_EQ(vex::ctl::JsonString("1920×1080"), "\"1920×1080\"");
}

// Spreading a label over several arguments must never swallow separate presses: no name on a
// page is two or more of the page's other names written one after the other.
TEST(CtlNames, NoNameIsASequenceOfOtherNames) {
    for (const vex::PageDef* page : vex::AllPages()) {
        // Holds two forms of each button, the name used for pressing and the label itself, since
        // either may be typed. Both are normalized, so the comparison doesn't depend on how they
        // are written.
        std::vector<std::string> names;
        for (const auto& b : page->buttons) {
            names.push_back(vex::ctl::NormalizeLabel(vex::ctl::PressName(*page, b)));
            names.push_back(vex::ctl::NormalizeLabel(b.label));
        }
        for (const std::string& whole : names) {
            // Can whole be cut at spaces into two or more names?
            std::vector<bool> reach(whole.size() + 2, false);
            // reach[i] means that the text before i is made up entirely of names, so that another
            // name may start at i. Position 0 is reachable with nothing used.
            reach[0] = true;
            for (std::size_t i = 0; i < whole.size(); ++i) {
                if (!reach[i]) continue;
                for (const std::string& part : names) {
                    // Only names shorter than whole count as parts; otherwise each name would be
                    // found to consist of itself.
                    if (part.size() >= whole.size() || whole.compare(i, part.size(), part) != 0)
                        continue;
                    const std::size_t end = i + part.size();
                    // No single part is as long as whole, so arriving at its end means that at
                    // least two names were used.
                    if (end == whole.size()) {
                        ADD_FAILURE() << page->name << ": \"" << whole << "\" is a run of names";
                    } else if (whole[end] == ' ') {
                        // A name has to end at a space to count, and the next one starts after it.
                        // If cancel and frozen were both names, cancel frozen would set reach[7],
                        // and frozen would then end at 13, the full length, and be reported.
                        reach[end + 1] = true;
                    }
                }
            }
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    // In-process runs use this process's working folder, so the tests must start through this
    // wrapper to find the prepared option.ini there.
    return ctltest::RunTestsInLoopbackHome(argc, argv);
}
