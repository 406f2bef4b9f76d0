/*
 * Forwards each command and mirrors it in the model only if the target reports its full length
 * sent.
 */
#include "model/sentmodelsink.h"

namespace vex::model {

int SentModelSink::sendCommand(std::string_view command) {
    const int sent = m_target ? m_target->sendCommand(command) : 0;
    if (sent > 0 && static_cast<std::size_t>(sent) == command.size() && m_model.apply(command) &&
        m_changed)
        m_changed(m_context);
    return sent;
}

}  // namespace vex::model
