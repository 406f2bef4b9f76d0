/*
 * Runs the scene subcommands: it checks the words given, loads the scene file beside the option
 * file, and then lists names, shows a scene's strings or sends them. Show and recall share one
 * path, from the stored values through a reading to a plan of steps, so what show prints is what
 * recall would send. Results go to out, while warnings and faults go to err. The checks run from
 * cheap to costly, and a link is opened only for a recall that has something to send.
 */
#include "tools/ctl/ctlscene.h"

#include <chrono>
#include <ostream>
#include <thread>

#include "model/scene.h"
#include "model/scenerecall.h"
#include "settings/panelsettings.h"
#include "settings/scenestore.h"
#include "tools/ctl/ctl.h"

namespace vex::ctl {
namespace {

int usage(std::ostream& err, const std::string& message) {
    err << "vex640ctl: scene: " << message << "\n";
    return kExitUsage;
}

void warn(std::ostream& err, const std::string& message) {
    err << "vex640ctl: " << message << "\n";
}

std::string joined(const std::vector<std::string>& items) {
    std::string out;
    for (const auto& i : items) out += (out.empty() ? "" : ", ") + i;
    return out;
}

// The closing space is added even when the text fills or exceeds the width, so columns never run
// together: "02*09!" at width 7 takes 8 characters.
std::string padded(std::string s, std::size_t width) {
    if (s.size() < width) s.append(width - s.size(), ' ');
    return s + " ";
}

// The scene's problems, each a line on err.
void warnAbout(const StoredScene& stored, const model::SceneReading& reading, std::ostream& err) {
    const std::string scene = "scene \"" + stored.name + "\": ";
    for (const std::string& key : reading.unknownKeys)
        warn(err, scene + "unknown key \"" + key + "\" (kept in the file, not recalled)");
    for (const std::string& p : reading.problems) warn(err, scene + p);
}

}  // namespace

std::string sceneHelp() {
    std::string keys;
    for (const std::string& k : model::sceneKeys()) keys += (keys.empty() ? "" : " ") + k;
    return "Usage: vex640ctl scene list\n"
           "       vex640ctl scene show NAME\n"
           "       vex640ctl scene recall NAME [--host H] [--port P] [--timeout S] [-q]\n"
           "The panel's scenes, one section each in ./scenes.ini beside ./option.ini.\n"
           "list prints their names, show the string each part of a scene sends and what it\n"
           "does, recall sends them in that order with RecallGapMs (section Panel of\n"
           "./option.ini, default 20) milliseconds between two. Keys of a scene:\n  " +
           keys +
           "\n"
           "A key no scene knows is kept and reported; a part whose value cannot be read is\n"
           "reported and nothing is sent for it. Volumes are not part of a scene.\n";
}

int runScene(const SceneArgs& args, std::ostream& out, std::ostream& err) {
    if (args.words.empty()) return usage(err, "needs list, show NAME or recall NAME");
    const std::string& what = args.words[0];
    if (what != "list" && what != "show" && what != "recall")
        return usage(err, "unknown subcommand \"" + what + "\"; one of: list, show, recall");
    if (what == "list" && args.words.size() != 1) return usage(err, "list takes no arguments");
    // This check must stay ahead of the name check and the look-up, which both read words[1].
    if (what != "list" && args.words.size() != 2) return usage(err, what + " needs one NAME");
    if (what != "list")
        if (const std::string bad = SceneStore::checkName(args.words[1]); !bad.empty())
            return usage(err, "\"" + args.words[1] + "\": " + bad);

    const std::string path = SceneStore::pathBeside(args.optionIni);
    SceneFile file;
    std::string why;
    // Only Failed ends the run; problems found in a file that did load are printed as warnings and
    // the command goes on.
    if (SceneStore::load(path, file, &why) == ProfileFile::LoadResult::Failed)
        return usage(err, why);
    for (const std::string& p : file.problems) warn(err, path + ": " + p);

    if (what == "list") {
        for (const StoredScene& s : file.scenes) out << s.name << "\n";
        return kExitOk;
    }
    const StoredScene* stored = file.find(args.words[1]);
    if (!stored) {
        std::vector<std::string> names;
        for (const StoredScene& s : file.scenes) names.push_back(s.name);
        return usage(err, "no scene \"" + args.words[1] + "\" in " + path +
                              (names.empty() ? "" : "; scenes: " + joined(names)));
    }
    const model::SceneReading reading = model::readScene(stored->values);
    warnAbout(*stored, reading, err);
    std::vector<model::RecallStep> plan = model::recallPlan(reading.scene);

    if (what == "show") {
        out << "[" << stored->name << "]\n";
        for (const model::RecallStep& step : plan) {
            // The look-up can come back null, in which case the step is still printed, with its
            // meaning left blank.
            const model::Entry* e = model::CommandDecoder::instance().find(step.text);
            out << padded(step.key, 12) << padded(step.text, 7) << (e ? e->meaning : "") << "\n";
        }
        return kExitOk;
    }

    LinkTarget target;
    // An unset std::function throws when called, so it is tested first. List and show have
    // returned by now and need no device.
    if (!args.resolveTarget || !args.resolveTarget(target, why)) return usage(err, why);
    // Nothing to send counts as success, with a warning and without opening a link.
    if (plan.empty()) {
        warn(err, "scene \"" + stored->name + "\" holds nothing to send");
        return kExitOk;
    }
    const std::chrono::milliseconds gap(PanelSettings::load(args.optionIni).recallGapMs);
    return withLink(target, args.timeoutSeconds, err, [&](CommandSink& link) {
        // The steps move into recall, leaving plan empty, so the code below reads them through
        // recall.plan().
        model::SceneRecall recall(std::move(plan), &link);
        while (!recall.finished()) {
            // The pause falls between two strings, not before the first or after the last: three
            // steps at 20 ms wait 40 ms in all.
            if (recall.sentCount() > 0 && gap.count() > 0) std::this_thread::sleep_for(gap);
            if (!recall.sendNext()) break;
            // After a successful send the count includes that string, so its index is one less: 0
            // after the first. The flush shows each string as it goes out.
            if (!args.quiet)
                out << recall.plan()[recall.sentCount() - 1].text << "\n" << std::flush;
        }
        // Both returns are cast to int because a lambda's deduced return type must be the same at
        // each of them.
        if (!recall.failed()) return static_cast<int>(kExitOk);
        std::vector<std::string> keys;
        for (model::Part p : recall.partsNotSent()) keys.emplace_back(model::scenePartKey(p));
        warn(err, "recalling scene \"" + stored->name + "\" to " + target.host + ":" + target.port +
                      ": sending \"" + recall.failedStep()->text + "\" failed; " +
                      sentCount(recall.sentCount(), recall.plan().size()) +
                      "; not sent: " + joined(keys));
        return static_cast<int>(kExitFailed);
    });
}

}  // namespace vex::ctl
