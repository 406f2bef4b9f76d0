// The one line that tells what this panel last sent to each output, worded so that nobody takes it
// for the device's confirmation: the device does not answer.
#pragma once

#include <string>

#include "model/devicemodel.h"

namespace vex::model {

// "sent: MAIN DVI (audiovisual) · PREVIEW VGA (video) · PIP - · effect Fade-in Fade-out":
// MAIN, PREVIEW and PIP with the input last switched there and how, then the transition effect;
// "-" for what this panel has not sent since it started. UTF-8.
std::string routingLine(const DeviceModel& model);

// The longest line the tables can give (the longest input, mode and effect names everywhere),
// for sizing what shows it.
std::string longestRoutingLine();

}  // namespace vex::model
