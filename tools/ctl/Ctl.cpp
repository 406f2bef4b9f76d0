/*
 * Runs one command line of the panel's tool from its arguments to an exit status. ParseArgs fills
 * an Args; RunCtl then answers help, config and list without a connection, while for the sending
 * commands PlanCommands works out the complete list of command strings before SendCommands is
 * given the link target. The names in the help texts and the buttons that arguments are matched
 * against come from the same page tables, so the two stay in step. Errors travel as a message plus
 * false or null, and Usage turns them into one line on err and the usage status.
 */
#include "Ctl.h"

#include <cmath>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "CtlLink.h"
#include "HostSettings.h"
#include "Vocabulary.h"
#include "link/CommandString.h"
#include "pages/core/PageTable.h"

namespace vex::ctl {
namespace {

// Both limits are in seconds. The help text spells out the default 5 and ParseArgs's message
// spells out 24 * 3600 as 86400, so change them together.
constexpr double kDefaultTimeout = 5.0;
constexpr double kLongestTimeout = 24 * 3600.0;

// On the Signal page the first selector row is the control selection (how to switch) and the
// second the output source (where to); the input buttons complete the string.
constexpr std::size_t kModeGroup = 0;
constexpr std::size_t kOutputGroup = 1;

// What ParseArgs found, before its meaning is checked. The optionals keep "not given" apart from a
// given value, which lets host and port fall back to the stored settings one by one and mode fall
// back to the page's first choice.
struct Args {
    std::optional<std::string> host, port, input, output, mode, channel;
    double timeout = kDefaultTimeout;
    bool quiet = false, json = false, help = false;
    std::string command;
    std::vector<std::string> rest;
    // Option names without "=VALUE", for CheckOptionsFor. The help and quiet options are not
    // entered here, so that check does not see them.
    std::vector<std::string> optionsSeen;
};

// The separator goes in before an item once out holds text: a, b and c with "|" give a|b|c, and an
// empty list gives an empty string.
std::string Join(const std::vector<std::string>& items, const char* separator) {
    std::string out;
    for (const auto& i : items) {
        if (!out.empty()) out += separator;
        out += i;
    }
    return out;
}

std::string PageNames(const char* separator = ", ") {
    std::vector<std::string> names;
    for (const PageDef* p : AllPages()) names.push_back(p->name);
    return Join(names, separator);
}

// The names come from PressName, as do the labels that PlanCommands builds. Audio buttons need
// kAudioPage passed along, since the default is the Signal page.
std::vector<std::string> LabelsOf(const std::vector<const ButtonDef*>& buttons,
                                  const PageDef& page = kSignalPage) {
    std::vector<std::string> names;
    for (const ButtonDef* b : buttons) names.push_back(PressName(page, *b));
    return names;
}

// A row the page does not have gives an empty list instead of an out-of-range access, so callers
// test for empty before they call front().
std::vector<const ButtonDef*> SignalGroup(std::size_t index) {
    const auto groups = SelectorGroups(kSignalPage);
    return index < groups.size() ? groups[index] : std::vector<const ButtonDef*>{};
}

std::vector<const ButtonDef*> SignalInputs() {
    std::vector<const ButtonDef*> inputs;
    // The loop must go by reference: the pointers collected here refer to the page table itself,
    // and the address of a loop copy would dangle.
    for (const auto& b : kSignalPage.buttons)
        if (b.kind == ButtonKind::StateDependent) inputs.push_back(&b);
    return inputs;
}

// The first selector row of the Audio page is the channel selection. The result is empty if the
// page has no selector row, and the help text and PlanCommands both cope with that.
std::vector<const ButtonDef*> AudioChannels() {
    const auto groups = SelectorGroups(kAudioPage);
    return groups.empty() ? std::vector<const ButtonDef*>{} : groups.front();
}

// Picks by button kind, as SignalInputs does: the state-dependent buttons of the Audio page are
// the ones that act on the selected channel.
std::vector<const ButtonDef*> VolumeOperations() {
    std::vector<const ButtonDef*> ops;
    for (const auto& b : kAudioPage.buttons)
        if (b.kind == ButtonKind::StateDependent) ops.push_back(&b);
    return ops;
}

// The short name of a volume operation: the last word of its label ("sound on": "on").
std::string OperationName(const ButtonDef& b) {
    const std::string label = NormalizeLabel(b.label);
    // For "sound on" the last space is at index 5 and substr(6) gives "on"; a label of one word
    // comes back whole.
    const auto space = label.rfind(' ');
    return space == std::string::npos ? label : label.substr(space + 1);
}

// Takes the list by value because it overwrites the items with their normalized form before
// joining them for a usage line.
std::string Lower(std::vector<std::string> items) {
    for (auto& i : items) i = NormalizeLabel(i);
    return Join(items, "|");
}

std::string OperationNames() {
    std::vector<std::string> names;
    for (const ButtonDef* b : VolumeOperations()) names.push_back(OperationName(*b));
    return Join(names, "|");
}

// One line per slider for the help of set, with the limits taken from WireMin and WireMax. A name
// for which SliderOf finds no slider is left out.
std::string SliderRanges() {
    std::string out;
    for (const auto& n : NamedSliders()) {
        const SliderDef* s = SliderOf(n);
        if (!s) continue;
        out += "  " + std::string(n.name);
        // Pads the name to 12 columns: a name of 5 letters gets 7 spaces. From 12 letters on, a
        // single space still keeps the name and the range apart.
        out.append(n.name[0] && std::string_view(n.name).size() < 12
                       ? 12 - std::string_view(n.name).size()
                       : 1,
                   ' ');
        out += std::to_string(WireMin(*s)) + ".." + std::to_string(WireMax(*s)) + "  " +
               (s->meaning ? s->meaning : "") + "\n";
    }
    return out;
}

HostSettingsValues Defaults() {
    // A path that names no file gives the store's defaults.
    return LoadHostSettings("");
}

std::string GlobalHelp() {
    // The help shows the store's defaults and not the values of an option.ini that happens to be
    // present, so its text does not change with the current directory.
    const HostSettingsValues d = Defaults();
    return "Usage: vex640ctl [OPTIONS] COMMAND [ARGS...]\n"
           "Sends the VEX640 panel's commands from the command line, through the panel's own\n"
           "page tables and link code.\n"
           "\n"
           "Commands:\n"
           "  list [PAGE]                      print the vocabulary: page, labels, command string\n"
           "  press PAGE LABEL...              press the named buttons of a page, in order\n"
           "  switch --input IN --output OUT [--mode MODE]\n"
           "                                   switch an input to an output (Signal page)\n"
           "  set NAME VALUE [NAME VALUE...]   send a slider value\n"
           "  volume OP... [--channel CH]      volume " +
           OperationNames() +
           "\n"
           "  send TEXT...                     send raw command strings such as 01*08!\n"
           "  config                           print the host and port that would be used\n"
           "  help [COMMAND]                   this text, or a command's\n"
           "\n"
           "Options:\n"
           "  --host HOST     device address (default: HostIP in ./option.ini, else " +
           d.hostIP +
           ")\n"
           "  --port PORT     device port (default: HostPort in ./option.ini, else " +
           d.hostPort +
           ")\n"
           "  --timeout SECS  time-out for connecting, and again for sending (default 5)\n"
           "  -q, --quiet     do not print the strings sent\n"
           "  --json          list, config: print JSON\n"
           "  -h, --help      help; `vex640ctl COMMAND --help` for a command\n"
           "\n"
           "Pages: " +
           PageNames() +
           "\n"
           "Exit status: 0 every byte was handed to the network, 1 the connection or a send\n"
           "failed, 2 bad arguments (then nothing is sent and no connection is made).\n";
}

// Name lists are built from the page tables at each call. "help" and the empty string match no
// branch and get the general text at the end, which is how RunCtl answers a plain `help`.
std::string CommandHelp(const std::string& command) {
    if (command == "list")
        return "Usage: vex640ctl list [PAGE] [--json]\n"
               "Prints every press of the panel with the command string it sends, one per line:\n"
               "page, the labels to give `vex640ctl press PAGE`, and the command string.\n"
               "State-dependent buttons appear once per selection (Signal: mode, output, input;\n"
               "Audio: channel, operation); sliders appear as NAME MIN..MAX with their range of\n"
               "strings. Selectors send nothing and have no line of their own.\n"
               "--json prints an array of objects (page, kind, label, press, command; sliders:\n"
               "name, meaning, min, max, first, last).\n"
               "Pages: " +
               PageNames() + "\n";
    if (command == "press")
        return "Usage: vex640ctl press PAGE LABEL... [--host H] [--port P] [--timeout S] [-q]\n"
               "Presses the named buttons of PAGE in order and sends what each press sends.\n"
               "Labels match without regard to case; a two-line label is written on one line,\n"
               "\"x\" stands for \"×\", and a label may be quoted or spread over several words.\n"
               "Selectors set the page state for the labels after them, as on the page:\n"
               "  vex640ctl press signal video MAIN \"CV 2\"     sends 14*02!\n"
               "  vex640ctl press audio MIC minus              sends 85*12!\n"
               "Where one label names several buttons the heading comes first:\n"
               "  vex640ctl press preview \"H-SIZE minus\"\n"
               "An unknown or ambiguous label exits 2 with the close matches; nothing is sent.\n"
               "Pages: " +
               PageNames() + "\n";
    if (command == "switch") {
        // Used twice below: as the whole list, and for its first entry, the same default that
        // PlanCommands falls back to without --mode.
        const auto modes = LabelsOf(SignalGroup(kModeGroup));
        return "Usage: vex640ctl switch --input IN --output OUT [--mode MODE]\n"
               "Switches input IN to output OUT, as the Signal page does.\n"
               "  IN:   " +
               Join(LabelsOf(SignalInputs()), ", ") +
               "\n"
               "  OUT:  " +
               Join(LabelsOf(SignalGroup(kOutputGroup)), ", ") +
               "\n"
               "  MODE: " +
               Join(modes, ", ") + " (default " + (modes.empty() ? std::string() : modes.front()) +
               ")\n"
               "Names match without regard to case.\n";
    }
    if (command == "set")
        return "Usage: vex640ctl set NAME VALUE [NAME VALUE...]\n"
               "Sends a slider's value command. VALUE is the value on the wire:\n" +
               SliderRanges() + "A value outside its range exits 2; nothing is sent.\n";
    if (command == "volume")
        return "Usage: vex640ctl volume " + OperationNames() + "... [--channel " +
               Lower(LabelsOf(AudioChannels(), kAudioPage)) +
               "]\n"
               "Sends the Audio page's volume command for the channel (default: the page's\n"
               "initial channel, " +
               (AudioChannels().empty() ? std::string()
                                        : NormalizeLabel(AudioChannels().front()->label)) +
               "). Several operations are sent in order.\n";
    if (command == "send")
        return "Usage: vex640ctl send TEXT...\n"
               "Sends raw command strings in order: two or three digits, \"*\", two digits,\n"
               "\"!\" (for example 01*08!). Every TEXT is checked first; a malformed one\n"
               "exits 2 and nothing is sent.\n";
    if (command == "config")
        return "Usage: vex640ctl config [--host H] [--port P] [--json]\n"
               "Prints the host and port a command would connect to: HostIP and HostPort of\n"
               "section HostSet in ./option.ini, read as the panel reads them, with the\n"
               "panel's defaults for what is missing; --host and --port take precedence.\n";
    return GlobalHelp();
}

// Checks both the command word and the argument of help. A new command needs its name here, a text
// in CommandHelp and a branch in RunCtl or PlanCommands.
bool IsCommand(std::string_view c) {
    return c == "list" || c == "press" || c == "switch" || c == "set" || c == "volume" ||
           c == "send" || c == "config" || c == "help";
}

// Lets a negative value through as an operand: "-5" and "-1.5" match, while "-5s" is read as an
// option and ends as an unknown one.
bool LooksNumeric(std::string_view s) {
    if (s.size() < 2 || s[0] != '-') return false;
    for (std::size_t i = 1; i < s.size(); ++i)
        if ((s[i] < '0' || s[i] > '9') && s[i] != '.') return false;
    return true;
}

// Writes seconds only on success, so a refused text leaves the earlier value in place.
bool ParseTimeout(const std::string& text, double& seconds) {
    if (text.empty()) return false;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // strtod stops at the first character it cannot use, so "5s" leaves end short of the
    // terminator and is refused. It also accepts "inf" and "nan", which isfinite turns away.
    if (end != text.c_str() + text.size() || !std::isfinite(value)) return false;
    if (value <= 0 || value > kLongestTimeout) return false;
    seconds = value;
    return true;
}

// Fills args; false with a message on a malformed option.
bool ParseArgs(int argc, const char* const argv[], Args& args, std::string& error) {
    bool optionsEnd = false;
    bool haveCommand = false;
    for (int i = 1; i < argc; ++i) {
        const std::string token = argv[i] ? argv[i] : "";
        // The first operand becomes the command wherever it stands, so `--host H list` and `list
        // --host H` read the same. Later operands keep their order in rest.
        auto positional = [&] {
            if (!haveCommand) {
                args.command = token;
                haveCommand = true;
            } else {
                args.rest.push_back(token);
            }
        };
        // Operands are the arguments after "--", an empty one, a lone "-", a negative number and
        // whatever does not start with "-". The rest must be known options.
        if (optionsEnd || token.size() < 2 || token[0] != '-' || LooksNumeric(token)) {
            positional();
            continue;
        }
        if (token == "--") {
            optionsEnd = true;
            continue;
        }
        std::string name = token, value;
        bool hasValue = false;
        // rfind with position 0 tests the prefix alone. Only long options are split, and at the
        // first '=': "--host=a=b" has the value "a=b", while "-q=1" stays whole as the name and is
        // unknown.
        if (token.rfind("--", 0) == 0) {
            const auto eq = token.find('=');
            if (eq != std::string::npos) {
                name = token.substr(0, eq);
                value = token.substr(eq + 1);
                hasValue = true;
            }
        }
        if (name == "-h" || name == "--help") {
            args.help = true;
            continue;
        }
        if (name == "-q" || name == "--quiet") {
            args.quiet = true;
            continue;
        }
        if (name == "--json") {
            args.json = true;
            args.optionsSeen.push_back(name);
            continue;
        }
        // Points at the field the value will go to. --timeout leaves it null because its value is
        // parsed to a number further down, hence the exception in the test for unknown options. A
        // repeated option overwrites the earlier value.
        std::optional<std::string>* target = nullptr;
        if (name == "--host") target = &args.host;
        if (name == "--port") target = &args.port;
        if (name == "--input") target = &args.input;
        if (name == "--output") target = &args.output;
        if (name == "--mode") target = &args.mode;
        if (name == "--channel") target = &args.channel;
        if (target == nullptr && name != "--timeout") {
            error = "unknown option " + name;
            return false;
        }
        // The next argument is taken whatever it starts with, so `--timeout -5` reaches
        // ParseTimeout and is refused there. Advancing i keeps the value from being read again as
        // an operand.
        if (!hasValue) {
            if (i + 1 >= argc || argv[i + 1] == nullptr) {
                error = name + " needs a value";
                return false;
            }
            value = argv[++i];
        }
        // Catches both "--host=" and an empty argument after "--host", so a field that holds a
        // value holds a non-empty one.
        if (value.empty()) {
            error = name + " needs a value";
            return false;
        }
        args.optionsSeen.push_back(name);
        if (name == "--timeout") {
            if (!ParseTimeout(value, args.timeout)) {
                error =
                    "--timeout takes seconds, more than 0 and at most 86400, not \"" + value + "\"";
                return false;
            }
            continue;
        }
        *target = value;
    }
    return true;
}

// Options that belong to one command only.
bool CheckOptionsFor(const Args& args, std::string& error) {
    // --host, --port and --timeout pass with each command, even one that opens no connection. The
    // first option that does not fit is the one reported.
    for (const std::string& o : args.optionsSeen) {
        const bool ok =
            (o == "--json" && (args.command == "list" || args.command == "config")) ||
            ((o == "--input" || o == "--output" || o == "--mode") && args.command == "switch") ||
            (o == "--channel" && args.command == "volume") || o == "--host" || o == "--port" ||
            o == "--timeout";
        if (!ok) {
            error = o + " does not apply to " + args.command;
            return false;
        }
    }
    return true;
}

// One name out of a set of buttons, or a message that lists them.
const ButtonDef* PickOne(const PageDef& page, const std::vector<const ButtonDef*>& choices,
                         const std::string& text, const char* what, std::string& error,
                         bool lastWordToo = false) {
    // Both sides are normalized before they are compared. The loop counts the matches instead of
    // stopping at the first, because two hits must be refused as ambiguous; found is used only
    // when the count is exactly 1.
    const std::string wanted = NormalizeLabel(text);
    const ButtonDef* found = nullptr;
    int count = 0;
    for (const ButtonDef* b : choices) {
        const std::string label = NormalizeLabel(b->label);
        // With lastWordToo, "on" matches a button labelled "sound on" and the full label still
        // does. A button that matches both ways counts once.
        const std::string last = lastWordToo ? OperationName(*b) : label;
        if (label == wanted || last == wanted) {
            found = b;
            ++count;
        }
    }
    if (count == 1) return found;
    std::vector<std::string> names;
    for (const ButtonDef* b : choices)
        names.push_back(lastWordToo ? OperationName(*b) : PressName(page, *b));
    error = std::string(count ? "ambiguous " : "unknown ") + what + " \"" + text +
            "\"; one of: " + Join(names, ", ");
    return nullptr;
}

// Returns the usage status so that a caller can report and leave in one statement. With the
// context "set" the line starts "vex640ctl: set: "; an empty context drops the middle part.
int Usage(std::ostream& err, const std::string& context, const std::string& message) {
    err << "vex640ctl: " << (context.empty() ? "" : context + ": ") << message << "\n";
    return kExitUsage;
}

LinkTarget ResolveTarget(const Args& args) {
    LinkTarget target;
    // The settings are loaded if either half is missing, and a given option then overrides its own
    // half: with --port alone the host still comes from the settings. With both given, nothing is
    // loaded.
    if (!args.host || !args.port) {
        const HostSettingsValues stored = LoadHostSettings();
        target.host = stored.hostIP;
        target.port = stored.hostPort;
    }
    if (args.host) target.host = *args.host;
    if (args.port) target.port = *args.port;
    return target;
}

// Goes through the same ResolveTarget as the sending commands, so it prints the target they would
// use.
int RunConfig(const Args& args, std::ostream& out, std::ostream& err) {
    if (!args.rest.empty()) return Usage(err, "config", "takes no arguments");
    const LinkTarget t = ResolveTarget(args);
    if (args.json) {
        out << "{\"host\": " << JsonString(t.host) << ", \"port\": " << JsonString(t.port) << "}\n";
    } else {
        out << "host " << t.host << "\nport " << t.port << "\n";
    }
    return kExitOk;
}

int RunList(const Args& args, std::ostream& out, std::ostream& err) {
    const PageDef* only = nullptr;
    if (args.rest.size() > 1) return Usage(err, "list", "takes at most one PAGE");
    if (args.rest.size() == 1) {
        only = FindPage(args.rest[0]);
        if (!only)
            return Usage(err, "list",
                         "unknown page \"" + args.rest[0] + "\"; pages: " + PageNames());
    }
    const auto entries = Vocabulary(only);
    out << (args.json ? FormatListJson(entries) : FormatList(entries));
    return kExitOk;
}

// Works out the command strings of a sending command; false with the message on a fault.
bool PlanCommands(const Args& args, std::vector<std::string>& commands, std::string& error) {
    // Each branch fills commands only after its whole input has passed, so a false return leaves
    // no partly planned list behind.
    if (args.command == "press") {
        if (args.rest.empty()) {
            error = "needs PAGE and at least one LABEL; pages: " + PageNames();
            return false;
        }
        const PageDef* page = FindPage(args.rest[0]);
        if (!page) {
            error = "unknown page \"" + args.rest[0] + "\"; pages: " + PageNames();
            return false;
        }
        // The words after PAGE are passed on unjoined, since one label may be spread over several
        // of them; matching is left to PlanPress.
        const std::vector<std::string> labels(args.rest.begin() + 1, args.rest.end());
        Plan plan = PlanPress(*page, labels);
        if (!plan.ok()) {
            error = plan.error;
            return false;
        }
        commands = std::move(plan.commands);
        return true;
    }
    if (args.command == "switch") {
        if (!args.rest.empty()) {
            error = "takes only --input, --output and --mode";
            return false;
        }
        if (!args.input || !args.output) {
            error = "needs --input and --output";
            return false;
        }
        const auto modes = SignalGroup(kModeGroup);
        // Without --mode the first entry of the mode row stands. With it, the assignment inside
        // the condition below replaces that default, and a null from PickOne ends the command with
        // its message.
        const ButtonDef* mode = modes.empty() ? nullptr : modes.front();
        if (args.mode && !(mode = PickOne(kSignalPage, modes, *args.mode, "mode", error)))
            return false;
        const ButtonDef* output =
            PickOne(kSignalPage, SignalGroup(kOutputGroup), *args.output, "output", error);
        if (!output) return false;
        const ButtonDef* input = PickOne(kSignalPage, SignalInputs(), *args.input, "input", error);
        if (!input || !mode) return false;
        // The order matters: mode and output are selectors that set the page state, and the input
        // button after them completes the string. It is the order of the help's example, where
        // video, MAIN and CV 2 send 14*02!.
        const std::vector<std::string> labels = {PressName(kSignalPage, *mode),
                                                 PressName(kSignalPage, *output),
                                                 PressName(kSignalPage, *input)};
        Plan plan = PlanPress(kSignalPage, labels);
        if (!plan.ok()) {
            error = plan.error;
            return false;
        }
        commands = std::move(plan.commands);
        return true;
    }
    if (args.command == "set") {
        // Names, pairing and ranges are left to PlanSet, which gets the words as they were typed.
        Plan plan = PlanSet(args.rest);
        if (!plan.ok()) {
            error = plan.error;
            return false;
        }
        commands = std::move(plan.commands);
        return true;
    }
    if (args.command == "volume") {
        if (args.rest.empty()) {
            error = "needs an operation: " + OperationNames();
            return false;
        }
        // The channel goes in first because it is a selector for the operations after it, as in
        // the help's example of MIC followed by minus. Without --channel no selector is pressed
        // and the page's initial channel applies.
        std::vector<std::string> labels;
        if (args.channel) {
            const ButtonDef* channel =
                PickOne(kAudioPage, AudioChannels(), *args.channel, "channel", error);
            if (!channel) return false;
            labels.push_back(PressName(kAudioPage, *channel));
        }
        // Each operation becomes one press, in the order given. The final true lets PickOne accept
        // the short names that the help lists.
        for (const std::string& op : args.rest) {
            const ButtonDef* b =
                PickOne(kAudioPage, VolumeOperations(), op, "operation", error, true);
            if (!b) return false;
            labels.push_back(PressName(kAudioPage, *b));
        }
        Plan plan = PlanPress(kAudioPage, labels);
        if (!plan.ok()) {
            error = plan.error;
            return false;
        }
        commands = std::move(plan.commands);
        return true;
    }
    if (args.command == "send") {
        if (args.rest.empty()) {
            error = "needs at least one command string";
            return false;
        }
        // All texts are checked before the list is taken over, so one malformed text also holds
        // back the well-formed ones before it.
        for (const std::string& text : args.rest) {
            if (!IsWellFormedCommand(text)) {
                error = "\"" + text +
                        "\" is not a command string (two or three digits, \"*\", two digits, "
                        "\"!\", as in 01*08!)";
                return false;
            }
        }
        commands = args.rest;
        return true;
    }
    // Reached only by a name that IsCommand accepts but neither RunCtl nor a branch above handles.
    error = "unknown command";
    return false;
}

}  // namespace
}  // namespace vex::ctl

int RunCtl(int argc, const char* const argv[], std::ostream& out, std::ostream& err) {
    using namespace vex::ctl;
    Args args;
    std::string error;
    if (!ParseArgs(argc, argv, args, error))
        return Usage(err, "", error + " (see vex640ctl --help)");
    // Covers an empty command line as well as options without a command. Help that was asked for
    // goes to out with success; otherwise the same text goes to err as a usage error.
    if (args.command.empty()) {
        if (args.help) {
            out << GlobalHelp();
            return kExitOk;
        }
        err << GlobalHelp();
        return kExitUsage;
    }
    if (!IsCommand(args.command))
        return Usage(err, "", "unknown command \"" + args.command + "\" (see vex640ctl --help)");
    if (args.command == "help") {
        if (args.rest.size() > 1 || (args.rest.size() == 1 && !IsCommand(args.rest[0])))
            return Usage(err, "help",
                         "takes one of: list, press, switch, set, volume, send, config");
        out << CommandHelp(args.rest.empty() ? std::string() : args.rest[0]);
        return kExitOk;
    }
    // Answered before options and operands are checked, so `switch --help` works without --input
    // and --output.
    if (args.help) {
        out << CommandHelp(args.command);
        return kExitOk;
    }
    if (!CheckOptionsFor(args, error)) return Usage(err, args.command, error);
    if (args.command == "config") return RunConfig(args, out, err);
    if (args.command == "list") return RunList(args, out, err);

    // Every argument is checked before the link is opened.
    std::vector<std::string> commands;
    if (!PlanCommands(args, commands, error)) return Usage(err, args.command, error);
    // The target is resolved only now, so bad arguments are reported without the settings being
    // read.
    return SendCommands(ResolveTarget(args), args.timeout, commands, args.quiet, out, err);
}
