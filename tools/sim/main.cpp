// vex640-sim: a simulated VEX640 that the panel can connect to.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "tools/common/optionparser.h"
#include "tools/sim/simdisplay.h"
#include "tools/sim/simoutput.h"
#include "tools/sim/simserver.h"
#include "tools/sim/simtext.h"
#include "tools/sim/simview.h"

namespace {

// The named delimiter is needed: the text holds a closing parenthesis followed by a quote, after
// the sample port, which would end a plain raw string. Being raw, it also shows escapes such as \n
// as typed.
constexpr const char* kHelp = R"help(Usage: vex640-sim [OPTIONS]
A simulated VEX640 video processor: listens for the control panel, prints each command string
it receives with its meaning, and keeps the device state the commands imply.

  --listen ADDRESS:PORT  where to listen (default 127.0.0.1:8889). Port 0 picks a free port.
                         IPv6 as [::1]:8889. Only loopback unless told otherwise: an address
                         such as 0.0.0.0:8889 is accepted with a warning.
  --port-file PATH       write the bound port number to PATH once listening
  --state                print the device state after each command
  --json                 print JSON lines instead of text: one per event; each command line
                         has "client", "string", "status", "meaning" and "state"
  --view                 show the simulated outputs in a window (if built with Qt); needs a
                         display (DISPLAY or WAYLAND_DISPLAY), or QT_QPA_PLATFORM=offscreen
                         to run without one for --snapshot
  --snapshot PATH        with --view: save the window as a PNG at PATH when it ends
  --drop-after N         close each connection after N of its commands (0: right after
                         accepting it)
  --refuse               hold the port without listening: every connection is refused
  --hangup               accept each connection and close it at once
  --reply TEXT           send TEXT back to the sender after each command (escapes: \n \r \t
                         \\ \0 \xNN)
  --stall                accept each connection and never read from it
  --rcvbuf BYTES         receive buffer size of connections (small values make --stall bite)
  --help                 this text

Every client is served at once: the panel and any number of vex640ctl runs drive the one
simulated device, each connection with a parser of its own, and the fault options apply to each
connection. The log names a connection by its number and peer port, "client 2 (port 51234)";
in JSON the connected, hungup, stalling, command and disconnected lines carry the number as
"client". Enter on standard input prints the state. Ctrl-C stops.
Text lines: time, the client, the bytes received (non-printable ones as \xNN), the meaning.
Exit status: 0 stopped (Ctrl-C, SIGTERM, or the window closed), 1 cannot listen where --listen
says (or write the port file, or save the snapshot), 2 bad arguments.
)help";

// The server the signal handler stops; set while it runs.
vex::sim::SimServer* runningServer = nullptr;

// A handler receives no context, hence the global pointer. It only asks the server to stop,
// because printing or allocating is not allowed inside a signal handler; the normal return path
// does the rest.
void onSignal(int) {
    if (runningServer) runningServer->stop();
}

// Accepts a whole decimal number of zero or more and leaves out untouched on failure. "12x" fails
// because text is left over, an empty text because nothing was read, and "-1" because it is
// negative.
bool parseCount(const char* s, long long& out) {
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old error would
    // otherwise reject a good number.
    errno = 0;
    const long long v = std::strtoll(s, &end, 10);
    if (errno || !end || *end || end == s || v < 0) return false;
    out = v;
    return true;
}

// Returns the exit status for bad arguments, so main can report and leave in one statement.
int usage(const std::string& message) {
    std::fprintf(stderr, "vex640-sim: %s\nTry 'vex640-sim --help'.\n", message.c_str());
    return 2;
}

// These ids link the rows of kOptions to the switch in main and to missingValueMessage. A new
// option needs a row and a case in main, and a message too if it requires a value.
enum Option : int {
    kHelpOption,
    kListen,
    kPortFile,
    kDropAfter,
    kSnapshot,
    kRcvbuf,
    kReply,
    kRefuse,
    kHangup,
    kStall,
    kState,
    kJson,
    kView,
};

// "--help=..." shows the help too.
constexpr vex::OptionRow kOptions[] = {
    {"help", 'h', vex::OptionValue::Optional, kHelpOption},
    {"listen", 0, vex::OptionValue::Required, kListen},
    {"port-file", 0, vex::OptionValue::Required, kPortFile},
    {"drop-after", 0, vex::OptionValue::Required, kDropAfter},
    {"snapshot", 0, vex::OptionValue::Required, kSnapshot},
    {"rcvbuf", 0, vex::OptionValue::Required, kRcvbuf},
    {"reply", 0, vex::OptionValue::Required, kReply},
    {"refuse", 0, vex::OptionValue::None, kRefuse},
    {"hangup", 0, vex::OptionValue::None, kHangup},
    {"stall", 0, vex::OptionValue::None, kStall},
    {"state", 0, vex::OptionValue::None, kState},
    {"json", 0, vex::OptionValue::None, kJson},
    {"view", 0, vex::OptionValue::None, kView},
};

// Gives the message for options that require a value and null for the rest. main uses it for a
// missing value and also for a count that does not parse.
const char* missingValueMessage(int value) {
    switch (value) {
        case kListen:
            return "--listen needs ADDRESS:PORT";
        case kPortFile:
            return "--port-file needs a path";
        case kDropAfter:
            return "--drop-after needs a count";
        case kSnapshot:
            return "--snapshot needs a path";
        case kRcvbuf:
            return "--rcvbuf needs a size in bytes";
        case kReply:
            return "--reply needs a text";
    }
    return nullptr;
}

}  // namespace

int main(int argc, char** argv) {
    vex::sim::ServerOptions opt;
    vex::sim::OutputOptions out;
    bool view = false;
    std::string snapshot;
    // The options are read in order and the first fault or --help ends the run; the simulator
    // takes no operands, and argv stays as it is for QApplication.
    const vex::ParsedCommandLine line =
        vex::parseCommandLine(kOptions, argc, argv, {.operands = false});
    // The words are acted on before line.fault is looked at, so "--help --bogus" prints the help
    // and returns 0. An option with a value that is given twice keeps the last one.
    for (const vex::OptionWord& w : line.words) {
        const std::string& value = w.value;
        switch (w.id) {
            case kHelpOption:
                std::fputs(kHelp, stdout);
                return 0;
            case kListen:
                opt.listen = value;
                break;
            case kPortFile:
                opt.portFile = value;
                break;
            case kDropAfter:
                // Zero is a valid count here, and negatives are refused, so the default of -1
                // stays distinct from anything the user can type.
                if (!parseCount(value.c_str(), opt.dropAfter))
                    return usage(missingValueMessage(w.id));
                break;
            case kSnapshot:
                snapshot = value;
                break;
            case kRcvbuf: {
                long long v = 0;
                // The limit of 1073741824 keeps the value within int, so the cast below loses
                // nothing.
                if (!parseCount(value.c_str(), v) || v > (1 << 30))
                    return usage(missingValueMessage(w.id));
                opt.receiveBuffer = static_cast<int>(v);
                break;
            }
            case kReply:
                // The reply is stored as bytes, not as typed: ok\r\n becomes four bytes. On
                // failure bad supplies the detail for the message.
                if (std::string bad; !vex::sim::unescapeArgument(value, opt.reply, bad))
                    return usage("--reply: " + bad);
                break;
            case kRefuse:
                opt.refuse = true;
                break;
            case kHangup:
                opt.hangup = true;
                break;
            case kStall:
                opt.stall = true;
                break;
            case kState:
                out.state = true;
                break;
            case kJson:
                out.json = true;
                break;
            case kView:
                view = true;
                break;
        }
    }
    if (line.fault) {
        // The lookup can give null, for an option without such a message. That case and the other
        // kinds of fault are reported as an unknown option.
        const char* missing = missingValueMessage(line.fault->id);
        if (line.fault->kind == vex::OptionFault::MissingValue && missing) return usage(missing);
        return usage("unknown option " + line.fault->word);
    }
    // The flags add up as 0 or 1, so a sum above 1 means at least two were given. This and the
    // checks below come before the server opens, so a bad command line neither takes the port nor
    // writes the port file.
    if (opt.refuse + opt.hangup + opt.stall > 1)
        return usage("--refuse, --hangup and --stall exclude each other");
    if (!snapshot.empty() && !view) return usage("--snapshot needs --view");
    // Tested before the display, since a build without Qt cannot show a window whatever the
    // environment says.
    if (view && !vex::sim::viewAvailable())
        return usage("--view is not available: this build has no Qt (VEX_GUI=OFF)");
    // Qt aborts when it finds no display; say what to do instead, before a QApplication exists.
    if (view &&
        !vex::sim::windowSystemReachable(std::getenv("QT_QPA_PLATFORM"), std::getenv("DISPLAY"),
                                         std::getenv("WAYLAND_DISPLAY")))
        return usage(
            "--view needs a display (set DISPLAY, or QT_QPA_PLATFORM=offscreen for --snapshot)");

    vex::sim::SimServer server(opt);
    std::string error;
    // Opening happens before any window or event loop exists, so a failure ends with a plain
    // message and status 1.
    if (!server.open(error)) {
        std::fprintf(stderr, "vex640-sim: %s\n", error.c_str());
        return 1;
    }
    // Warnings go to standard error, which keeps standard output to what the printer writes, such
    // as the JSON lines.
    for (const std::string& w : server.warnings())
        std::fprintf(stderr, "vex640-sim: WARNING: %s\n", w.c_str());

    vex::sim::SimOutput printer(out, stdout);
    server.watchInput(STDIN_FILENO, [&]() {
        char buf[256];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        // Returning false matters at end of input: a closed input always counts as readable and
        // would wake the loop without end. The server itself keeps running.
        if (n <= 0) return false;  // end of input: stop watching
        // Input is not gathered into lines. One read holding three line breaks prints the state
        // once, and text without a line break is dropped.
        if (std::memchr(buf, '\n', static_cast<std::size_t>(n))) printer.printState(server.state());
        return true;
    });

    // Set before the handlers are installed, so the first signal they catch already finds the
    // server.
    runningServer = &server;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // Without this, writing to a connection or pipe whose other end has closed would kill the
    // process; now the write fails with an error instead.
    std::signal(SIGPIPE, SIG_IGN);

    // runView calls the server's run on a thread of its own, so the call below is for the
    // windowless case only. Its result becomes the exit status, which is how a failed snapshot
    // gives 1.
    if (view) return vex::sim::runView(argc, argv, server, printer, snapshot);
    server.run(
        [&](const vex::sim::Event& e, const vex::sim::SimState& s) { printer.onEvent(e, s); });
    // Cleared before main returns and the server is destroyed, so a late signal finds null and
    // does nothing.
    runningServer = nullptr;
    return 0;
}
