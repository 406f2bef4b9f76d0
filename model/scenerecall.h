// Sends a scene's recall plan to a command sink one string at a time, with a pause between two
// strings (RecallGapMs of option.ini's [Panel], settings/panelsettings.h): the panel calls
// sendNext() from a timer, vex640ctl between sleeps, or run() does both on the caller's thread.
// The panel gives its SentModelSink, so every string sent whole updates its model as a press
// does. A string that does not go out whole stops the recall; what was not sent is reported.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <vector>

#include "link/commandsink.h"
#include "model/scene.h"

namespace vex::model {

class SceneRecall {
public:
    // sink null: every send falls short.
    SceneRecall(std::vector<RecallStep> plan, CommandSink* sink);

    // Sends the next string. False when none was left or it did not go out whole (then the
    // recall has stopped: failed()).
    bool sendNext();

    // Every string sent, or stopped by a failure.
    bool finished() const { return m_failed || m_next == m_plan.size(); }
    bool failed() const { return m_failed; }
    std::size_t sentCount() const { return m_next; }
    const std::vector<RecallStep>& plan() const { return m_plan; }

    // After a failure, the step that fell short; else null.
    const RecallStep* failedStep() const { return m_failed ? &m_plan[m_next] : nullptr; }
    // The parts not sent whole (from the failed step on), once each, in recall order; empty
    // while nothing failed.
    std::vector<Part> partsNotSent() const;

    // Sends to the end on this thread, waiting gap between two strings (none after the last)
    // with wait, std::this_thread::sleep_for when not given. False when a send fell short.
    using Wait = std::function<void(std::chrono::milliseconds)>;
    bool run(std::chrono::milliseconds gap, const Wait& wait = {});

private:
    std::vector<RecallStep> m_plan;
    CommandSink* m_sink;
    std::size_t m_next = 0;
    bool m_failed = false;
};

}  // namespace vex::model
