// A command sink in front of another: each command goes on to the real sink (the device link),
// and one that was sent whole is applied to a DeviceModel, so the panel keeps what it told the
// device. Nothing on the press path allocates or locks.
#pragma once

#include <string_view>

#include "link/commandsink.h"
#include "model/devicemodel.h"

namespace vex::model {

class SentModelSink : public CommandSink {
public:
    // Called after a command sent whole changed the model (a known command).
    using Changed = void (*)(void* context);

    explicit SentModelSink(CommandSink* target) : m_target(target) {}

    // Where commands go from now on (null: nowhere, nothing applied).
    void setTarget(CommandSink* target) { m_target = target; }

    void setChangedCallback(Changed changed, void* context) {
        m_changed = changed;
        m_context = context;
    }

    // Forwards the command; applies it to the model only when every byte was handed on.
    int sendCommand(std::string_view command) override;

    const DeviceModel& model() const { return m_model; }

private:
    CommandSink* m_target;
    DeviceModel m_model;
    Changed m_changed = nullptr;
    void* m_context = nullptr;
};

}  // namespace vex::model
