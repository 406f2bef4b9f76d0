// vex640-sim: a simulated VEX640 that the panel can connect to.
#include <getopt.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "tools/sim/simdisplay.h"
#include "tools/sim/simoutput.h"
#include "tools/sim/simserver.h"
#include "tools/sim/simtext.h"
#include "tools/sim/simview.h"

namespace {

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

void onSignal(int) {
    if (runningServer) runningServer->stop();
}

bool parseCount(const char* s, long long& out) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(s, &end, 10);
    if (errno || !end || *end || end == s || v < 0) return false;
    out = v;
    return true;
}

int usage(const std::string& message) {
    std::fprintf(stderr, "vex640-sim: %s\nTry 'vex640-sim --help'.\n", message.c_str());
    return 2;
}

enum Option : int {
    kListen = 256,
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

// --help takes an optional value only so that "--help=..." still shows the help.
constexpr option kOptions[] = {
    {"help", optional_argument, nullptr, 'h'},
    {"listen", required_argument, nullptr, kListen},
    {"port-file", required_argument, nullptr, kPortFile},
    {"drop-after", required_argument, nullptr, kDropAfter},
    {"snapshot", required_argument, nullptr, kSnapshot},
    {"rcvbuf", required_argument, nullptr, kRcvbuf},
    {"reply", required_argument, nullptr, kReply},
    {"refuse", no_argument, nullptr, kRefuse},
    {"hangup", no_argument, nullptr, kHangup},
    {"stall", no_argument, nullptr, kStall},
    {"state", no_argument, nullptr, kState},
    {"json", no_argument, nullptr, kJson},
    {"view", no_argument, nullptr, kView},
    {nullptr, 0, nullptr, 0},
};

const option* optionFor(int value) {
    for (const option& o : kOptions)
        if (o.name && o.val == value) return &o;
    return nullptr;
}

// getopt_long also takes abbreviations ("--lis") and runs of short options ("-hx"); the
// simulator never did, so the token must name the option in full.
bool isWholeName(std::string_view token, int value) {
    if (value == 'h' && token == "-h") return true;
    const option* o = optionFor(value);
    if (!o) return false;
    const std::string name = std::string("--") + o->name;
    return token == name || token.substr(0, name.size() + 1) == name + "=";
}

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
    opterr = 0;
    for (;;) {
        // "+": stop at the first operand (the simulator takes none), and leave argv in order
        // for QApplication. ":": report a missing value as ':'.
        const int at = optind;
        const int c = getopt_long(argc, argv, "+:h", kOptions, nullptr);
        if (c == -1) {
            if (at < argc) return usage("unknown option " + std::string(argv[at]));
            break;
        }
        const std::string token = argv[at];
        if (c == '?') return usage("unknown option " + token);
        if (c == ':') {
            const char* message = missingValueMessage(optopt);
            if (!isWholeName(token, optopt) || !message) return usage("unknown option " + token);
            return usage(message);
        }
        if (!isWholeName(token, c)) return usage("unknown option " + token);
        switch (c) {
            case 'h':
                std::fputs(kHelp, stdout);
                return 0;
            case kListen:
                opt.listen = optarg;
                break;
            case kPortFile:
                opt.portFile = optarg;
                break;
            case kDropAfter:
                if (!parseCount(optarg, opt.dropAfter)) return usage(missingValueMessage(c));
                break;
            case kSnapshot:
                snapshot = optarg;
                break;
            case kRcvbuf: {
                long long v = 0;
                if (!parseCount(optarg, v) || v > (1 << 30)) return usage(missingValueMessage(c));
                opt.receiveBuffer = static_cast<int>(v);
                break;
            }
            case kReply:
                opt.reply = vex::sim::unescapeArgument(optarg);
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
    if (opt.refuse + opt.hangup + opt.stall > 1)
        return usage("--refuse, --hangup and --stall exclude each other");
    if (!snapshot.empty() && !view) return usage("--snapshot needs --view");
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
    if (!server.open(error)) {
        std::fprintf(stderr, "vex640-sim: %s\n", error.c_str());
        return 1;
    }
    for (const std::string& w : server.warnings())
        std::fprintf(stderr, "vex640-sim: WARNING: %s\n", w.c_str());

    vex::sim::SimOutput printer(out, stdout);
    server.watchInput(STDIN_FILENO, [&]() {
        char buf[256];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) return false;  // end of input: stop watching
        if (std::memchr(buf, '\n', static_cast<std::size_t>(n))) printer.printState(server.state());
        return true;
    });

    runningServer = &server;
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    if (view) return vex::sim::runView(argc, argv, server, printer, snapshot);
    server.run(
        [&](const vex::sim::Event& e, const vex::sim::SimState& s) { printer.onEvent(e, s); });
    runningServer = nullptr;
    return 0;
}
