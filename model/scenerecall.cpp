/*
 * Walks the plan by one index: a whole send advances it, a short one sets the failure flag and
 * leaves it on that step, where the unsent parts begin.
 */
#include "model/scenerecall.h"

#include <algorithm>
#include <thread>
#include <utility>

namespace vex::model {

SceneRecall::SceneRecall(std::vector<RecallStep> plan, CommandSink* sink)
    : m_plan(std::move(plan)), m_sink(sink) {}

bool SceneRecall::sendNext() {
    if (finished()) return false;
    const std::string& text = m_plan[m_next].text;
    const int sent = m_sink ? m_sink->sendCommand(text) : 0;
    if (sent < 0 || static_cast<std::size_t>(sent) != text.size()) {
        m_failed = true;
        return false;
    }
    ++m_next;
    return true;
}

std::vector<Part> SceneRecall::partsNotSent() const {
    std::vector<Part> parts;
    if (!m_failed) return parts;
    // Parts A, B, A with a failure at index 1 give B, A, though A's first string went out.
    for (std::size_t i = m_next; i < m_plan.size(); ++i)
        if (std::find(parts.begin(), parts.end(), m_plan[i].part) == parts.end())
            parts.push_back(m_plan[i].part);
    return parts;
}

bool SceneRecall::run(std::chrono::milliseconds gap, const Wait& wait) {
    bool first = true;
    while (!finished()) {
        if (!first && gap.count() > 0) {
            if (wait)
                wait(gap);
            else
                std::this_thread::sleep_for(gap);
        }
        first = false;
        if (!sendNext()) break;
    }
    // True without sending for an empty plan; false, also without sending, when an earlier
    // sendNext() had already failed.
    return !m_failed;
}

}  // namespace vex::model
