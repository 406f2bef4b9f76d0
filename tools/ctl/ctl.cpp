/*
 * Turns one command line into the panel's command strings and sends them, or prints help, the
 * vocabulary, the scenes or the configured target. runCtl reads the arguments into an Args,
 * settles help and checks which options fit the command, then dispatches. For a sending command,
 * planCommands turns names into button labels and lets the page logic press them, so button and
 * slider strings come from the page tables and only `send` takes them as typed. The target is
 * resolved after planning and the link is used last, so a bad argument ends with exit code 2
 * before anything goes out.
 */
#include "tools/ctl/ctl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "link/commandstring.h"
#include "link/devicesocket.h"
#include "pages/core/navtable.h"
#include "pages/core/pagetable.h"
#include "pages/core/vocabulary.h"
#include "settings/hostsettings.h"
#include "tools/common/optionparser.h"
#include "tools/ctl/ctllink.h"
#include "tools/ctl/ctllist.h"
#include "tools/ctl/ctlnames.h"
#include "tools/ctl/ctlplan.h"
#include "tools/ctl/ctlscene.h"

namespace vex::ctl {
namespace {

// In seconds. The option list in globalHelp writes this default out as 5, so the two change
// together.
constexpr double kDefaultTimeout = 5.0;
// One day, 86400 seconds. The message in parseArgs writes that number out, so the two change
// together.
constexpr double kLongestTimeout = 24 * 3600.0;

// On the Signal page the first selector row is the control selection (how to switch) and the
// second the output source (where to); the input buttons complete the string.
constexpr std::size_t kModeGroup = 0;
// An index into selectorGroups(kSignalPage), like kModeGroup; reordering the page's selector rows
// would silently swap what --mode and --output choose from.
constexpr std::size_t kOutputGroup = 1;

// What parseArgs read. An unset optional means the option was not given; a set one is never empty,
// because the parser is told to treat an empty value as missing. rest holds the operands after the
// command, and optionsSeen the names that checkOptionsFor compares with the command.
struct Args {
    std::optional<std::string> host, port, input, output, mode, channel;
    double timeout = kDefaultTimeout;
    bool quiet = false, json = false, help = false;
    std::string command;
    std::vector<std::string> rest;
    std::vector<std::string> optionsSeen;
};

// The separator goes in only once out holds text, so an empty first item leaves no separator
// behind it. No items give an empty string.
std::string join(const std::vector<std::string>& items, const char* separator) {
    std::string out;
    for (const auto& i : items) {
        if (!out.empty()) out += separator;
        out += i;
    }
    return out;
}

// The page must be the one the buttons belong to, since pressName looks at the page to name them;
// callers with Audio buttons therefore pass kAudioPage instead of taking the default.
std::vector<std::string> labelsOf(const std::vector<const ButtonDef*>& buttons,
                                  const PageDef& page = kSignalPage) {
    std::vector<std::string> names;
    for (const ButtonDef* b : buttons) names.push_back(pressName(page, *b));
    return names;
}

// A row the page does not have gives an empty list, so callers test for empty before they use
// front().
std::vector<const ButtonDef*> signalGroup(std::size_t index) {
    const auto groups = selectorGroups(kSignalPage);
    return index < groups.size() ? groups[index] : std::vector<const ButtonDef*>{};
}

// An input button's string depends on the mode and output selected before it, which is why the
// state-dependent kind picks out the inputs. The loop takes each button by reference: the pointers
// must lead into the page table, not to a copy that dies with the loop.
std::vector<const ButtonDef*> signalInputs() {
    std::vector<const ButtonDef*> inputs;
    for (const auto& b : kSignalPage.buttons)
        if (b.kind == ButtonKind::StateDependent) inputs.push_back(&b);
    return inputs;
}

// The Audio page's first selector row, or an empty list when the page has no selectors.
std::vector<const ButtonDef*> audioChannels() {
    const auto groups = selectorGroups(kAudioPage);
    return groups.empty() ? std::vector<const ButtonDef*>{} : groups.front();
}

// The Audio page's state-dependent buttons: their strings vary with the channel selected. As in
// signalInputs, the pointers lead into the page table.
std::vector<const ButtonDef*> volumeOperations() {
    std::vector<const ButtonDef*> ops;
    for (const auto& b : kAudioPage.buttons)
        if (b.kind == ButtonKind::StateDependent) ops.push_back(&b);
    return ops;
}

// The short name of a volume operation: the last word of its label ("sound on": "on").
std::string operationName(const ButtonDef& b) {
    // In "sound on" the last space is at index 5, so the name starts at 6: "on". A label of one
    // word has no space and is returned whole.
    const std::string label = normalizeLabel(b.label);
    const auto space = label.rfind(' ');
    return space == std::string::npos ? label : label.substr(space + 1);
}

// Takes the list by value because it rewrites the items in place. The "|" makes the result read as
// a choice in a usage line.
std::string lower(std::vector<std::string> items) {
    for (auto& i : items) i = normalizeLabel(i);
    return join(items, "|");
}

// "up for plus, down for minus, ..."; only: the aliases for these labels (empty: all).
std::string wordAliasesHelp(const std::vector<const ButtonDef*>& only = {}) {
    std::vector<std::string> items;
    for (const WordAlias& a : wordAliases()) {
        // The button's label is normalized but a.label is compared as stored, so an alias is found
        // here only if its label is already in normalized form.
        const bool wanted = only.empty() || std::any_of(only.begin(), only.end(), [&](auto* b) {
                                return normalizeLabel(b->label) == a.label;
                            });
        if (wanted) items.push_back(std::string(a.typed) + " for " + a.label);
    }
    return join(items, ", ");
}

// "\"Bottom-top Cover\" for \"Buttom-top Cover\", ...": the labels respelt.
std::string respellingsHelp() {
    std::vector<std::string> items;
    for (const PageDef* page : allPages())
        for (const ButtonDef& b : page->buttons)
            for (const Respelling& r : respellings())
                if (std::string_view(b.label).find(r.asPrinted) != std::string_view::npos) {
                    items.push_back("\"" + typeableName(b.label) + "\" for \"" + b.label + "\"");
                    // One entry for each button, even when its label holds several respelt words:
                    // typeableName gets the whole label, so a second entry would only repeat the
                    // first.
                    break;
                }
    return join(items, ", ");
}

std::string operationNames() {
    std::vector<std::string> names;
    for (const ButtonDef* b : volumeOperations()) names.push_back(operationName(*b));
    return join(names, "|");
}

// The slider lines of the help for `set`. They show wire values, not slider positions, because a
// wire value is what the user has to type.
std::string sliderRanges() {
    std::string out;
    for (const auto& n : namedSliders()) {
        const SliderDef* s = sliderOf(n);
        // A named slider that is no longer in its page's table has no range to show and is left
        // out.
        if (!s) continue;
        out += "  " + std::string(n.name);
        // Pads the name to a column of 12: "pip-h-size" has 10 characters and gets 2 spaces. A
        // name of 12 or more still gets one, so that the range never runs into it; the length test
        // also keeps the unsigned subtraction from wrapping.
        out.append(n.name[0] && std::string_view(n.name).size() < 12
                       ? 12 - std::string_view(n.name).size()
                       : 1,
                   ' ');
        // The meaning may be null, and appending a null pointer to a std::string is undefined,
        // hence the empty text in its place.
        out += std::to_string(wireMin(*s)) + ".." + std::to_string(wireMax(*s)) + "  " +
               (s->meaning ? s->meaning : "") + "\n";
    }
    return out;
}

// The pages and the other names each answers to, a line each, for the help.
std::string pagesHelp() {
    std::string out =
        "Pages, and the other names they answer to (the labels of the panel's\n"
        "navigation buttons, in any case, and short names):\n";
    for (const PageDef* page : allPages()) {
        std::string line = std::string("  ") + page->name;
        // The column of 11 counts the two spaces of indent: a name of six letters makes 8
        // characters and gets 3 more. A line already 11 long or longer gets one space.
        line.append(line.size() < 11 ? 11 - line.size() : 1, ' ');
        std::vector<std::string> names;
        // Navigation labels come first, in quotes since a label may hold spaces that the shell
        // would split; the short names follow unquoted.
        for (const NavButtonDef& nav : navButtons())
            if (nav.page == page) names.push_back(std::string("\"") + nav.label + "\"");
        for (const PageAlias& a : pageAliases())
            if (a.page == page) names.emplace_back(a.alias);
        out += line + join(names, ", ") + "\n";
    }
    return out;
}

// The store's defaults, shown in the help.
HostSettings defaults() {
    return HostSettings();
}

// The host and port shown are those of a default HostSettings, so a change there reaches the help
// by itself. runCtl writes this text to out when help was asked for and to err when the command is
// missing.
std::string globalHelp() {
    const HostSettings d = defaults();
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
           operationNames() +
           " (up, down: plus, minus)\n"
           "  send TEXT...                     send raw command strings such as 01*08!\n"
           "  config                           print the host and port that would be used\n"
           "  scene list|show NAME|recall NAME\n"
           "                                   the scenes of ./scenes.ini: listed, shown, sent\n"
           "  help [COMMAND]                   this text, or a command's\n"
           "\n"
           "Options:\n"
           "  --host HOST     device address (default: HostIP in ./option.ini, else " +
           d.hostIp +
           ")\n"
           "  --port PORT     device port, a number or a service name (default: HostPort in\n"
           "                  ./option.ini, else " +
           d.hostPort +
           ")\n"
           "  --timeout SECS  time-out for connecting, and again for sending (default 5)\n"
           "  -q, --quiet     do not print the strings sent\n"
           "  --json          list, config: print JSON\n"
           "  -h, --help      help; `vex640ctl COMMAND --help` for a command\n"
           "\n" +
           pagesHelp() +
           "\n"
           "Exit status: 0 every byte was handed to the network, 1 the connection or a send\n"
           "failed, 2 bad arguments, a port that is neither a number nor a known service\n"
           "included (then nothing is sent and no connection is made).\n";
}

// Name lists and ranges are built from the page tables at each call, so the help follows the
// tables; the worked examples and their strings are fixed text and have to be kept in step by
// hand.
std::string commandHelp(const std::string& command) {
    if (command == "list")
        return "Usage: vex640ctl list [PAGE] [--json]\n"
               "Prints every press of the panel with the command string it sends, one per line:\n"
               "page, the labels to give `vex640ctl press PAGE`, and the command string.\n"
               "State-dependent buttons appear once per selection (Signal: mode, output, input;\n"
               "Audio: channel, operation); sliders appear as NAME MIN..MAX with their range of\n"
               "strings. Selectors send nothing and have no line of their own.\n"
               "--json prints an array of objects (page, kind, label, press, command; sliders:\n"
               "name, meaning, min, max, first, last).\n" +
               pagesHelp();
    if (command == "press")
        return "Usage: vex640ctl press PAGE LABEL... [--host H] [--port P] [--timeout S] [-q]\n"
               "Presses the named buttons of PAGE in order and sends what each press sends.\n"
               "Labels match without regard to case; a two-line label is written on one line,\n"
               "\"x\" stands for \"×\", and a label may be quoted or spread over several words.\n"
               "Words a user types first stand for the label's own:\n  " +
               wordAliasesHelp() +
               ".\n"
               "Misspelt labels answer to the right spelling too:\n  " +
               respellingsHelp() +
               ".\n"
               "Selectors set the page state for the labels after them, as on the page:\n"
               "  vex640ctl press signal video MAIN \"CV 2\"     sends 14*02!\n"
               "  vex640ctl press audio MIC minus              sends 85*12!\n"
               "Where one label names several buttons the heading comes first:\n"
               "  vex640ctl press preview \"H-SIZE minus\"\n"
               "An unknown or ambiguous label exits 2 with the close matches; nothing is sent.\n" +
               pagesHelp();
    if (command == "switch") {
        // Kept in a variable because it is used twice: for the list and for the default. The
        // default is the first mode, the same one planCommands falls back on when --mode is
        // absent.
        const auto modes = labelsOf(signalGroup(kModeGroup));
        return "Usage: vex640ctl switch --input IN --output OUT [--mode MODE]\n"
               "Switches input IN to output OUT, as the Signal page does.\n"
               "  IN:   " +
               join(labelsOf(signalInputs()), ", ") +
               "\n"
               "  OUT:  " +
               join(labelsOf(signalGroup(kOutputGroup)), ", ") +
               "\n"
               "  MODE: " +
               join(modes, ", ") + " (default " + (modes.empty() ? std::string() : modes.front()) +
               ")\n"
               "Names match without regard to case.\n";
    }
    if (command == "set")
        return "Usage: vex640ctl set NAME VALUE [NAME VALUE...]\n"
               "Sends a slider's value command. VALUE is the value on the wire:\n" +
               sliderRanges() + "A value outside its range exits 2; nothing is sent.\n";
    // The default channel shown is the first of its selector row, while planCommands presses no
    // channel button at all without --channel. The text therefore holds as long as the page starts
    // with that first channel selected.
    if (command == "volume")
        return "Usage: vex640ctl volume " + operationNames() + "... [--channel " +
               lower(labelsOf(audioChannels(), kAudioPage)) +
               "]\n"
               "Sends the Audio page's volume command for the channel (default: the page's\n"
               "initial channel, " +
               (audioChannels().empty() ? std::string()
                                        : normalizeLabel(audioChannels().front()->label)) +
               "). Several operations are sent in order.\nAlso: " +
               wordAliasesHelp(volumeOperations()) + ".\n";
    if (command == "send")
        return "Usage: vex640ctl send TEXT...\n"
               "Sends raw command strings in order: two digits or 100, \"*\", a code from 01\n"
               "to 20, \"!\" (for example 01*08!); the string need not be one a page sends.\n"
               "Every TEXT is checked first: one without that form exits 2, and so does one\n"
               "that has the form of a command but a code or argument no button or slider of\n"
               "the panel sends (99*99!, 200*18!); then nothing is sent.\n";
    if (command == "scene") return sceneHelp();
    if (command == "config")
        return "Usage: vex640ctl config [--host H] [--port P] [--json]\n"
               "Prints the host and port a command would connect to: HostIP and HostPort of\n"
               "section HostSet in ./option.ini, read as the panel reads them, with the\n"
               "panel's defaults for what is missing; --host and --port take precedence.\n";
    // Reached with the empty name that a bare `help` passes, and for `help help`, which has no
    // text of its own.
    return globalHelp();
}

// The gate for both the command and the argument of `help`. A new command also needs a text in
// commandHelp and a branch in runCtl or planCommands; without the branch it ends in planCommands'
// "unknown command".
bool isCommand(std::string_view c) {
    return c == "list" || c == "press" || c == "switch" || c == "set" || c == "volume" ||
           c == "send" || c == "config" || c == "scene" || c == "help";
}

// Takes a finite number above 0 and up to kLongestTimeout, fractions included. On failure
// `seconds` keeps its old value.
bool parseTimeout(const std::string& text, double& seconds) {
    if (text.empty()) return false;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The whole text must be the number: "5s" stops strtod at the s, before the end. "1e999"
    // overflows to infinity and is refused here, and so is "nan", which would pass the range test
    // below because every ordered comparison with it is false.
    if (end != text.c_str() + text.size() || !std::isfinite(value)) return false;
    if (value <= 0 || value > kLongestTimeout) return false;
    seconds = value;
    return true;
}

// Values start at 0 and so cannot collide with kOperand, which is -1. kOptions names the id in
// each row, so the order here is free.
enum Option : int {
    kHelp,
    kQuiet,
    kJson,
    kHost,
    kPort,
    kInput,
    kOutput,
    kMode,
    kChannel,
    kTimeout,
};

// The value that --help, --quiet and --json may carry is ignored: "--json=1" is --json.
constexpr OptionRow kOptions[] = {
    {"help", 'h', OptionValue::Optional, kHelp},
    {"quiet", 'q', OptionValue::Optional, kQuiet},
    {"json", 0, OptionValue::Optional, kJson},
    {"host", 0, OptionValue::Required, kHost},
    {"port", 0, OptionValue::Required, kPort},
    {"input", 0, OptionValue::Required, kInput},
    {"output", 0, OptionValue::Required, kOutput},
    {"mode", 0, OptionValue::Required, kMode},
    {"channel", 0, OptionValue::Required, kChannel},
    {"timeout", 0, OptionValue::Required, kTimeout},
};

// Fills args; false with a message on a malformed option. Options may stand anywhere among the
// arguments, and every value must be non-empty (tools/common/optionparser.h has the rules). The
// first argument that is not an option is the command, even an empty one.
bool parseArgs(int argc, const char* const argv[], Args& args, std::string& error) {
    // Operands are allowed, so the only faults that can come back are an unknown option and a
    // missing value; the message at the end relies on that. This overload skips argv[0] itself.
    const ParsedCommandLine line =
        parseCommandLine(kOptions, argc, argv, {.operands = true, .emptyValueIsMissing = true});
    // A flag of its own rather than a test for an empty command: with `vex640ctl "" list` the
    // command is the empty string and "list" goes to rest, and runCtl then answers with the global
    // help on err.
    bool haveCommand = false;
    for (const OptionWord& w : line.words) {
        if (w.id == kOperand) {
            if (haveCommand)
                args.rest.push_back(w.value);
            else
                args.command = w.value;
            haveCommand = true;
            continue;
        }
        // Help and quiet return to the loop before the name is recorded in optionsSeen, so
        // checkOptionsFor accepts them with every command.
        if (w.id == kHelp) {
            args.help = true;
            continue;
        }
        if (w.id == kQuiet) {
            args.quiet = true;
            continue;
        }
        // Recorded as written but without the value, so "--host=x" is kept as "--host". An option
        // given twice is recorded twice, and its last value wins.
        args.optionsSeen.push_back(w.name);
        switch (w.id) {
            case kJson:
                args.json = true;
                break;
            case kTimeout:
                // The words end where the parser stopped, so a bad time-out stands before any
                // fault in line.fault and is rightly reported first.
                if (!parseTimeout(w.value, args.timeout)) {
                    error = "--timeout takes seconds, more than 0 and at most 86400, not \"" +
                            w.value + "\"";
                    return false;
                }
                break;
            case kHost:
                args.host = w.value;
                break;
            case kPort:
                args.port = w.value;
                break;
            case kInput:
                args.input = w.value;
                break;
            case kOutput:
                args.output = w.value;
                break;
            case kMode:
                args.mode = w.value;
                break;
            case kChannel:
                args.channel = w.value;
                break;
        }
    }
    // Args already holds what came before the fault, so a caller must not use it after false. It
    // also means that `--help` followed by an unknown option is an error, not a request for help.
    if (!line.fault) return true;
    // Uses the fault's name rather than its word: "--colour=red" is reported as "--colour".
    error = line.fault->kind == OptionFault::MissingValue ? line.fault->name + " needs a value"
                                                          : "unknown option " + line.fault->name;
    return false;
}

// Options that belong to one command only.
bool checkOptionsFor(const Args& args, std::string& error) {
    for (const std::string& o : args.optionsSeen) {
        // The options recorded here have no letter in kOptions, so comparing the long names is
        // enough. --host, --port and --timeout pass with every command, also with those that make
        // no connection.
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
const ButtonDef* pickOne(const PageDef& page, const std::vector<const ButtonDef*>& choices,
                         const std::string& text, const char* what, std::string& error,
                         bool lastWordToo = false) {
    // The forms the typed text may stand for; a button matches when its label equals one of them.
    // On success `error` is left alone, which later callers of resolveTarget depend on.
    const std::vector<std::string> wanted = typedForms(text);
    const ButtonDef* found = nullptr;
    int count = 0;
    for (const ButtonDef* b : choices) {
        const std::string label = normalizeLabel(b->label);
        // Without lastWordToo this is the label again, so the second comparison below adds
        // nothing. With it, "on" also finds "sound on".
        const std::string last = lastWordToo ? operationName(*b) : label;
        if (std::any_of(wanted.begin(), wanted.end(),
                        [&](const std::string& w) { return label == w || last == w; })) {
            found = b;
            ++count;
        }
    }
    // The count is of buttons, not of matching forms, since any_of stops at the first. Exactly one
    // is accepted; none is "unknown", and two or more are "ambiguous" rather than resolved by
    // table order.
    if (count == 1) return found;
    std::vector<std::string> names;
    // Lists the choices in the form this call accepts: last words where those match, otherwise
    // names that can be typed.
    for (const ButtonDef* b : choices)
        names.push_back(lastWordToo ? operationName(*b) : typeableName(pressName(page, *b)));
    error = std::string(count ? "ambiguous " : "unknown ") + what + " \"" + text +
            "\"; one of: " + join(names, ", ");
    return nullptr;
}

// Returns the exit code so that callers can print and leave in one statement. With context "list"
// the line starts "vex640ctl: list: "; an empty context drops that middle part.
int usage(std::ostream& err, const std::string& context, const std::string& message) {
    err << "vex640ctl: " << (context.empty() ? "" : context + ": ") << message << "\n";
    return kExitUsage;
}

// The target from --host and --port, the rest from ./option.ini. False with the reason when the
// file is needed and exists but cannot be read: its defaults would name a device nobody chose.
// A missing file gives the defaults, as in the panel.
bool resolveTarget(const Args& args, LinkTarget& target, std::string& error) {
    // With both options given the file is not read at all, so an unreadable option.ini does not
    // stop such a run. With one given, the file supplies the other.
    if (!args.host || !args.port) {
        const HostSettings stored = HostSettings::load("./option.ini", error);
        // Failure is recognised by text in `error`, so callers have to pass the string in empty.
        if (!error.empty()) return false;
        target.host = stored.hostIp;
        target.port = stored.hostPort;
    }
    if (args.host) target.host = *args.host;
    if (args.port) target.port = *args.port;
    return true;
}

int runConfig(const Args& args, std::ostream& out, std::ostream& err) {
    if (!args.rest.empty()) return usage(err, "config", "takes no arguments");
    LinkTarget t;
    // The string is declared in the condition so that it starts empty, as resolveTarget needs.
    if (std::string error; !resolveTarget(args, t, error)) return usage(err, "", error);
    if (args.json) {
        // The port is quoted like the host because it may be a service name instead of a number.
        out << "{\"host\": " << jsonString(t.host) << ", \"port\": " << jsonString(t.port) << "}\n";
    } else {
        out << "host " << t.host << "\nport " << t.port << "\n";
    }
    return kExitOk;
}

// `only` stays null without a PAGE, which asks listEntries for all pages. Nothing here needs the
// target, so option.ini is not read.
int runList(const Args& args, std::ostream& out, std::ostream& err) {
    const PageDef* only = nullptr;
    if (args.rest.size() > 1) return usage(err, "list", "takes at most one PAGE");
    if (args.rest.size() == 1) {
        only = findPageByAlias(args.rest[0]);
        if (!only)
            return usage(err, "list",
                         "unknown page \"" + args.rest[0] + "\"; pages: " + pageChoices());
    }
    const auto entries = listEntries(only);
    out << (args.json ? formatListJson(entries) : formatList(entries));
    return kExitOk;
}

// Works out the command strings of a sending command; false with the message on a fault.
bool planCommands(const Args& args, std::vector<std::string>& commands, std::string& error) {
    // Each branch assigns `commands` only once its whole plan has succeeded, so a fault in the
    // last label sends none of the earlier ones. On success `error` is still empty, as the
    // resolveTarget call that follows in runCtl requires.
    if (args.command == "press") {
        if (args.rest.empty()) {
            error = "needs PAGE and at least one LABEL; pages: " + pageChoices();
            return false;
        }
        const PageDef* page = findPageByAlias(args.rest[0]);
        if (!page) {
            error = "unknown page \"" + args.rest[0] + "\"; pages: " + pageChoices();
            return false;
        }
        // rest[0] is the page. The remaining words go on unjoined; planPress decides which of them
        // form one label, such as "CV" and "2".
        const std::vector<std::string> labels(args.rest.begin() + 1, args.rest.end());
        Plan plan = planPress(*page, labels);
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
        const auto modes = signalGroup(kModeGroup);
        const ButtonDef* mode = modes.empty() ? nullptr : modes.front();
        // The assignment inside the condition replaces the default mode with the one asked for, or
        // with null when pickOne has already written its message.
        if (args.mode && !(mode = pickOne(kSignalPage, modes, *args.mode, "mode", error)))
            return false;
        const ButtonDef* output =
            pickOne(kSignalPage, signalGroup(kOutputGroup), *args.output, "output", error);
        if (!output) return false;
        const ButtonDef* input = pickOne(kSignalPage, signalInputs(), *args.input, "input", error);
        if (!input || !mode) return false;
        // The order matters: the two selectors set the page state that the input button reads, so
        // the input comes last. Mode video, output MAIN and input CV 2 give the same presses as
        // `press signal video MAIN "CV 2"`, which is 14*02!. pressName replaces the user's wording
        // so that the page logic gets a name that tells the button apart.
        const std::vector<std::string> labels = {pressName(kSignalPage, *mode),
                                                 pressName(kSignalPage, *output),
                                                 pressName(kSignalPage, *input)};
        Plan plan = planPress(kSignalPage, labels);
        if (!plan.ok()) {
            error = plan.error;
            return false;
        }
        commands = std::move(plan.commands);
        return true;
    }
    if (args.command == "set") {
        // The pairs go on as typed; planSet reports a missing value, an unknown name or a value
        // out of range.
        Plan plan = planSet(args.rest);
        if (!plan.ok()) {
            error = plan.error;
            return false;
        }
        commands = std::move(plan.commands);
        return true;
    }
    if (args.command == "volume") {
        if (args.rest.empty()) {
            error = "needs an operation: " + operationNames();
            return false;
        }
        std::vector<std::string> labels;
        // The channel selector goes in front and stays in force for every operation after it:
        // channel MIC with minus gives 85*12!. Without --channel no selector is pressed and the
        // page's initial state decides. At least one operation is certain by now, so the selector
        // is always read.
        if (args.channel) {
            const ButtonDef* channel =
                pickOne(kAudioPage, audioChannels(), *args.channel, "channel", error);
            if (!channel) return false;
            labels.push_back(pressName(kAudioPage, *channel));
        }
        for (const std::string& op : args.rest) {
            const ButtonDef* b =
                pickOne(kAudioPage, volumeOperations(), op, "operation", error, true);
            if (!b) return false;
            labels.push_back(pressName(kAudioPage, *b));
        }
        Plan plan = planPress(kAudioPage, labels);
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
        // The loop goes through the whole list before anything is taken over, so one bad text
        // holds back the good ones before it. 01*08! passes; 99*99! has the shape but is no string
        // of the panel and gets the first message; a text without the shape gets the second.
        for (const std::string& text : args.rest) {
            if (isWellFormedCommand(text)) continue;
            if (hasCommandShape(text)) {
                error = text +
                        " has the form of a command, but no button or slider of the panel sends "
                        "it; see vex640ctl list";
            } else {
                error = "\"" + text +
                        "\" is not a command string (two or three digits, \"*\", two digits, "
                        "\"!\", as in 01*08!)";
            }
            return false;
        }
        commands = args.rest;
        return true;
    }
    // Only a name that isCommand accepts and no branch handles gets here; runCtl deals with list,
    // config, scene and help before planning.
    error = "unknown command";
    return false;
}

}  // namespace

// The order of the checks decides the answer: malformed options first, then the command's name,
// then help, then whether the options fit, and only then the command's own arguments.
int runCtl(int argc, const char* const argv[], std::ostream& out, std::ostream& err) {
    Args args;
    std::string error;
    if (!parseArgs(argc, argv, args, error))
        return usage(err, "", error + " (see vex640ctl --help)");
    if (args.command.empty()) {
        // Help that was asked for goes to out with exit code 0; the same text for a missing
        // command goes to err with 2, so a script's captured output stays free of it.
        if (args.help) {
            out << globalHelp();
            return kExitOk;
        }
        err << globalHelp();
        return kExitUsage;
    }
    if (!isCommand(args.command))
        return usage(err, "", "unknown command \"" + args.command + "\" (see vex640ctl --help)");
    // Comes before the test of args.help, so `help switch --help` still shows the text for switch.
    // Options that would not fit the command are not looked at on this path.
    if (args.command == "help") {
        if (args.rest.size() > 1 || (args.rest.size() == 1 && !isCommand(args.rest[0])))
            return usage(err, "help",
                         "takes one of: list, press, switch, set, volume, send, config, scene");
        out << commandHelp(args.rest.empty() ? std::string() : args.rest[0]);
        return kExitOk;
    }
    // Before checkOptionsFor and any argument check, so `switch --help` works without --input and
    // --output.
    if (args.help) {
        out << commandHelp(args.command);
        return kExitOk;
    }
    if (!checkOptionsFor(args, error)) return usage(err, args.command, error);
    if (args.command == "config") return runConfig(args, out, err);
    if (args.command == "list") return runList(args, out, err);
    if (args.command == "scene") {
        SceneArgs scene;
        scene.words = args.rest;
        scene.quiet = args.quiet;
        scene.timeoutSeconds = args.timeout;
        // Handed over as a function so that option.ini is read only if runScene asks for the
        // target. It captures args by reference, which holds because runScene is called while args
        // is still in scope; it must not be kept beyond that call.
        scene.resolveTarget = [&args](LinkTarget& target, std::string& why) {
            if (!resolveTarget(args, target, why)) return false;
            if (DeviceSocket::parsePort(target.port) != 0) return true;
            // Names where the bad port came from, the option or the file, so the user knows which
            // one to correct.
            why = (args.port ? "--port \"" + target.port + "\""
                             : "HostPort \"" + target.port + "\" in ./option.ini") +
                  " is neither a port number (1 to 65535) nor a known service";
            return false;
        };
        return runScene(scene, out, err);
    }

    // Every argument is checked before the link is opened.
    std::vector<std::string> commands;
    // Planning comes before the target, so a wrong label is reported whatever state option.ini is
    // in.
    if (!planCommands(args, commands, error)) return usage(err, args.command, error);
    LinkTarget target;
    if (!resolveTarget(args, target, error)) return usage(err, "", error);
    // Zero means neither a port number nor a known service. Testing it here makes a bad port an
    // argument error with exit code 2, ahead of the connection stage, whose failures end with 1.
    if (DeviceSocket::parsePort(target.port) == 0)
        return usage(err, args.command,
                     (args.port ? "--port \"" + target.port + "\""
                                : "HostPort \"" + target.port + "\" in ./option.ini") +
                         " is neither a port number (1 to 65535) nor a known service");
    return sendCommands(target, args.timeout, commands, args.quiet, out, err);
}

}  // namespace vex::ctl
