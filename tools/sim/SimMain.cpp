// vex640-sim: a simulated VEX640 that the panel can connect to.
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "SimOutput.h"
#include "SimServer.h"
#include "SimText.h"
#include "SimView.h"

namespace {

constexpr const char* kHelp = R"(Usage: vex640-sim [OPTIONS]
A simulated VEX640 video processor: listens for the control panel, prints each command string
it receives with its meaning, and keeps the device state the commands imply.

  --listen ADDRESS:PORT  where to listen (default 127.0.0.1:8889). Port 0 picks a free port.
                         IPv6 as [::1]:8889. Only loopback unless told otherwise: an address
                         such as 0.0.0.0:8889 is accepted with a warning.
  --port-file PATH       write the bound port number to PATH once listening
  --state                print the device state after each command
  --json                 print JSON lines instead of text: one per event; each command line
                         has "string", "status", "meaning" and "state"
  --view                 show the simulated outputs in a window (if built with Qt)
  --snapshot PATH        with --view: save the window as a PNG at PATH when it ends
  --drop-after N         close each connection after N commands (0: right after accepting)
  --refuse               hold the port without listening: every connection is refused
  --hangup               accept each connection and close it at once
  --reply TEXT           send TEXT back after each command (escapes: \n \r \t \\ \0 \xNN)
  --stall                accept a connection and never read from it
  --rcvbuf BYTES         receive buffer size of connections (small values make --stall bite)
  --help                 this text

One panel at a time: while one is connected, the next waits in the listen queue and is taken
when the first goes. Enter on standard input prints the state. Ctrl-C stops.
Text lines: time, the bytes received (non-printable ones as \xNN), the meaning.
)";

// A signal handler is passed little more than the signal number, so it reaches the server through
// this pointer. main sets it after Open has succeeded, which means the wake pipe exists by the
// time Stop can be called.
vex::sim::SimServer* g_server = nullptr;

// Runs in signal context, where only async-signal-safe calls are allowed. Stop does no more than
// write one byte to a pipe, and the loop in Run does the real shutdown; printing or freeing
// anything here could deadlock.
void OnSignal(int) {
    if (g_server) g_server->Stop();
}

// Accepts a decimal count that fills the whole string: "12" and "0" pass, while "", "12x", "-1"
// and a number too large for long long fail. On failure `out` keeps its old value. errno has to be
// cleared first because strtoll sets it on overflow but does not reset it on success.
bool ParseCount(const char* s, long long& out) {
    char* end = nullptr;
    errno = 0;
    const long long v = std::strtoll(s, &end, 10);
    if (errno || !end || *end || end == s || v < 0) return false;
    out = v;
    return true;
}

// Returns the exit status for a bad command line, so main can write `return Usage(...)`. It is 2,
// to differ from the 1 that main returns when the server cannot open.
int Usage(const std::string& message) {
    std::fprintf(stderr, "vex640-sim: %s\nTry 'vex640-sim --help'.\n", message.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    vex::sim::ServerOptions opt;
    vex::sim::OutputOptions out;
    bool view = false;
    std::string snapshot;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        std::string value;
        bool inlineValue = false;
        // Splits at the first "=", so "--reply=a=b" gives the option "--reply" and the value
        // "a=b". Arguments that do not begin with "--" are left whole.
        if (const auto eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != std::string::npos) {
            value = arg.substr(eq + 1);
            arg = arg.substr(0, eq);
            inlineValue = true;
        }
        // Yields the value after "=", or else takes the next argument and moves `i` past it. Call
        // it once per option, since a second call would swallow another argument. An inline value
        // may be empty; each option decides whether that is acceptable.
        const auto needValue = [&]() -> bool {
            if (inlineValue) return true;
            if (i + 1 >= argc) return false;
            value = argv[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kHelp, stdout);
            return 0;
        } else if (arg == "--listen") {
            if (!needValue()) return Usage("--listen needs ADDRESS:PORT");
            opt.listen = value;
        } else if (arg == "--port-file") {
            if (!needValue()) return Usage("--port-file needs a path");
            opt.portFile = value;
        } else if (arg == "--drop-after") {
            // Zero is a real setting here: the server acts on dropAfter when it is 0 or more, and
            // 0 closes right after accepting.
            if (!needValue() || !ParseCount(value.c_str(), opt.dropAfter))
                return Usage("--drop-after needs a count");
        } else if (arg == "--snapshot") {
            if (!needValue()) return Usage("--snapshot needs a path");
            snapshot = value;
        } else if (arg == "--rcvbuf") {
            long long v = 0;
            // The upper bound of 1 << 30 keeps the cast to int below from losing bits.
            if (!needValue() || !ParseCount(value.c_str(), v) || v > (1 << 30))
                return Usage("--rcvbuf needs a size in bytes");
            opt.receiveBuffer = static_cast<int>(v);
        } else if (arg == "--reply") {
            if (!needValue()) return Usage("--reply needs a text");
            opt.reply = vex::sim::UnescapeArgument(value);
        } else if (arg == "--refuse" && !inlineValue) {
            // Switches take no value, so "--refuse=1" fails this test and those after it and ends
            // up as an unknown option.
            opt.refuse = true;
        } else if (arg == "--hangup" && !inlineValue) {
            opt.hangup = true;
        } else if (arg == "--stall" && !inlineValue) {
            opt.stall = true;
        } else if (arg == "--state" && !inlineValue) {
            out.state = true;
        } else if (arg == "--json" && !inlineValue) {
            out.json = true;
        } else if (arg == "--view" && !inlineValue) {
            view = true;
        } else {
            // Uses argv[i] because `arg` may have been cut at "="; the message then shows what was
            // typed.
            return Usage("unknown option " + std::string(argv[i]));
        }
    }
    if (opt.refuse + opt.hangup + opt.stall > 1)
        return Usage("--refuse, --hangup and --stall exclude each other");
    if (!snapshot.empty() && !view) return Usage("--snapshot needs --view");
    if (view && !vex::sim::ViewAvailable())
        return Usage("--view is not available: this build has no Qt (VEX_GUI=OFF)");

    vex::sim::SimServer server(opt);
    std::string error;
    if (!server.Open(error)) {
        std::fprintf(stderr, "vex640-sim: %s\n", error.c_str());
        return 1;
    }
    // Warnings go to standard error, which keeps standard output free for the event lines that a
    // script may parse as JSON.
    for (const std::string& w : server.Warnings())
        std::fprintf(stderr, "vex640-sim: WARNING: %s\n", w.c_str());

    vex::sim::Printer printer(out, stdout);
    // Returning false at end of input matters: a closed input stays readable, so poll would return
    // at once for ever. Several newlines in one read print the state once, and a read without a
    // newline prints nothing.
    server.WatchInput(STDIN_FILENO, [&]() {
        char buf[256];
        const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
        if (n <= 0) return false;  // end of input: stop watching
        if (std::memchr(buf, '\n', static_cast<std::size_t>(n))) printer.PrintState(server.State());
        return true;
    });

    // The pointer is set before the handlers are installed, so a signal that arrives straight
    // afterwards already finds the server.
    g_server = &server;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    // With SIGPIPE ignored, writing to a standard output whose reader has gone fails with an error
    // instead of killing the process.
    std::signal(SIGPIPE, SIG_IGN);

    if (view) return vex::sim::RunView(argc, argv, server, printer, snapshot);
    server.Run(
        [&](const vex::sim::Event& e, const vex::sim::DeviceState& s) { printer.OnEvent(e, s); });
    // The handlers stay installed while main returns and destroys `server`; clearing the pointer
    // keeps a late signal from calling Stop on a dead object.
    g_server = nullptr;
    return 0;
}
