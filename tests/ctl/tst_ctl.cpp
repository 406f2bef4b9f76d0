// vex640ctl: the bytes each command puts on a loopback listener, its faults (exit codes, nothing
// sent), its connection failures, config with and without option.ini, list and its JSON.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>

#include "pages/core/navtable.h"
#include "pages/core/pagetable.h"
#include "tests/ctl/ctltestsupport.h"
#include "tests/support/refusedport.h"
#include "tests/support/tempfolder.h"
#include "tools/ctl/ctllink.h"
#include "tools/ctl/ctllist.h"
#include "tools/ctl/ctlnames.h"
#include "tools/ctl/ctlplan.h"

using namespace ctltest;

namespace {

// ---- sending commands -------------------------------------------------------------------------

struct SendCase {
    std::vector<std::string> args;      // after --host/--port/--quiet
    // Order counts. The strings are joined with nothing between them and compared with one stream,
    // so two commands in the wrong order fail just as a missing one does.
    std::vector<std::string> expected;  // command strings, in order
};

// One fixture for the Press, Switch, Set, Volume, Aliases and Send tables. A row holds only
// arguments and expected bytes, so a new case needs no new test code.
class CtlSends : public testing::TestWithParam<SendCase> {};

// Runs the command line in this process against a listener on loopback, then compares the captured
// stream with the joined strings. Both output streams must be empty as well, so a warning on
// standard error fails the case even when the bytes are right.
TEST_P(CtlSends, PutsExactlyTheseBytesOnTheStream) {
    CapturedDevice device;
    const SendCase& c = GetParam();
    const RunResult r = runInProcess(loopback(device.portText(), c.args));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "");  // --quiet
    // One stream is expected however many commands the row holds, because a run sends them all
    // over a single connection. A connection per command would show up here as more than one
    // stream.
    const auto streams = device.collect(1);
    // ASSERT rather than EXPECT, since the next line indexes the first stream.
    ASSERT_EQ(streams.size(), 1u);
    EXPECT_EQ(streams[0], concat(c.expected));
}

// Selectors send nothing and stay in force until another of their group is pressed: video MAIN CV
// 2 gives 14*02!, and audio PIP CV 2 after it gives 24*03!. The order of the two groups is free,
// and PREVIEW followed by MAIN leaves MAIN. On the Signal page both groups must be chosen, while
// plus on the Audio page works at once and goes to MAIN. Labels may be split over arguments,
// differ in case or spacing, or use x for the multiplication sign.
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
        // Page names match without regard to case.
        SendCase{{"press", "SIGNAL", "audiovisual", "PREVIEW", "Y/C 2"}, {"06*01!"}},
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

// These rows must give the same strings as presses on the Signal page. Without --mode the command
// acts as audiovisual, so DVI to MAIN gives 08*02!, while --mode video with cv 2 gives 14*02!.
// Options come in different orders and in both the spaced and the equals form.
INSTANTIATE_TEST_SUITE_P(
    Switch, CtlSends,
    testing::Values(
        SendCase{{"switch", "--input", "DVI", "--output", "MAIN"}, {"08*02!"}},
        SendCase{{"switch", "--input", "cv 2", "--output", "main", "--mode", "video"}, {"14*02!"}},
        SendCase{{"switch", "--input=VGA", "--output=PREVIEW", "--mode=audio"}, {"27*01!"}},
        SendCase{{"switch", "--mode", "audiovisual", "--output", "PIP", "--input", "YPbPr 1"},
                 {"01*03!"}}));

// The value is padded to two digits and grows to three only at 100: 9 becomes 09*19! and 100
// becomes 100*19!. Sizes and speed start at 1 but positions start at 0, so 00*16! is a valid
// command. Both ends of a range are where padding or an offset would go wrong first.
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

// Without --channel the operations go to the main channel. The option applies to the whole command
// line wherever it stands: UP Down --channel source gives 84*11! and 85*11!, although both
// operations come before it.
INSTANTIATE_TEST_SUITE_P(
    Volume, CtlSends,
    testing::Values(SendCase{{"volume", "plus"}, {"84*10!"}},
                    SendCase{{"volume", "minus", "--channel", "mic"}, {"85*12!"}},
                    SendCase{{"volume", "mute", "--channel", "source"}, {"86*11!"}},
                    SendCase{{"volume", "on", "--channel", "SOURCE"}, {"87*11!"}},
                    SendCase{{"volume", "--channel", "main", "plus", "plus", "mute"},
                             {"84*10!", "84*10!", "86*10!"}},
                    // The words a user types first.
                    SendCase{{"volume", "up"}, {"84*10!"}},
                    SendCase{{"volume", "down", "--channel", "mic"}, {"85*12!"}},
                    SendCase{{"volume", "UP", "Down", "--channel", "source"}, {"84*11!", "85*11!"}},
                    SendCase{{"volume", "unmute", "--channel", "source"}, {"87*11!"}}));

// Pages by their navigation labels and short names, labels by the words a user types first
// and by their right spelling.
// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Aliases, CtlSends,
    testing::Values(
        SendCase{{"press", "pip", "H-SIZE", "up"}, {"21*20!"}},
        SendCase{{"press", "PIP", "H-SIZE up", "V-POS down"}, {"21*20!", "10*20!"}},
        SendCase{{"press", "PIP SETTING", "H-SIZE plus"}, {"21*20!"}},
        SendCase{{"press", "pip setting", "border"}, {"33*14!"}},
        SendCase{{"press", "Pip-Setting", "gray", "grey"}, {"35*14!", "35*14!"}},
        SendCase{{"press", "SIGNAL SOURCE", "video", "MAIN", "CV 2"}, {"14*02!"}},
        SendCase{{"press", "switch effect", "Bottom-top Cover"}, {"12*14!"}},
        SendCase{{"press", "switch", "bottom-top cover", "Top-bottom Cover", "Top-buttom Cover", "Buttom-top Cover"}, {"12*14!", "13*14!", "13*14!", "12*14!"}},
        SendCase{{"press", "switch", "Bottom-top", "Cover"}, {"12*14!"}},
        SendCase{{"press", "transition", "View Effect"}, {"37*14!"}},
        SendCase{{"press", "effect", "Fade-in Fade-out"}, {"21*14!"}},
        SendCase{{"press", "MAIN AUDIO & OSD", "MIC", "down"}, {"85*12!"}},
        SendCase{{"press", "main audio osd", "SOURCE", "up"}, {"84*11!"}},
        SendCase{{"press", "osd", "enter"}, {"01*08!"}},
        SendCase{{"press", "audio", "SOURCE", "mute", "unmute"}, {"86*11!", "87*11!"}},
        SendCase{{"press", "OUTPUT CONTROL", "1920x1080", "800X600"}, {"07*09!", "01*09!"}},
        SendCase{{"press", "Other Instructions", "erase memory"}, {"03*13!"}}));
// clang-format on

INSTANTIATE_TEST_SUITE_P(Send, CtlSends,
                         testing::Values(SendCase{{"send", "01*08!"}, {"01*08!"}},
                                         SendCase{{"send", "01*08!", "100*18!", "37*14!"},
                                                  {"01*08!", "100*18!", "37*14!"}},
                                         // Raw strings are not limited to the panel's vocabulary.
                                         SendCase{{"send", "99*04!"}, {"99*04!"}}));

// Checks that standard output reports what was sent, one string to a line, while the wire carries
// the same strings with nothing between them.
TEST(CtlOutput, PrintsEachStringSentUnlessQuiet) {
    CapturedDevice device;
    // The false as last argument leaves --quiet out, so the sent strings are printed.
    RunResult r = runInProcess(
        loopback(device.portText(), {"press", "signal", "video", "MAIN", "CV 2", "DVI"}, false));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "14*02!\n18*02!\n");
    EXPECT_EQ(r.err, "");
    // Comparing with a vector of one element checks the bytes and the number of connections
    // together.
    EXPECT_EQ(device.collect(1), std::vector<std::string>{"14*02!18*02!"});

    // The arguments are written out here instead of coming from loopback, so that the short form
    // -q is exercised too.
    r = runInProcess({"-q", "--host", "127.0.0.1", "--port", device.portText(), "send", "01*08!"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(device.collect(1), std::vector<std::string>{"01*08!"});
}

// Global options are accepted after the command and its operands, and --host may take its value
// after an equals sign. The string given to send must not be confused with the option values that
// follow it.
TEST(CtlOutput, OptionsMayFollowTheCommand) {
    CapturedDevice device;
    const RunResult r =
        runInProcess({"send", "05*08!", "--port", device.portText(), "--host=127.0.0.1"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "05*08!\n");
    EXPECT_EQ(device.collect(1), std::vector<std::string>{"05*08!"});
}

// ---- faults: exit 2, nothing sent, no connection ----------------------------------------------

struct FaultCase {
    std::vector<std::string> args;      // after --host/--port
    // Each text is searched for on its own, so their order in the message does not matter and the
    // wording around them may change without breaking the case.
    std::vector<std::string> mentions;  // texts the message must hold
};

// For faults where only parts of the message matter. CtlSays below compares the whole text
// instead, so a change of wording breaks those rows but not necessarily these.
class CtlRejects : public testing::TestWithParam<FaultCase> {};

// Besides exit code 2 and a silent listener, this checks what the messages have in common: they
// begin with the program name, go to standard error, and leave standard output empty even without
// --quiet.
TEST_P(CtlRejects, ExitsTwoAndSendsNothing) {
    // A real listener is running although nothing should reach it. If a rejected command line did
    // connect, the attempt would succeed and be caught by the collect below.
    CapturedDevice device;
    const FaultCase& c = GetParam();
    const RunResult r = runInProcess(loopback(device.portText(), c.args, false));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    // rfind with position 0 can match only at the very start, so this is a test for the prefix and
    // does not accept the program name further on in the text.
    EXPECT_EQ(r.err.rfind("vex640ctl: ", 0), 0u) << r.err;
    for (const auto& m : c.mentions) EXPECT_NE(r.err.find(m), std::string::npos) << r.err;
    EXPECT_TRUE(device.collect(0).empty()) << "a rejected command line connected";
    // What the message suggests can be typed: plain ASCII when the arguments are.
    const auto ascii = [](const std::string& text) {
        // The cast matters where char is signed: a byte of a UTF-8 sequence such as 0xC3 would be
        // negative there, pass the comparison and be taken for ASCII.
        return std::all_of(text.begin(), text.end(),
                           [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
    };
    // Arguments outside ASCII are let off because a message may quote them back. For plain
    // arguments the suggestion must be typeable: 1920x108 has to be answered with 1920x1080
    // written with the letter x, although the button prints a multiplication sign.
    if (std::all_of(c.args.begin(), c.args.end(), ascii)) {
        EXPECT_TRUE(ascii(r.err)) << r.err;
    }
}

// The whole message, for the faults whose wording matters.
struct MessageCase {
    std::vector<std::string> args;  // after --host/--port
    // Includes the final line break, since the comparison is exact.
    std::string err;                // all of standard error
};

// For messages that must stay word for word as they are. A deliberate change of such a text has to
// be made here as well.
class CtlSays : public testing::TestWithParam<MessageCase> {};

// Same conditions as CtlRejects, but the whole of standard error is compared, so extra lines
// before or after the message fail too.
TEST_P(CtlSays, ExitsTwoWithThisMessage) {
    CapturedDevice device;
    // The Ports rows bring a --port of their own, which comes after the listener's. The expected
    // message quotes theirs, so the later of two --port options has to win.
    const RunResult r = runInProcess(loopback(device.portText(), GetParam().args, false));
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, GetParam().err);
    EXPECT_TRUE(device.collect(0).empty()) << "a rejected command line connected";
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    RawStrings, CtlSays,
    testing::Values(
        // The form of a command, but nothing the panel sends.
        MessageCase{{"send", "99*99!"}, "vex640ctl: send: 99*99! has the form of a command, but no button or slider of the panel sends it; see vex640ctl list\n"},
        MessageCase{{"send", "01*08!", "200*18!"}, "vex640ctl: send: 200*18! has the form of a command, but no button or slider of the panel sends it; see vex640ctl list\n"},
        MessageCase{{"send", "000*18!"}, "vex640ctl: send: 000*18! has the form of a command, but no button or slider of the panel sends it; see vex640ctl list\n"},
        MessageCase{{"send", "01*00!"}, "vex640ctl: send: 01*00! has the form of a command, but no button or slider of the panel sends it; see vex640ctl list\n"},
        MessageCase{{"send", "01*21!"}, "vex640ctl: send: 01*21! has the form of a command, but no button or slider of the panel sends it; see vex640ctl list\n"},
        MessageCase{{"send", "999*99!"}, "vex640ctl: send: 999*99! has the form of a command, but no button or slider of the panel sends it; see vex640ctl list\n"},
        // Not the form of a command at all.
        MessageCase{{"send", "1*08!"}, "vex640ctl: send: \"1*08!\" is not a command string (two or three digits, \"*\", two digits, \"!\", as in 01*08!)\n"},
        MessageCase{{"send", "0100*08!"}, "vex640ctl: send: \"0100*08!\" is not a command string (two or three digits, \"*\", two digits, \"!\", as in 01*08!)\n"},
        MessageCase{{"send", "01*8!"}, "vex640ctl: send: \"01*8!\" is not a command string (two or three digits, \"*\", two digits, \"!\", as in 01*08!)\n"},
        MessageCase{{"send", "01*08"}, "vex640ctl: send: \"01*08\" is not a command string (two or three digits, \"*\", two digits, \"!\", as in 01*08!)\n"},
        MessageCase{{"send", "ab*cd!"}, "vex640ctl: send: \"ab*cd!\" is not a command string (two or three digits, \"*\", two digits, \"!\", as in 01*08!)\n"}));

// The two unknown-page messages differ only in the command name and the quoted word, and they list
// the other names under which a page can be asked for. The label rows show that suggestions use
// the typeable spelling: Bottom-top Cover is offered although the button prints Buttom-top Cover.
INSTANTIATE_TEST_SUITE_P(
    Pages, CtlSays,
    testing::Values(
        MessageCase{{"press", "pipe", "border"}, "vex640ctl: press: unknown page \"pipe\"; pages: signal (SIGNAL SOURCE), preview (PIP SETTING, pip), switch (SWITCH EFFECT, transition, effect), audio (MAIN AUDIO & OSD, osd), output (OUTPUT CONTROL), other (OTHER INSTRUCTIONS)\n"},
        MessageCase{{"list", "nowhere"}, "vex640ctl: list: unknown page \"nowhere\"; pages: signal (SIGNAL SOURCE), preview (PIP SETTING, pip), switch (SWITCH EFFECT, transition, effect), audio (MAIN AUDIO & OSD, osd), output (OUTPUT CONTROL), other (OTHER INSTRUCTIONS)\n"},
        MessageCase{{"press", "output", "1920x108"}, "vex640ctl: press: unknown label \"1920x108\" on page output; close matches: \"1920x1080\"\n"},
        MessageCase{{"press", "switch", "botom-top cover"}, "vex640ctl: press: unknown label \"botom-top cover\" on page switch; close matches: \"Bottom-top Cover\"\n"}));

// An unknown service is a bad argument, like an unknown page: nothing connects.
INSTANTIATE_TEST_SUITE_P(
    Ports, CtlSays,
    testing::Values(
        MessageCase{{"--port", "nosuchservice", "send", "01*08!"}, "vex640ctl: send: --port \"nosuchservice\" is neither a port number (1 to 65535) nor a known service\n"},
        MessageCase{{"--port", "no-such-service-here", "press", "other", "cancel"}, "vex640ctl: press: --port \"no-such-service-here\" is neither a port number (1 to 65535) nor a known service\n"},
        MessageCase{{"--port", "0", "volume", "up"}, "vex640ctl: volume: --port \"0\" is neither a port number (1 to 65535) nor a known service\n"},
        MessageCase{{"--port", "65536", "set", "speed", "5"}, "vex640ctl: set: --port \"65536\" is neither a port number (1 to 65535) nor a known service\n"}));
// clang-format on

INSTANTIATE_TEST_SUITE_P(
    Labels, CtlRejects,
    testing::Values(
        FaultCase{{"press", "other", "erase memry"}, {"unknown label", "\"erase memory\""}},
        FaultCase{{"press", "other", "erase", "memry"}, {"unknown label", "\"erase memory\""}},
        FaultCase{{"press", "output", "1920x108"}, {"unknown label", "\"1920x1080\""}},
        FaultCase{{"press", "switch", "botom-top cover"},
                  {"unknown label", "\"Bottom-top Cover\""}},
        FaultCase{{"press", "switch", "top-bottom"}, {"\"Top-bottom Cover\""}},
        FaultCase{{"press", "preview", "up"},
                  {"ambiguous label \"up\"", "\"H-SIZE plus\"", "\"V-POS plus\""}},
        FaultCase{{"press", "pipe", "border"},
                  {"unknown page \"pipe\"", "preview (PIP SETTING, pip)"}},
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

// Values one step outside each kind of range, plus the awkward forms. -1 must be read as a value
// and not as an option, and a number too large for any integer type must be reported as out of
// range, not as malformed. In the row with speed 50 and pip-h-size 101 the first pair is valid,
// yet nothing of it may be sent.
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

// The form must match the whole argument: a trailing line break, a missing exclamation mark or an
// empty argument is refused. In the first row a good string stands before the bad one, which shows
// that all strings are checked before any is sent.
INSTANTIATE_TEST_SUITE_P(RawStrings, CtlRejects,
                         testing::Values(FaultCase{{"send", "01*08!", "1*08!"},
                                                   {"\"1*08!\" is not a command string"}},
                                         FaultCase{{"send", "01*08"}, {"not a command string"}},
                                         FaultCase{{"send", "01*08!\n"}, {"not a command string"}},
                                         FaultCase{{"send", "0100*08!"}, {"not a command string"}},
                                         FaultCase{{"send", "ab*cd!"}, {"not a command string"}},
                                         FaultCase{{"send", ""}, {"not a command string"}},
                                         FaultCase{{"send"}, {"needs at least one"}}));

// Missing, unknown and misplaced options are faults of the command line and give exit code 2. An
// option that exists but belongs to another command, such as --json with send, gets a message
// different from that for an option nobody knows, such as --colour.
INSTANTIATE_TEST_SUITE_P(
    Options, CtlRejects,
    testing::Values(FaultCase{{"switch", "--input", "DVI"}, {"needs --input and --output"}},
                    FaultCase{{"switch", "--input", "HDMI", "--output", "MAIN"},
                              {"unknown input \"HDMI\"", "DVI"}},
                    FaultCase{{"switch", "--input", "DVI", "--output", "MAIN", "--mode", "both"},
                              {"unknown mode", "audiovisual, video, audio"}},
                    FaultCase{{"switch", "--input", "DVI", "--output", "SIDE"}, {"unknown output"}},
                    FaultCase{{"volume", "sideways"},
                              {"unknown operation \"sideways\"", "minus, plus, on, mute"}},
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
    // The port comes from a helper instead of being fixed, as a fixed number might be in use on
    // the machine that runs the tests.
    const std::string nobody = refusedPortText();
    const RunResult r = runInProcess(loopback(nobody, {"send", "01*08!"}, false));
    // Exit code 1 means that the command line was good but the device could not be reached.
    // Scripts can tell this from code 2, where trying again is of no use.
    EXPECT_EQ(r.status, 1);
    // Quiet mode is off here, so empty output shows that a string is not printed before it has
    // been sent.
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("cannot connect to 127.0.0.1:" + nobody), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("connection refused"), std::string::npos) << r.err;
    // A refusal is a definite answer from the host, so the message must not blur it with the other
    // possible cause.
    EXPECT_EQ(r.err.find("or host unreachable"), std::string::npos) << r.err;
}

TEST(CtlConnection, SilentHostTimesOut) {
    // The case needs an address that neither accepts nor refuses a connection, which loopback
    // cannot offer by itself. The environment has to supply one; if the variable is unset or empty
    // the test is skipped, not failed.
    const char* silent = std::getenv("VEX_SILENT_HOST");
    if (silent == nullptr || *silent == '\0') GTEST_SKIP() << "VEX_SILENT_HOST is not set";
    // The steady clock is used because a change of the system time during the run would distort a
    // difference taken from the wall clock.
    const auto start = std::chrono::steady_clock::now();
    const RunResult r = runInProcess(
        {"--host", silent, "--port", "8889", "--timeout", "1", "press", "other", "cancel"});
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_NE(r.err.find("timed out after 1 s"), std::string::npos) << r.err;
    // The watchdog, not the network stack, ends the attempt: about the one second asked for.
    EXPECT_GE(seconds, 0.9);
    // The upper bound is generous so that a busy machine does not fail the test, but still low
    // enough to notice that the one second asked for was ignored.
    EXPECT_LT(seconds, 5.0);
}

TEST(CtlConnection, UnresolvableHostExitsOne) {
    // A name look-up may ask a DNS server: only inside the private namespace.
    if (std::getenv("VEX_NETNS") == nullptr) GTEST_SKIP() << "not inside scripts/netns-run";
    // The top-level domain invalid is reserved and never resolves, so the outcome does not depend
    // on which names happen to exist.
    const RunResult r =
        runInProcess({"--host", "no-such-device.invalid", "--port", "8889", "send", "01*08!"});
    // A host that cannot be resolved counts as a failure to connect and gives 1, whereas a port
    // name that cannot be resolved is a bad argument and gives 2, as the next test shows.
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("cannot resolve host \"no-such-device.invalid\""), std::string::npos)
        << r.err;
}

TEST(CtlConnection, PortThatNamesNothingIsABadArgument) {
    CapturedDevice device;
    const RunResult r =
        runInProcess({"--host", "127.0.0.1", "--port", "no-such-service-here", "send", "01*08!"});
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "vex640ctl: send: --port \"no-such-service-here\" is neither a port number (1 to "
              "65535) nor a known service\n");
    EXPECT_TRUE(device.collect(0).empty());
}

// The same fault as a bad --port, but the value comes from the file. The message must then name
// the key and the file instead of the option, so that the user knows what to correct.
TEST(CtlConnection, HostPortThatNamesNothingIsABadArgumentToo) {
    TempFolder dir;
    ASSERT_TRUE(
        dir.writeFile("option.ini", "[HostSet]\nHostIP=127.0.0.1\nHostPort=nosuchservice\n"));
    // The binary itself is run here, with the temporary folder as second argument, because the
    // settings are looked up as ./option.ini.
    const RunResult r = runBinary({"press", "other", "cancel"}, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err,
              "vex640ctl: press: HostPort \"nosuchservice\" in ./option.ini is neither a port "
              "number (1 to 65535) nor a known service\n");
    // config still shows what is there.
    const RunResult config = runBinary({"config"}, dir.path());
    // config reports the port as written without looking the service up, so it still succeeds and
    // can be used to find the mistake that press complained about.
    EXPECT_EQ(config.status, 0);
    EXPECT_EQ(config.out, "host 127.0.0.1\nport nosuchservice\n");
}

// The noun follows the total and the verb depends on both numbers: 0 of 1 command was, 0 of 2
// commands were, 1 of 2 commands was. The rows cover each of these combinations, which a simple
// test on one number would get wrong.
TEST(CtlConnection, SentCountInTheRightNumber) {
    struct Row {
        std::size_t sent, total;
        const char* text;
    };
    const Row rows[] = {
        {0, 1, "0 of 1 command was sent"},  {0, 2, "0 of 2 commands were sent"},
        {1, 2, "1 of 2 commands was sent"}, {2, 3, "2 of 3 commands were sent"},
        {1, 1, "1 of 1 command was sent"},
    };
    for (const Row& row : rows) EXPECT_EQ(vex::ctl::sentCount(row.sent, row.total), row.text);
}

// ---- config and option.ini ----------------------------------------------------------------------

struct ConfigCase {
    // Becomes the last part of the test's name, so it must be unique within the table and use only
    // letters and digits.
    const char* name;
    const char* ini;  // null: no option.ini
    std::vector<std::string> args;
    // All of standard output, compared exactly.
    const char* expected;
};

// Each case gets a temporary folder of its own, so an option.ini from one row cannot influence
// another.
class CtlConfig : public testing::TestWithParam<ConfigCase> {};

// Runs config in a folder with or without an option.ini and compares the settings it reports. No
// connection is made, so the rows can name any host.
TEST_P(CtlConfig, ShowsWhatThePanelWouldRead) {
    TempFolder dir;
    if (GetParam().ini) {
        // Stops the case if the file could not be written; otherwise the defaults would be printed
        // and the failure would look like a reading error.
        ASSERT_TRUE(dir.writeFile("option.ini", GetParam().ini));
    }
    std::vector<std::string> args = {"config"};
    args.insert(args.end(), GetParam().args.begin(), GetParam().args.end());
    const RunResult r = runBinary(args, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, GetParam().expected);
    // Reading never creates the file.
    EXPECT_EQ(std::filesystem::exists(dir.path() + "/option.ini"), GetParam().ini != nullptr);
}

// Each setting falls back to its default on its own: a file that gives only HostIP keeps the
// default port. Keys count only inside HostSet, so the same key in another section or before any
// section is ignored, as is a line that begins with a semicolon. Case, surrounding blanks, either
// kind of quotes and CRLF line ends make no difference. An option replaces only its own setting.
// The port stays text, in JSON too, as it may be a service name such as telnet.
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

// An option.ini that exists but cannot be read names no device: vex640ctl says so and sends
// nothing, rather than falling back to the defaults. Each kind is made for real.
enum class Unreadable { Folder, Fifo, TooLarge };

// Pairs a way of making option.ini unreadable with the reason the message must give for it.
struct UnreadableCase {
    const char* name;
    Unreadable kind;
    // Only the end of the message; the test puts the part that names the file in front.
    const char* reason;
};

// Each kind of file goes through three runs: config, a press that still needs the file for one
// setting, and a send that does not need it at all.
class CtlUnreadableConfig : public testing::TestWithParam<UnreadableCase> {};

// Falling back to the defaults here could send commands to a device the user never named. The test
// therefore asks for exit code 2 and an untouched listener as long as a setting has to come from
// the file.
TEST_P(CtlUnreadableConfig, SaysSoAndSendsNothing) {
    CapturedDevice device;
    TempFolder dir;
    const std::string ini = dir.path() + "/option.ini";
    switch (GetParam().kind) {
        case Unreadable::Folder:
            ASSERT_TRUE(std::filesystem::create_directory(ini));
            break;
        case Unreadable::Fifo:
            // Opening a FIFO for reading normally waits until somebody opens it for writing, and
            // nobody does here. The program has to notice the file type without such an open, or
            // this case would hang.
            ASSERT_EQ(::mkfifo(ini.c_str(), 0600), 0);
            break;
        case Unreadable::TooLarge:
            // A sparse file: its size is what counts, nothing is written.
            ASSERT_TRUE(dir.writeFile("option.ini", "[HostSet]\nHostIP=127.0.0.1\n"));
            // One byte past the limit: 64 shifted left by 20 is 67108864 bytes, which is 64 MiB,
            // and the file is made 67108865 long. The valid settings at its start must not be
            // used.
            std::filesystem::resize_file(ini, (std::uintmax_t{64} << 20) + 1);
            break;
    }
    // Unlike the other faults, this message carries no command name after the program name, so one
    // text serves for both config and press.
    const std::string message =
        std::string("vex640ctl: cannot read ./option.ini: ") + GetParam().reason + "\n";

    RunResult r = runBinary({"config"}, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, message);

    // Only the port would come from the file.
    r = runBinary({"--host", "127.0.0.1", "press", "other", "erase memory"}, dir.path());
    // Giving --host alone is not enough. The port would still have to come from the file, so the
    // run must fail instead of pairing the given host with a default port.
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, message);
    EXPECT_TRUE(device.collect(0).empty());

    // With both given the file is not needed.
    r = runBinary({"--host", "127.0.0.1", "--port", device.portText(), "send", "03*13!"},
                  dir.path());
    // When both settings are on the command line, an unreadable file is no obstacle and must not
    // even cause a failure code.
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(device.collect(1), std::vector<std::string>{"03*13!"});
}

// The first reason is the system's own wording for reading a directory, so it depends on the
// platform; the other two are the program's own.
INSTANTIATE_TEST_SUITE_P(
    Files, CtlUnreadableConfig,
    testing::Values(UnreadableCase{"Folder", Unreadable::Folder, "Is a directory"},
                    UnreadableCase{"Fifo", Unreadable::Fifo, "not a regular file"},
                    UnreadableCase{"TooLarge", Unreadable::TooLarge, "larger than 64 MiB"}),
    [](const testing::TestParamInfo<UnreadableCase>& i) { return std::string(i.param.name); });

// The whole way from the file to the wire, without --host or --port. Quotes and a lower-case key
// are used on purpose, to show that press reads the file as tolerantly as config does.
TEST(CtlConfigUse, PressGoesToTheDeviceNamedInOptionIni) {
    CapturedDevice device;
    TempFolder dir;
    ASSERT_TRUE(dir.writeFile(
        "option.ini", "[HostSet]\nHostIP=\"127.0.0.1\"\nhostport=" + device.portText() + "\n"));
    const RunResult r = runBinary({"press", "other", "erase memory"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "03*13!\n");
    EXPECT_EQ(device.collect(1), std::vector<std::string>{"03*13!"});
}

// ---- the binary: exit codes and help
// --------------------------------------------------------------

TEST(CtlBinary, ExitCodesAndHelp) {
    CapturedDevice device;
    TempFolder dir;
    // From here on the listener is the device named in the file, so the runs below reach it unless
    // they say otherwise.
    dir.writeIni("127.0.0.1", device.portText());
    RunResult r = runBinary({"press", "audio", "MIC", "minus"}, dir.path());
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "85*12!\n");
    EXPECT_EQ(device.collect(1), std::vector<std::string>{"85*12!"});

    // The Preview page has four minus buttons, so the label alone cannot be resolved and the fault
    // is reported before any connection is made.
    r = runBinary({"press", "preview", "minus"}, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("ambiguous"), std::string::npos);

    // Only the port is replaced; the host still comes from the file. The empty collect that
    // follows shows that the file's port was not tried as well.
    r = runBinary({"--port", refusedPortText(), "send", "01*08!"}, dir.path());
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(device.collect(0).empty());

    // No command at all is a fault: the usage text goes to standard error with code 2. When help
    // is asked for, as further below, it goes to standard output with code 0.
    r = runBinary({}, dir.path());
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("Usage: vex640ctl"), std::string::npos);

    // Keep this list in step with the commands the program knows. Each has its own help text,
    // which must begin with its own usage line.
    for (const char* command : {"list", "press", "switch", "set", "volume", "send", "config"}) {
        r = runBinary({command, "--help"}, dir.path());
        EXPECT_EQ(r.status, 0) << command;
        EXPECT_EQ(r.out.rfind(std::string("Usage: vex640ctl ") + command, 0), 0u) << r.out;
        // Both ways of asking for help must give the same text, so neither can fall behind the
        // other.
        const RunResult viaHelp = runBinary({"help", command}, dir.path());
        EXPECT_EQ(viaHelp.out, r.out);
    }
    r = runBinary({"--help"}, dir.path());
    EXPECT_EQ(r.status, 0);
    EXPECT_NE(r.out.find("press PAGE LABEL..."), std::string::npos);
    // Covers all the help runs above at once, since the listener has not been emptied since before
    // them. The file names a reachable device, so a help run that went on to connect would be
    // noticed.
    EXPECT_TRUE(device.collect(0).empty()) << "help connected";
}

// ---- list
// -------------------------------------------------------------------------------------------

// A text line of `list`, cut at its runs of two or more spaces.
std::vector<std::string> columns(const std::string& line) {
    // Single blanks belong to the text, so a label such as CV 2 stays whole: a line holding
    // signal, video MAIN CV 2 and 14*02! with wide gaps between them gives three columns.
    std::vector<std::string> cols;
    std::size_t i = 0;
    while (i < line.size()) {
        std::size_t gap = line.find("  ", i);
        // The last column has no gap after it, so it runs to the end of the line.
        if (gap == std::string::npos) gap = line.size();
        cols.push_back(line.substr(i, gap - i));
        // Skips the whole run of blanks, however wide the alignment made it. If only blanks are
        // left, or nothing at all, the loop ends without adding an empty column.
        i = line.find_first_not_of(' ', gap);
        if (i == std::string::npos) break;
    }
    return cols;
}

// Two checks on the same output: the number of lines for each page, and a sample of rows that must
// be there word for word. The counts catch missing or extra lines that the sample would not
// notice.
TEST(CtlList, TextListsEveryPressWithItsString) {
    const RunResult r = runInProcess({"list"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream in(r.out);
    std::string line;
    std::map<std::string, int> perPage;
    // A set, because only presence matters for the sample. Repeated lines collapse here but are
    // still counted in perPage.
    std::set<std::vector<std::string>> rows;
    while (std::getline(in, line)) {
        const auto cols = columns(line);
        // A line with any other number of columns would make the lookups below meaningless. It
        // would also reveal a label that holds two blanks in a row or an unescaped line break.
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
    // The sample takes in the special forms: presses with their selectors in front, a two-line
    // label joined by a blank, and sliders shown as a range with their first and last command.
    // Labels keep the printed spelling, including the multiplication sign.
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
    for (const auto& row : expected) EXPECT_TRUE(rows.count(row)) << row[0] << " | " << row[1];

    // Naming a page must limit the listing to that page, with neither a heading nor an empty line
    // added: nine buttons, nine line breaks.
    const RunResult one = runInProcess({"list", "other"});
    EXPECT_EQ(std::count(one.out.begin(), one.out.end(), '\n'), 9);
}

// A small JSON reader: enough to check that list --json is well-formed and to look inside it.
struct Json {
    // Null is the initial type, which is why the reader can accept the word null without setting
    // anything.
    enum Type { Null, Bool, Number, String, Array, Object } type = Null;
    // Filled only for strings, with the escapes already resolved; for other types it stays empty.
    std::string text;
    double number = 0;
    std::vector<Json> items;
    // Kept in the order of the text. A repeated key is stored twice, and field() then finds the
    // first.
    std::vector<std::pair<std::string, Json>> fields;
    const Json* field(const std::string& key) const;
};

// Defined after the class is complete: the pair needs the whole Json type.
const Json* Json::field(const std::string& key) const {
    // Returns a pointer into this object, valid only as long as it lives and its fields are not
    // changed. A missing key gives null, so callers must check before they use the result.
    for (const auto& [k, v] : fields)
        if (k == key) return &v;
    return nullptr;
}

// A recursive descent reader around one cursor, m_i. A function that succeeds leaves the cursor
// just behind what it read; once one fails, the whole reading is given up, so the cursor need not
// be put back.
class JsonReader {
public:
    // Keeps a reference, not a copy: the string must outlive the reader, so do not pass a
    // temporary and use the reader in a later statement.
    explicit JsonReader(const std::string& s) : m_s(s) {}
    // The text must be exactly one value with nothing but blanks after it. Without the final
    // comparison, output such as a complete array followed by stray text would count as
    // well-formed.
    bool read(Json& out) {
        if (!value(out)) return false;
        space();
        return m_i == m_s.size();
    }

private:
    void space() {
        while (m_i < m_s.size() &&
               (m_s[m_i] == ' ' || m_s[m_i] == '\n' || m_s[m_i] == '\t' || m_s[m_i] == '\r'))
            ++m_i;
    }
    // Moves the cursor only on a match, so several words can be tried one after the other at the
    // same place. Near the end of the text compare looks at the shorter remainder, which simply
    // does not match.
    bool literal(const char* word) {
        const std::string w(word);
        if (m_s.compare(m_i, w.size(), w) != 0) return false;
        m_i += w.size();
        return true;
    }
    // Reads a quoted string from the opening quote to just behind the closing one and appends the
    // decoded text to out. The callers make sure that the cursor is inside the text, since the
    // first character is read without a check.
    bool str(std::string& out) {
        if (m_s[m_i] != '"') return false;
        ++m_i;
        while (m_i < m_s.size() && m_s[m_i] != '"') {
            const unsigned char c = static_cast<unsigned char>(m_s[m_i]);
            // JSON forbids raw control characters in strings. This line is what makes the test
            // notice a label whose line break was written out unescaped.
            if (c < 0x20) return false;
            if (c != '\\') {
                // Bytes from 0x80 upwards pass through unchanged, so the UTF-8 multiplication sign
                // in 1920×1080 arrives as it was written.
                out += m_s[m_i++];
                continue;
            }
            // Steps over the backslash and fails if the text ends there, before the escaped
            // character is read.
            if (++m_i >= m_s.size()) return false;
            const char e = m_s[m_i++];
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
                    if (m_i + 4 > m_s.size()) return false;
                    // Takes the four characters as a hexadecimal number: 0001 becomes 1, which is
                    // then appended as a single byte.
                    const unsigned v = std::stoul(m_s.substr(m_i, 4), nullptr, 16);
                    m_i += 4;
                    if (v >= 0x80) return false;  // only control characters are escaped here
                    out += static_cast<char>(v);
                    break;
                }
                default:
                    return false;
            }
        }
        // Reached either at the closing quote or at the end of the text; the second means that the
        // string was never closed.
        if (m_i >= m_s.size()) return false;
        ++m_i;
        return true;
    }
    // Decides by the first character that is not a blank and calls itself for the contents of
    // arrays and objects. What is no string, array, object or known word is tried as a number
    // last.
    bool value(Json& v) {
        space();
        if (m_i >= m_s.size()) return false;
        const char c = m_s[m_i];
        if (c == '"') {
            v.type = Json::String;
            return str(v.text);
        }
        if (c == '[') {
            v.type = Json::Array;
            ++m_i;
            space();
            // The empty array is handled before the loop, because the loop demands a value first.
            // That also rejects a trailing comma: in [1,] the comma leads to another round, which
            // finds a bracket where a value should be.
            if (m_i < m_s.size() && m_s[m_i] == ']') return ++m_i, true;
            for (;;) {
                Json item;
                if (!value(item)) return false;
                v.items.push_back(std::move(item));
                space();
                if (m_i < m_s.size() && m_s[m_i] == ',') {
                    ++m_i;
                    continue;
                }
                if (m_i < m_s.size() && m_s[m_i] == ']') return ++m_i, true;
                return false;
            }
        }
        if (c == '{') {
            v.type = Json::Object;
            ++m_i;
            space();
            // As with arrays, the empty object needs its own test, since each round of the loop
            // insists on a quoted key.
            if (m_i < m_s.size() && m_s[m_i] == '}') return ++m_i, true;
            for (;;) {
                space();
                std::string key;
                if (m_i >= m_s.size() || !str(key)) return false;
                space();
                // Checks the colon and steps over it in one go; the value may follow with or
                // without blanks.
                if (m_i >= m_s.size() || m_s[m_i++] != ':') return false;
                Json item;
                if (!value(item)) return false;
                v.fields.emplace_back(std::move(key), std::move(item));
                space();
                if (m_i < m_s.size() && m_s[m_i] == ',') {
                    ++m_i;
                    continue;
                }
                if (m_i < m_s.size() && m_s[m_i] == '}') return ++m_i, true;
                return false;
            }
        }
        // Notes only that the value was a boolean, not which one. A test that needs to know would
        // have to store it here first.
        if (literal("true") || literal("false")) return v.type = Json::Bool, true;
        if (literal("null")) return true;
        std::size_t used = 0;
        try {
            // used receives the length of the number, by which the cursor is then moved. When no
            // number starts here stod throws, and the catch turns that into an ordinary failure.
            v.number = std::stod(m_s.substr(m_i), &used);
        } catch (...) {
            return false;
        }
        m_i += used;
        v.type = Json::Number;
        return true;
    }
    const std::string& m_s;
    std::size_t m_i = 0;
};

TEST(CtlList, JsonIsWellFormedAndEscaped) {
    const RunResult r = runInProcess({"list", "--json"});
    ASSERT_EQ(r.status, 0) << r.err;
    Json root;
    // Only the first 400 characters are printed on failure, as the whole listing would bury the
    // message.
    ASSERT_TRUE(JsonReader(r.out).read(root)) << r.out.substr(0, 400);
    ASSERT_EQ(root.type, Json::Array);
    // The same counts for each page as in the text listing, 153 entries together, so the two forms
    // cannot drift apart in number.
    EXPECT_EQ(root.items.size(), 72u + 17 + 16 + 17 + 22 + 9);
    // The two-line label travels with its line break escaped.
    EXPECT_NE(r.out.find("\"label\": \"Topleft-downright\\nExtend\""), std::string::npos);

    // The detailed checks below stand inside conditions and would pass silently if no entry ever
    // met them. These flags record that each of the four was reached.
    bool sawSignal = false, sawTwoLine = false, sawTimes = false, sawSlider = false;
    for (const Json& e : root.items) {
        ASSERT_EQ(e.type, Json::Object);
        const Json* page = e.field("page");
        const Json* kind = e.field("kind");
        // The fields are used through their pointers from here on, so a missing one must end the
        // test at once.
        ASSERT_TRUE(page && kind);
        // Sliders are described by name, range and first and last command instead of press and
        // command, so they must be dealt with before those two fields are asked for.
        if (kind->text == "slider") {
            if (e.field("name")->text == "pip-h-size") {
                sawSlider = true;
                EXPECT_EQ(e.field("min")->number, 1);
                EXPECT_EQ(e.field("max")->number, 100);
                EXPECT_EQ(e.field("first")->text, "01*18!");
                EXPECT_EQ(e.field("last")->text, "100*18!");
            }
            continue;
        }
        const Json* press = e.field("press");
        const Json* command = e.field("command");
        ASSERT_TRUE(press && command && e.field("label"));
        // The labels to type, selectors first, as the command line would take them; the field
        // label by contrast holds only the button's own text.
        std::vector<std::string> labels;
        for (const Json& p : press->items) labels.push_back(p.text);
        if (labels == std::vector<std::string>{"video", "MAIN", "CV 2"}) {
            sawSignal = true;
            EXPECT_EQ(command->text, "14*02!");
            EXPECT_EQ(kind->text, "state-dependent");
        }
        // The same button in its two forms: label keeps the line break that the button prints,
        // while press gives it on one line, ready for typing.
        if (e.field("label")->text == "Topleft-downright\nExtend") {
            sawTwoLine = true;
            EXPECT_EQ(labels, std::vector<std::string>{"Topleft-downright Extend"});
            EXPECT_EQ(command->text, "14*14!");
        }
        if (e.field("label")->text == "1920×1080") {
            sawTimes = true;
            EXPECT_EQ(command->text, "07*09!");
        }
    }
    EXPECT_TRUE(sawSignal && sawTwoLine && sawTimes && sawSlider);
}

TEST(CtlList, JsonStringEscapesQuotesBackslashesAndControls) {
    EXPECT_EQ(vex::ctl::jsonString("a\"b\\c\nd\te\x01"), "\"a\\\"b\\\\c\\nd\\te\\u0001\"");
    EXPECT_EQ(vex::ctl::jsonString("1920×1080"), "\"1920×1080\"");
}

// Compares the complete output with that of the page's own name, so an alias cannot lead to
// another page or appear in the listing itself. The names also vary case and use a hyphen for a
// blank.
TEST(CtlList, PageAliasesListTheSamePage) {
    const RunResult preview = runInProcess({"list", "preview"});
    ASSERT_EQ(preview.status, 0) << preview.err;
    for (const char* alias : {"pip", "PIP SETTING", "pip-setting", "Preview"}) {
        const RunResult r = runInProcess({"list", alias});
        EXPECT_EQ(r.status, 0) << alias << ": " << r.err;
        EXPECT_EQ(r.out, preview.out) << alias;
    }
    // The labels on screen stay as they are.
    const RunResult sw = runInProcess({"list", "switch effect"});
    // Bottom-top is accepted when typed, but the listing must go on showing the label as the
    // button prints it.
    EXPECT_NE(sw.out.find("Buttom-top Cover"), std::string::npos) << sw.out;
}

// The aliases never take a name the tables give: no word alias is a word of a label, each
// respelling fixes a word the tables print, no respelt name is another button's, and no page
// alias is another page's name or navigation label.
TEST(CtlNames, AliasesShadowNoName) {
    using namespace vex::ctl;
    for (const vex::PageDef* page : vex::allPages()) {
        for (const auto& b : page->buttons) {
            // Blanks are put around the label so that a word at its start or end is found the same
            // way as one in the middle. Searching with blanks on both sides matches whole words
            // only: up is not found inside a longer word.
            const std::string label = " " + normalizeLabel(b.label) + " ";
            for (const WordAlias& a : wordAliases())
                EXPECT_EQ(label.find(std::string(" ") + a.typed + " "), std::string::npos)
                    << page->name << ": \"" << b.label << "\" has the word " << a.typed;
            // The name as it would be typed after respelling. If it equalled another button's name
            // on the page, typing it could press the wrong one.
            const std::string respelt = normalizeLabel(typeableName(pressName(*page, b)));
            for (const auto& other : page->buttons) {
                // The button itself is told apart by address, not by label, since several buttons
                // of a page may carry the same label.
                if (&other == &b) continue;
                EXPECT_NE(respelt, normalizeLabel(pressName(*page, other))) << page->name;
            }
        }
    }
    // A respelling whose printed form occurs on no button has lost its purpose, for instance after
    // a label was corrected in the tables, and should then be removed.
    for (const Respelling& r : respellings()) {
        bool printed = false;
        for (const vex::PageDef* page : vex::allPages())
            for (const auto& b : page->buttons)
                printed = printed || std::string(b.label).find(r.asPrinted) != std::string::npos;
        EXPECT_TRUE(printed) << r.asPrinted << " is printed on no button";
    }
    for (const PageAlias& a : pageAliases()) {
        // Two different lookups: the alias must lead to its own page, and the lookup by page name
        // must not know the word at all. Otherwise the result would depend on which of the two is
        // asked first.
        EXPECT_EQ(findPageByAlias(a.alias), a.page) << a.alias;
        EXPECT_EQ(vex::findPage(a.alias), nullptr) << a.alias << " is a page's name";
    }
}

// The sliders vex640ctl names are the tables' sliders under their keys, in the panel's order.
TEST(CtlNames, SlidersAreTheTablesSlidersUnderTheirKeys) {
    // Written out by hand on purpose: a renamed or reordered slider has to be changed here too, as
    // users type these names.
    const char* const typed[] = {"pip-h-size", "pip-v-size", "pip-h-pos", "pip-v-pos", "speed"};
    const auto named = vex::ctl::namedSliders();
    // Must hold before the loop, which uses one index for both lists.
    ASSERT_EQ(named.size(), std::size(typed));
    for (std::size_t i = 0; i < named.size(); ++i) {
        EXPECT_STREQ(named[i].name, typed[i]);
        const vex::SliderDef* s = vex::ctl::sliderOf(named[i]);
        ASSERT_NE(s, nullptr) << typed[i];
        EXPECT_STREQ(s->key, typed[i]);
        // Compares addresses, so the lookup must return the very element that namedSliders() shows
        // and not an equal copy of it.
        EXPECT_EQ(vex::ctl::findNamedSlider(typed[i]), &named[i]);
    }
}

// The man page names every alias vex640ctl takes.
TEST(CtlNames, ManPageNamesEveryAlias) {
    // The path is a macro set from outside the code. The stream is checked next, because an
    // unreadable page would otherwise show up as a long list of missing aliases.
    std::ifstream in(VEX640CTL_MANPAGE);
    ASSERT_TRUE(in.good()) << VEX640CTL_MANPAGE;
    // The extra parentheses around the first iterator keep the compiler from reading this line as
    // the declaration of a function.
    const std::string page((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const vex::ctl::PageAlias& a : vex::ctl::pageAliases())
        EXPECT_NE(page.find(a.alias), std::string::npos) << a.alias;
    // Navigation buttons that open no page have no name to type and are skipped.
    for (const vex::NavButtonDef& nav : vex::navButtons())
        if (nav.page) {
            EXPECT_NE(page.find(nav.label), std::string::npos) << nav.label;
        }
    // Short words such as up would be found inside many others, so the search asks for a line of
    // its own in bold, which is what the man macro .B followed by the word and a line end gives.
    for (const vex::ctl::WordAlias& a : vex::ctl::wordAliases())
        EXPECT_NE(page.find(std::string(".B ") + a.typed + "\n"), std::string::npos) << a.typed;
    for (const vex::ctl::Respelling& r : vex::ctl::respellings())
        EXPECT_NE(page.find(r.spelt), std::string::npos) << r.spelt;
}

// Spreading a label over several arguments must never swallow separate presses: no name on a
// page is two or more of the page's other names written one after the other.
TEST(CtlNames, NoNameIsASequenceOfOtherNames) {
    for (const vex::PageDef* page : vex::allPages()) {
        // Both the full name, with its heading where the label alone is not unique, and the bare
        // label, as either can appear among the arguments. For many buttons the two are the same,
        // and the duplicates do no harm.
        std::vector<std::string> names;
        for (const auto& b : page->buttons) {
            names.push_back(vex::ctl::normalizeLabel(vex::ctl::pressName(*page, b)));
            names.push_back(vex::ctl::normalizeLabel(b.label));
        }
        for (const std::string& whole : names) {
            // Can whole be cut at spaces into two or more names?
            std::vector<bool> reach(whole.size() + 2, false);
            // reach[i] means that the text before position i can be cut into names, each followed
            // by a blank. The start counts as reached, with nothing cut yet.
            reach[0] = true;
            for (std::size_t i = 0; i < whole.size(); ++i) {
                if (!reach[i]) continue;
                for (const std::string& part : names) {
                    // Names as long as the whole are left out, which excludes the name itself and
                    // its duplicates. Each part is therefore shorter, and arriving at the end
                    // takes at least two of them.
                    if (part.size() >= whole.size() || whole.compare(i, part.size(), part) != 0)
                        continue;
                    const std::size_t end = i + part.size();
                    // With the names a, b and a b, the whole a b is caught like this: a matches at
                    // 0 and is followed by a blank, so position 2 is reached; b matches there and
                    // ends at 3, the full length.
                    if (end == whole.size()) {
                        ADD_FAILURE() << page->name << ": \"" << whole << "\" is a run of names";
                    } else if (whole[end] == ' ') {
                        // A match counts only if a blank follows, so that a name is not cut in the
                        // middle of a word. The index is at most the length of the whole, which
                        // the vector has room for.
                        reach[end + 1] = true;
                    }
                }
            }
        }
    }
}

}  // namespace

// The tests have a main of their own so that they run through the support function, whose result
// becomes the exit code; linking the stock main of GoogleTest instead would bypass it.
int main(int argc, char** argv) {
    return ctltest::runTestsInLoopbackHome(argc, argv);
}
